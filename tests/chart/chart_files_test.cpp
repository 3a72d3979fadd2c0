// The chart functions over real files, run in-process: the door kit's data
// path is set directly, the colour codes come from the current directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_file.h"
#include "chart/chart_text.h"
#include "chart/node_totals.h"
#include "door/kit.h"
#include "files/files.h"
#include "process/runtime.h"
#include "support/fresh_kit.h"
#include "support/node_stats_builder.h"
#include "support/temp_dir.h"
#include "support/test_console.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

// Throwing instead of ending the process brings a stopped run back to the test: the fixture's
// produceChart catches the ProgramStop and returns its code.
[[noreturn]] void throwStop(int code) { throw process::ProgramStop{code}; }

// Each test works in a temporary directory of its own, made the current one, with DATA below it as
// the kit's data path. talrow.ini and charts named by the caller therefore belong in tmp itself,
// while USERS.DAT, the bbsN.dat files and the default talrow.pcb belong in DATA.
class ChartFiles : public ::testing::Test {
protected:
    void SetUp() override {
        kit.reset();
        process::setStopHandler(throwStop);
        testkit::console::startupForTest(25);
        // Taken before the change below, since afterwards current_path() gives only the temporary
        // directory and TearDown could not go back.
        previousDirectory = fs::current_path();
        fs::current_path(tmp.path());
        fs::create_directories(data());
        kit().bbsConfig.dataPath.assign(data().string());
    }
    void TearDown() override {
        // The process leaves the temporary directory while tmp still exists, so the next test does
        // not start inside a directory that belonged to this one.
        fs::current_path(previousDirectory);
        // The handler was set for the whole process, so it is taken back here; otherwise a stop in
        // a later test would still throw.
        process::setStopHandler(nullptr);
        kit.reset();
    }

    fs::path data() const { return tmp.path() / "DATA"; }


    // Runs the chart on the test's kit; gives the stop code, 0 when it
    // returned. The console text is left to the runs of the real program.
    int produceChart(const std::string& chartName = "") {
        // GoogleTest allows one capture of stdout at a time, so the one begun here must be ended
        // below. The catch stands between the two so that a ProgramStop does not leave it open and
        // break the next call.
        testing::internal::CaptureStdout();
        int code = 0;
        try {
            chart::produceChart(kit(), chartName);
        } catch (const process::ProgramStop& stop) {
            code = stop.code;
        }
        testing::internal::GetCapturedStdout();
        return code;
    }

    // Declared before kit and so destroyed after it: the directory outlasts the kit that was
    // working in it.
    testkit::TempDir tmp;
    testkit::FreshKit kit;
    fs::path previousDirectory;
};

TEST_F(ChartFiles, FileExists) {
    tmp.write("there.txt", "x");
    fs::create_directories(tmp.path() / "adir");
    EXPECT_TRUE(chart::fileExists(kit.host(), "there.txt"));
    EXPECT_TRUE(chart::fileExists(kit.host(), (tmp.path() / "there.txt").string()));
    EXPECT_FALSE(chart::fileExists(kit.host(), "missing.txt"));
    // A missing directory on the way gives false just like a missing file. A stop here would throw
    // out of the test, so the check also shows that the probe does not end the program.
    EXPECT_FALSE(chart::fileExists(kit.host(), "nodir/there.txt"));
    EXPECT_FALSE(chart::fileExists(kit.host(), "adir"));
    // A failed probe leaves nothing behind: the next open works normally.
    files::TextFile f;
    EXPECT_EQ(f.openRead(kit.host(), "there.txt").number, 0);
}

// Each line of talrow.ini supplies one code, cut to its first four characters: "@X1Fxyz" gives
// "@X1F". Lines that are missing leave their code empty rather than at its default; the defaults
// apply only when there is no file.
TEST_F(ChartFiles, ColourCodesFromTalrowIni) {
    const std::string longLine(100000, 'L');
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because one row holds a NUL byte. That row also
        // passes its length, 8, since the text would otherwise end at its first byte.
        std::string ini;  // "" with absent = true: no file
        bool absent;
        std::vector<std::string> codes;
    } cases[] = {
        {"no file: defaults", "", true,
         {"@X13", "@X05", "@X01", "@X03", "@X07", "@X05", "@X04", "@X03", "@X01"}},
        {"empty file: all empty", "", false, {"", "", "", "", "", "", "", "", ""}},
        {"three lines, the rest empty", "@X1F\r\n@X2E\r\n@X3D\r\n", false,
         {"@X1F", "@X2E", "@X3D", "", "", "", "", "", ""}},
        {"a seven-character line gives its first four", "@X1Fxyz\r\n", false,
         {"@X1F", "", "", "", "", "", "", "", ""}},
        {"LF line ends, blanks kept, empty line empty", "a\n bc\n\n@X4\n", false, {"a", " bc", "", "@X4", "", "", "", "", ""}},
        {"last line without a line end", "@X11\r\n@X22", false, {"@X11", "@X22", "", "", "", "", "", "", ""}},
        {"very long lines", longLine + "\r\n" + longLine + "\n@X33\n", false,
         {"LLLL", "LLLL", "@X33", "", "", "", "", "", ""}},
        {"binary bytes carried verbatim", std::string("\x00\xFF\x1B\x7F\r\n\xB0\xDB", 8) + "\n", false,
         {std::string("\x00\xFF\x1B\x7F", 4), "\xB0\xDB", "", "", "", "", "", "", ""}},
        {"lines after the ninth ignored", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", false,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the row before has to go first, or a row with absent set would read that one
        // instead of getting the defaults.
        fs::remove(tmp.path() / "talrow.ini");
        if (!c.absent) tmp.write("talrow.ini", c.ini);
        chart::ColourCodes codes = chart::loadColourCodes(kit.host());
        std::vector<std::string> got;
        // The call operator counts codes from 1, so the loop runs from 1 to 9 and code 1 lands in
        // got[0].
        for (std::size_t k = 1; k <= 9; ++k) got.emplace_back(codes(k));
        EXPECT_EQ(got, c.codes);
    }
}

