// What tallyrow-top writes: the display file in the chart's widths for every
// key, JSON that is valid UTF-8 whatever the names hold, standard output,
// and the command line's and start-up's refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace {

using toptest::User;

// The visible text of a display-file line: "@X" and two hex digits dropped.
std::string visible(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "@X") == 0 && i + 3 < line.size() + 1) {
            // With the loop's own ++i this passes four characters, so "@X07AB" gives "AB". The
            // digits themselves are not looked at.
            i += 3;
            continue;
        }
        text += line[i];
    }
    return text;
}

// Splits at CR LF pairs only, so a lone CR or LF stays inside its line. A closing CR LF adds no
// empty last line: "A\r\nB\r\n" gives two lines, as does "A\r\nB".
std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(file.substr(start));
            break;
        }
        out.push_back(file.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length: 0xC2 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0xAA fits no case and gives 0, which the next line refuses.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// The figures stand in the order upload bytes, upload files, calls, download files, download
// bytes, then the location. The list joins a user with thirty-character texts and very large
// counters to one with nothing but a name.
std::vector<User> widthBase() {
    return {{"A NAME OF THIRTY CHARACTERS!!!", 2147483647, 2147483647, 2147483647, 2147483647, 9.2e18,
             "A LOCATION THIRTY CHARACTERS!!"},
            {"SMALL", 1, 1, 1, 1, 1.0, "X"},
            {"ZERO"}};
}

TEST(TopOutput, EveryKeyKeepsTheChartsWidths) {
    toptest::TopBbs bbs;
    bbs.setUsers(widthBase());
    testkit::NodeStatsBuilder().weekUpBytes(5).writeTo(bbs.data() / "bbs1.dat");
    struct Row {
        const char* key;
        const char* title;
        const char* heading;
    };
    for (const Row& row : std::vector<Row>{
             {"up-bytes", "Top 11 Uploaded Bytes - All Time", "    Up!Bytes   Files Calls"},
             {"up-files", "Top 11 Uploaded Files - All Time", "     Up!Files     Up!Bytes"},
             {"calls", "Top 11 Calls - All Time", "        Calls     Up!Bytes"},
             {"down-files", "Top 11 Downloaded Files - All Time", "     Dn!Files     Dn!Bytes"},
             {"down-bytes", "Top 11 Downloaded Bytes - All Time", "          Dn!Bytes   Files"},
             {"ratio", "Top 11 Upload/Download Ratio - All Time", "        Ratio     Up!Bytes"},
         }) {
        SCOPED_TRACE(row.key);
        const auto result = bbs.top({"--by", row.key, "1", "out.pcb"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "");
        const auto file = lines(testkit::readFile(bbs.dir.path() / "out.pcb"));
        ASSERT_EQ(file.size(), 5u + 3u + 5u);
        EXPECT_EQ(file[0], "@CLS@");
        EXPECT_EQ(visible(file[1]).substr(0, 46), (row.title + std::string(46, ' ')).substr(0, 46));
        EXPECT_EQ(visible(file[1]).size(), 79u);
        EXPECT_EQ(visible(file[3]).substr(51, 26), row.heading);
        EXPECT_EQ(visible(file[3]).size(), 79u);
        for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(visible(file[i]).size(), 77u) << file[i];
        EXPECT_EQ(file.back(), "\xA7@X07");
    }
    const auto file = lines(testkit::readFile(bbs.dir.path() / "out.pcb"));
    // By ratio: 1 over 1 first, then (2^31 - 1) over 9.2e18.
    EXPECT_EQ(visible(file[5]).substr(51), "         1,00            1");
    EXPECT_EQ(visible(file[6]).substr(51), "         0,00   2.147.483K");
}

TEST(TopOutput, ValueColumnsShowTheWholeNumber) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 1234567890, 123456, 1234, 654321, 98765432109876.0}});
    struct Row {
        const char* key;
        const char* numbers;
    };
    for (const Row& row : std::vector<Row>{
             {"up-bytes", ".234.567.890  123.45   123"},
             // A figure wider than its column in whole thousands, millions, ...
             {"up-files", "      123.456   1.234.567K"},
             {"calls", "        1.234   1.234.567K"},
             {"down-files", "      654.321  98.765.432M"},
             {"down-bytes", "98.765.432.109.876 654.321"},
             {"ratio", "         0,00   1.234.567K"},
         }) {
        SCOPED_TRACE(row.key);
        const auto result = bbs.top({"--by", row.key, "1", "-"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(visible(lines(result.out)[5]).substr(51), row.numbers);
    }
}

TEST(TopOutput, NamesAreTextInTheFileAndUtf8InJson) {
    toptest::TopBbs bbs;
    std::string every;
    // Steps of nine from 1 to 253 give 29 bytes, so substr(0, 30) takes them all. Among them are
    // 10, a line feed, 64, the "@", and bytes above 127 that are not UTF-8 as they stand.
    for (int b = 1; b < 256; b += 9) every += static_cast<char>(b);
    bbs.setUsers({{"@X1FBAD\r\nNAME\x1A", 30, 0, 0, 0, 0, "@CLS@"},
                  {"QUOTE\"BACK\\SLASH", 20, 0, 0, 0, 0, every.substr(0, 30)},
                  {every.substr(0, 30), 10, 0, 0, 0, 0, every.substr(0, 30)}});
    const auto display = bbs.top({"1", "-"});
    ASSERT_EQ(display.exitCode, 0) << display.err;
    const auto rows = lines(display.out);
    // The "@" is written as 0xA6, so the name cannot start a colour code. CR, LF and 0x1A each
    // become one space, which keeps the row on one line and its columns in place.
    EXPECT_NE(rows[5].find("\xA6X1FBAD  NAME "), std::string::npos) << rows[5];
    // The literal is split because a hex escape takes every hex digit that follows it, and the C
    // of CLS is one.
    EXPECT_NE(rows[5].find("\xA6" "CLS\xA6"), std::string::npos);
    EXPECT_EQ(rows[5].find('\x1A'), std::string::npos);

    const auto json = bbs.top({"--json", "1", "-"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(validUtf8(json.out));
    for (char c : json.out) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << int(c);
    const auto jsonRows = toptest::jsonRows(json.out);
    ASSERT_EQ(jsonRows.size(), 3u);
    // Byte 0xA6 is U+00AA in code page 437, which UTF-8 writes as C2 AA, so JSON carries the same
    // replaced text as the display file.
    EXPECT_EQ(jsonRows[0].name, "\xC2\xAAX1FBAD  NAME ");
    // jsonRows() hands the name back with its JSON escapes still in place, hence the backslash
    // before the quote and the doubled one after BACK.
    EXPECT_EQ(jsonRows[1].name, "QUOTE\\\"BACK\\\\SLASH");
    EXPECT_NE(json.out.find("\"period\":{\"name\":\"lifetime\""), std::string::npos);
}

TEST(TopOutput, TheViewerShowsTheList) {
    toptest::TopBbs bbs;
    bbs.setUsers(widthBase());
    ASSERT_EQ(bbs.top({"--by", "calls", "1", "list.pcb"}).exitCode, 0);
    testkit::RunOptions options;
    options.env["TERM"] = "dumb";
    const auto shown = testkit::run(TALLYROW_VIEW_FOR_TOP, {(bbs.dir.path() / "list.pcb").string()}, options);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("Top 11 Calls - All Time"), std::string::npos) << shown.out;
    // One run writes all three formats. The title is looked for in the HTML, while the PNG need
    // only hold some bytes.
    const auto exported = testkit::run(TALLYROW_VIEW_FOR_TOP,
                                       {(bbs.dir.path() / "list.pcb").string(), "--ans", (bbs.dir.path() / "list.ans").string(),
                                        "--html", (bbs.dir.path() / "list.html").string(), "--png",
                                        (bbs.dir.path() / "list.png").string()});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(testkit::readFile(bbs.dir.path() / "list.html").find("Top 11 Calls - All Time"), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(bbs.dir.path() / "list.png"), 0u);
}

TEST(TopOutput, RefusalsAndTheirStatus) {
    toptest::TopBbs bbs;
    bbs.setUsers(widthBase());
    bbs.dir.write("out.pcb", "OLD");
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int status;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"no operands", {}, {}, 64, "NODE and OUT expected"},
        {"one operand", {"1"}, {}, 64, "NODE and OUT expected"},
        {"three operands", {"1", "out.pcb", "x"}, {}, 64, "too many operands"},
        {"unknown key", {"--by", "bytes", "1", "out.pcb"}, {}, 64, "--by takes"},
        {"top 0", {"--top", "0", "1", "out.pcb"}, {}, 64, "--top takes a number from 1 to 99"},
        {"top 100", {"--top", "100", "1", "out.pcb"}, {}, 64, "--top takes"},
        {"top text", {"--top=ten", "1", "out.pcb"}, {}, 64, "--top takes"},
        {"value missing", {"1", "out.pcb", "--by"}, {}, 64, "needs a value"},
        {"unknown option", {"--frobnicate", "1", "out.pcb"}, {}, 64, "unknown option"},
        {"flag with a value", {"--json=yes", "1", "out.pcb"}, {}, 64, "takes no value"},
        {"period without history", {"--period", "week", "1", "out.pcb"}, {}, 64, "needs --history"},
        {"record without history", {"--record", "1", "out.pcb"}, {}, 64, "needs --history"},
        {"bad period", {"--history", "h.db", "--period", "fortnight", "1", "out.pcb"}, {}, 64, "--period takes"},
        {"period 0d", {"--history", "h.db", "--period", "0d", "1", "out.pcb"}, {}, 64, "--period takes"},
        {"no TOLVEN", {"1", "out.pcb"}, {{"TOLVEN", ""}}, 1, "TOLVEN is not set"},
        {"node 0", {"0", "out.pcb"}, {}, 1, "NODE is a number from 1 to 225"},
        {"node 226", {"226", "out.pcb"}, {}, 1, "NODE is a number"},
        {"node text", {"one", "out.pcb"}, {}, 1, "NODE is a number"},
        {"no CONFIG", {"2", "out.pcb"}, {}, 1, "CONFIG.2 does not exist"},
        {"exclusion file missing", {"--exclude", "none.txt", "1", "out.pcb"}, {}, 2, "Runtime error 2"},
        {"OUT in a missing directory", {"1", "nowhere/out.pcb"}, {}, 3, "Runtime error 3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = bbs.top(row.args, row.env);
        EXPECT_EQ(result.exitCode, row.status) << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        // A wrong command line adds the pointer to --help; a run-time error
        // keeps its "Runtime error" line above the failure line.
        const bool twoLines = row.status == 64 || std::string(row.message).rfind("Runtime error", 0) == 0;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), twoLines ? 2 : 1) << result.err;
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
        EXPECT_FALSE(std::filesystem::exists(bbs.dir.path() / "h.db"));
    }
}

TEST(TopOutput, HelpAndVersion) {
    // The binary is run directly, with no TopBbs set up, so both options have to work without a
    // user base or operands.
    const auto help = testkit::run(TALLYROW_TOP_BINARY, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tallyrow-top [OPTION]... NODE OUT"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    const auto version = testkit::run(TALLYROW_TOP_BINARY, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tallyrow-top (Tallyrow) ", 0), 0u);
}

}  // namespace