TEST_F(ChartFiles, TalrowIniFoundWhateverItsCase) {
    tmp.write("TaLrOw.InI", "@XAB\n");
    EXPECT_EQ(chart::loadColourCodes(kit.host())(1), "@XAB");
}

// The whole chart of a small user base, byte for byte, default codes.
TEST_F(ChartFiles, WholeChart) {
    // The records stand in neither rising nor falling order of upload bytes, so the expected chart
    // shows the ranking: SYSOP with 1234567 comes before TOM with 100. NOBODY has three calls but
    // zero upload bytes and gets no row.
    tmp.write("DATA/USERS.DAT",
              testkit::usersFile({
                  testkit::UserRecordBuilder().name("TOM").upBytes(100),
                  testkit::UserRecordBuilder().name("NOBODY").location("NOWHERE").upBytes(0).calls(3),
                  testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
              }));
    // A bbs1.dat is what makes the footer appear; without it the chart would end after TOM's row.
    testkit::NodeStatsBuilder()
        .weekUpBytes(1234567).weekUpFiles(12).weekDnBytes(98765432).weekDnFiles(4321).weekCalls(345).monthCalls(1500)
        .writeTo(data() / "bbs1.dat");
    ASSERT_EQ(produceChart(), 0);

    const std::string expected =
        "@CLS@\r\n"
        "@X13Tallyrow v1.0                                 \xDD\xB0Tallyrow Authors - Upload Chart@X05\r\n"
        "\r\n"
        "  No# Name/Handle           Home/Group                 Up!Bytes   Files Calls @X01 \r\n" +
        std::string(79, '=') + "\r\n"
        "  @X03 1@X01. @X07SYSOP                 HOME                      1.234.567      12     7\r\n"
        "  @X03 2@X01. @X07TOM                                                   100       0     0\r\n"
        "@X01|-------------------------------------------------------------- - -- -  ------|\r\n"
        "@X01| @X05Total Upload/Week@X04: @X03   <1.234.567@X05 Bytes@X04 / @X03   <12@X05 Files@X05    "
        "Calls/Week@X04: @X03  <345@X01 |\r\n"
        "@X01| @X05Total Dnload/Week@X04: @X03  <98.765.432@X05 Bytes@X04 / @X03<4.321@X05 Files@X05   "
        "Calls/Month@X04: @X03<1.500@X01 |\r\n"
        "@X01|------  - -- - --------------------------------------------------------------'\r\n"
        "\xA7@X07\r\n";
    EXPECT_EQ(testkit::readFile(data() / "talrow.pcb"), expected);
}

// Rows of a chart file between the separator and the footer (or the end).
std::vector<std::string> rowsOf(const std::string& chartText) {
    std::vector<std::string> lines;
    // Lines are cut at CR LF, and the search goes on two bytes after the pair's start, so the
    // stored lines carry no line end.
    for (std::size_t at = 0; at < chartText.size();) {
        std::size_t end = chartText.find("\r\n", at);
        lines.push_back(chartText.substr(at, end - at));
        at = end + 2;
    }
    std::vector<std::string> rows;
    for (std::size_t i = 5; i < lines.size() && lines[i].rfind("  ", 0) == 0; ++i) rows.push_back(lines[i]);
    return rows;
}

TEST_F(ChartFiles, UserBaseOfTwoAndAHalfRecords) {
    auto file = testkit::usersFile({testkit::UserRecordBuilder().name("ONE").upBytes(1),
                                    testkit::UserRecordBuilder().name("TWO").upBytes(2),
                                    testkit::UserRecordBuilder().name("HALF").upBytes(3)});
    // The cut leaves two whole records and part of the third. HALF has the most upload bytes and
    // would lead the chart if its partial record were counted, so two rows with TWO first show
    // that it is left out.
    file.resize(2500);
    tmp.write("DATA/USERS.DAT", file);
    ASSERT_EQ(produceChart(), 0);
    auto rows = rowsOf(testkit::readFile(data() / "talrow.pcb"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("TWO"), std::string::npos);
    EXPECT_NE(rows[1].find("ONE"), std::string::npos);
}

TEST_F(ChartFiles, TwentyRankedElevenShown) {
    std::vector<testkit::UserRecordBuilder> users;
    // User Ui uploads i bytes, so rank r belongs to U(301 - r): rank 1 is U300, rank 11 is U290
    // and rank 20 has 281 bytes.
    for (int i = 1; i <= 300; ++i) users.push_back(testkit::UserRecordBuilder().name(std::string("U").append(std::to_string(i))).upBytes(i));
    tmp.write("DATA/USERS.DAT", testkit::usersFile(users));
    ASSERT_EQ(produceChart(), 0);
    auto rows = rowsOf(testkit::readFile(data() / "talrow.pcb"));
    ASSERT_EQ(rows.size(), 11u);
    // The text before the name is 18 bytes long: two blanks, a code, the two-place rank, a code, a
    // point with a blank, and a code. The name therefore starts at offset 18.
    EXPECT_EQ(rows[0].substr(0, 18), "  @X03 1@X01. @X07");
    EXPECT_EQ(rows[0].substr(18, 4), "U300");
    EXPECT_EQ(rows[10].substr(0, 18), "  @X0311@X01. @X07");
    EXPECT_EQ(rows[10].substr(18, 4), "U290");
    // Ranks 12 to 20 are not in the file, so the last one is checked in the ranking itself.
    EXPECT_EQ(chart::rankUserBase(kit()).slot(20).upBytes, 281);
}

TEST_F(ChartFiles, NodeStatisticsFiles) {
    tmp.write("DATA/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("A").upBytes(5)}));
    struct Case {
        const char* name;
        std::vector<int> nodes;  // node N has weekCalls N and weekUpFiles 10 * N
        bool footer;
        std::string calls;  // weekCalls text in the upload line
    } cases[] = {
        {"only node 1", {1}, true, "    <1"},
        {"nodes 1, 2 and 4: the gap ends the search", {1, 2, 4}, true, "    <3"},
        {"node 2 without node 1: no footer", {2}, false, ""},
        {"nodes 1 to 3", {1, 2, 3}, true, "    <6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All four possible files are removed, not just those of this row, because a node file
        // left over would close a gap or add to the sums.
        for (int n = 1; n <= 4; ++n) fs::remove(data() / ("bbs" + std::to_string(n) + ".dat"));
        for (int n : c.nodes)
            testkit::NodeStatsBuilder().weekCalls(n).weekUpFiles(10 * n).writeTo(data() / ("bbs" + std::to_string(n) + ".dat"));
        ASSERT_EQ(produceChart(), 0);
        std::string text = testkit::readFile(data() / "talrow.pcb");
        EXPECT_EQ(text.find("Total Upload/Week") != std::string::npos, c.footer);
        if (c.footer) {
            std::size_t at = text.find("Calls/Week@X04: @X03");
            ASSERT_NE(at, std::string::npos);
            // The text searched for is 20 characters long, and the number follows it in a field of
            // six. For nodes 1, 2 and 4 the field holds 1 + 2 = 3; counting node 4 as well would
            // give 7.
            EXPECT_EQ(text.substr(at + 20, 6), c.calls);
        } else {
            // The chart ends right after the rows.
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
            EXPECT_EQ(rowsOf(text).size(), 1u);
        }
    }
}

TEST_F(ChartFiles, NodeFileLongerThanOneRecordReadsItsFirst) {
    tmp.write("DATA/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("A").upBytes(5)}));
    // The file is made longer than the record, and the extra bytes must neither be refused nor
    // change the figure of 42.
    testkit::NodeStatsBuilder().monthCalls(42).fileSize(1000).writeTo(data() / "bbs1.dat");
    ASSERT_EQ(produceChart(), 0);
    EXPECT_NE(testkit::readFile(data() / "talrow.pcb").find("Calls/Month@X04: @X03   <42@X01 |"), std::string::npos);
}

TEST_F(ChartFiles, ChartFileNamedOnTheCommandLine) {
    tmp.write("DATA/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("A").upBytes(5)}));
    for (std::string name : {"QUICK", "chart.pcb"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(produceChart(name), 0);
        // In the current directory, not the data directory.
        EXPECT_TRUE(fs::exists(tmp.path() / name));
        // Naming a chart replaces the default target instead of adding a second file, so DATA must
        // stay without talrow.pcb.
        EXPECT_FALSE(fs::exists(data() / "talrow.pcb"));
    }
}

}  // namespace
