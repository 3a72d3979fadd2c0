// What a top list shows: every figure of another key whole or in named
// units, the same figures in the display file and JSON, movement marks that
// every way of showing the list shows alike, JSON that can stand inside a
// page, and exclusions matched against the name as the list shows it.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "codec/json_text.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"
#include "lists/top_list.h"
#include "lists/top_output.h"

namespace fs = std::filesystem;

namespace {

using toptest::User;

// The visible text of a display-file line: "@X" codes dropped.
std::string visible(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "@X") == 0 && i + 4 <= line.size()) {
            i += 3;
            continue;
        }
        text += line[i];
    }
    return text;
}

std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t end = file.find("\r\n", start);
        out.push_back(file.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

lists::TopRow rowWith(const lists::Counters& figures, lists::Key key) {
    lists::TopRow row;
    row.figures = figures;
    // The value ranked takes a negative counter as 0.
    lists::Counters ranked = figures;
    for (std::int64_t* c : {&ranked.upBytes, &ranked.upFiles, &ranked.calls, &ranked.downFiles, &ranked.downBytes})
        if (*c < 0) *c = 0;
    row.value = lists::valueOf(key, ranked);
    return row;
}

// The number columns of every key but the chart's own show each figure
// whole when it fits its column, else in whole units of a suffix, never cut
// to its last digits; the columns keep the chart's 26 characters.
TEST(TopDisplay, FiguresOfAnotherKeyAreNeverCut) {
    constexpr std::int64_t i32max = 2147483647, i32min = -2147483648LL;
    struct Row {
        lists::Key key;
        lists::Counters figures;  // upBytes, upFiles, calls, downFiles, downBytes
        const char* columns;
    };
    for (const Row& row : std::vector<Row>{
             {lists::Key::upFiles, {1234567890, 123456, 0, 0, 0}, "      123.456   1.234.567K"},
             {lists::Key::upFiles, {i32max, i32max, 0, 0, 0}, "2.147.483.647   2.147.483K"},
             {lists::Key::upFiles, {i32min, i32min, 0, 0, 0}, "  -2.147.483K  -2.147.483K"},
             {lists::Key::upFiles, {999999999999, 5, 0, 0, 0}, "            5 999.999.999K"},
             {lists::Key::calls, {12, 0, -5, 0, 0}, "           -5           12"},
             {lists::Key::calls, {-7, 0, i32max, 0, 0}, "2.147.483.647           -7"},
             {lists::Key::downFiles, {0, 0, 0, 654321, 98765432109876}, "      654.321  98.765.432M"},
             {lists::Key::downFiles, {0, 0, 0, 1, INT64_MAX}, "            1   9.223.372T"},
             {lists::Key::downBytes, {0, 0, 0, 1234567, INT64_MAX}, "9.223.372.036.854M  1.234K"},
             {lists::Key::downBytes, {0, 0, 0, i32max, 98765432109876}, "98.765.432.109.876  2.147M"},
             {lists::Key::downBytes, {0, 0, 0, i32min, INT64_MIN}, "   -9.223.372.036G -2.147M"},
             // Too wide with its decimals: the whole part.
             {lists::Key::ratio, {i32max, 0, 0, 0, 0}, "2.147.483.647   2.147.483K"},
             {lists::Key::ratio, {99999999, 0, 0, 0, 0}, "99.999.999,00   99.999.999"},
             {lists::Key::ratio, {1000, 0, 0, 0, 3}, "       333,33        1.000"},
             {lists::Key::ratio, {-5, 0, 0, 0, 3}, "         0,00           -5"},
         }) {
        lists::TopView view;
        view.rules.key = row.key;
        const std::string columns = lists::numberColumns(view, rowWith(row.figures, row.key));
        EXPECT_EQ(columns, row.columns) << lists::keyName(row.key) << " " << row.figures.upBytes;
    }
}

// The display file and JSON show a record's own figures, a damaged negative
// one as it is; only the value ranked counts it as 0. The default list is
// the chart's rows with such figures too.
TEST(TopDisplay, DisplayAndJsonShowTheSameFigures) {
    toptest::TopBbs bbs;
    std::vector<User> users;
    for (int i = 0; i < 12; ++i) users.push_back({"USER" + std::to_string(i), 100 + i, i, 10, 1, 50.0});
    users[3].calls = -5;
    users[4].upFiles = -3;
    users[5].downFiles = -9;
    users[6].downBytes = -123.75;
    bbs.setUsers(users);
    const auto chart = bbs.chart();
    ASSERT_EQ(chart.exitCode, 0) << chart.err;
    const auto list = bbs.top({"1", "list.pcb"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto chartLines = lines(testkit::readFile(bbs.dir.path() / "QUICK"));
    const auto listLines = lines(testkit::readFile(bbs.dir.path() / "list.pcb"));
    ASSERT_GE(chartLines.size(), 16u);
    ASSERT_GE(listLines.size(), 16u);
    for (std::size_t i = 5; i < 16; ++i) EXPECT_EQ(listLines[i], chartLines[i]) << i;

    const auto json = bbs.top({"--json", "1", "-"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto rowOf = [&](const std::string& name) {
        const std::size_t at = json.out.find("\"name\":\"" + name + "\"");
        return at == std::string::npos ? std::string() : json.out.substr(at, json.out.find('\n', at) - at);
    };
    EXPECT_NE(rowOf("USER3").find("\"calls\":-5,"), std::string::npos) << rowOf("USER3");
    EXPECT_NE(rowOf("USER4").find("\"upFiles\":-3,"), std::string::npos) << rowOf("USER4");
    EXPECT_NE(rowOf("USER5").find("\"downFiles\":-9,"), std::string::npos) << rowOf("USER5");
    EXPECT_NE(rowOf("USER6").find("\"downBytes\":-123,"), std::string::npos) << rowOf("USER6");
    for (const auto& [key, name, shown] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"calls", "USER3", "           -5          103"},
             {"up-files", "USER4", "           -3          104"},
             {"down-files", "USER5", "           -9           50"},
             {"down-bytes", "USER6", "              -123       1"},
         }) {
        SCOPED_TRACE(key);
        const auto byKey = bbs.top({"--by", key, "--top", "12", "1", "-"});
        ASSERT_EQ(byKey.exitCode, 0) << byKey.err;
        bool found = false;
        for (const std::string& line : lines(byKey.out))
            if (line.find(std::string(name) + " ") != std::string::npos) {
                found = true;
                EXPECT_EQ(visible(line).substr(51), shown) << line;
                // Ranked as 0: behind every user with a figure above it.
                EXPECT_EQ(visible(line).substr(2, 2), "12") << line;
            }
        EXPECT_TRUE(found) << byKey.out;
        const auto byKeyJson = bbs.top({"--by", key, "--top", "12", "--json", "1", "-"});
        const std::size_t at = byKeyJson.out.find(std::string("\"name\":\"") + name + "\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(byKeyJson.out.find("\"value\":0,", at), std::string::npos) << byKeyJson.out;
    }
}

// The marks are printable and drawn in the row's colour: the display file
// has them after the rank's colour code, and the viewer's terminal text,
// ANSI export and page show them as they are, together with the rank.
TEST(TopDisplay, MovementMarksShowAlikeEverywhere) {
    EXPECT_EQ(lists::movementMark({lists::Movement::Kind::unknown, 0}), "  ");
    EXPECT_EQ(lists::movementMark({lists::Movement::Kind::fresh, 0}), "* ");
    EXPECT_EQ(lists::movementMark({lists::Movement::Kind::moved, 0}), "  ");
    EXPECT_EQ(lists::movementMark({lists::Movement::Kind::moved, 7}), "+7");
    EXPECT_EQ(lists::movementMark({lists::Movement::Kind::moved, -3}), "-3");
    EXPECT_EQ(lists::movementMark({lists::Movement::Kind::moved, 12}), "+ ");
    EXPECT_EQ(lists::movementMark({lists::Movement::Kind::moved, -98}), "- ");

    toptest::TopBbs bbs;
    bbs.setUsers({{"ALPHA", 10}, {"BRAVO", 20}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, {{"TALLYROW_TOP_TIME", "1798000000"}}).exitCode,
              0);
    bbs.setUsers({{"ALPHA", 30}, {"BRAVO", 20}, {"CHARLIE", 5}});
    const auto run = bbs.top({"--history", bbs.history(), "1", "list.pcb"}, {{"TALLYROW_TOP_TIME", "1798086400"}});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto file = lines(testkit::readFile(bbs.dir.path() / "list.pcb"));
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(file[5].substr(0, 7), "@X03+1 ") << file[5];
    EXPECT_EQ(file[6].substr(0, 7), "@X03-1 ") << file[6];
    EXPECT_EQ(file[7].substr(0, 7), "@X03*  ") << file[7];

    const fs::path list = bbs.dir.path() / "list.pcb";
    testkit::RunOptions plain;
    plain.env["TERM"] = "dumb";
    const auto shown = testkit::run(TALLYROW_VIEW_FOR_TOP, {list.string()}, plain);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const auto exported = testkit::run(TALLYROW_VIEW_FOR_TOP, {list.string(), "--ans", (bbs.dir.path() / "list.ans").string(),
                                                              "--html", (bbs.dir.path() / "list.html").string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const std::string ans = testkit::readFile(bbs.dir.path() / "list.ans");
    const std::string html = testkit::readFile(bbs.dir.path() / "list.html");
    for (const char* mark : {"+1 1", "-1 2", "*  3"}) {
        SCOPED_TRACE(mark);
        EXPECT_NE(shown.out.find(mark), std::string::npos) << shown.out;
        // No colour change between the mark and the rank.
        EXPECT_NE(ans.find(mark), std::string::npos);
        EXPECT_NE(html.find(mark), std::string::npos);
    }
}

// Strings in JSON can be put into a <script> block as they are.
TEST(TopDisplay, JsonStringsAreSafeInAPage) {
    struct Row {
        std::string text;
        std::string json;
    };
    for (const Row& row : std::vector<Row>{
             {"</script><svg onload=alert(1)>", "\"\\u003c/script\\u003e\\u003csvg onload=alert(1)\\u003e\""},
             {"A&B", "\"A\\u0026B\""},
             {"\xE2\x80\xA8 and \xE2\x80\xA9", "\"\\u2028 and \\u2029\""},
             {"\"\\\x01\x7F", "\"\\\"\\\\\\u0001\\u007f\""},
             {"M\xC3\x96WE \xE2\x80\xA7", "\"M\xC3\x96WE \xE2\x80\xA7\""},
         }) {
        EXPECT_EQ(codec::jsonString(row.text), row.json);
    }

    toptest::TopBbs bbs;
    const std::string handle = "</script><svg onload=x>";
    bbs.setUsers({{handle, 10, 0, 0, 0, 0, "A&B <i>"}});
    const auto json = bbs.top({"--json", "1", "-"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out.find_first_of("<>&"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"name\":\"\\u003c/script\\u003e\\u003csvg onload=x\\u003e\""), std::string::npos)
        << json.out;
    const auto inspect = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--json", (bbs.data() / "USERS.DAT").string()});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    EXPECT_EQ(inspect.out.find_first_of("<>&"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("\\u003c/script\\u003e"), std::string::npos) << inspect.out;
    const auto rank = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--rank", "--json", (bbs.data() / "USERS.DAT").string()});
    ASSERT_EQ(rank.exitCode, 0) << rank.err;
    EXPECT_EQ(rank.out.find_first_of("<>&"), std::string::npos) << rank.out;
    // A host path with such bytes reads back byte for byte all the same.
    fs::create_directories(bbs.dir.path() / "a<b&c>");
    fs::copy_file(bbs.data() / "USERS.DAT", bbs.dir.path() / "a<b&c>" / "USERS.DAT");
    const auto path = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--json", (bbs.dir.path() / "a<b&c>" / "USERS.DAT").string()});
    ASSERT_EQ(path.exitCode, 0) << path.err;
    EXPECT_NE(path.out.find("a\\u003cb\\u0026c\\u003e/USERS.DAT"), std::string::npos) << path.out;
}

// A handle leaves out every name the list would show as it: control bytes
// as blanks, trimmed, CP437 letter case, "@" as itself; the file is UTF-8,
// a line that is not is CP437.
TEST(TopDisplay, ExclusionsMatchTheNameAsShown) {
    lists::Exclusions ex;
    for (const char* line : {"\xEF\xBB\xBF" "SYSOP", "GUEST", "m\xC3\xb6we", "\x84rger", "@home", "caf\xC3\xA9 ; a comment",
                             "Z\xE2\x82\xAC" "RO", "A NAME OF THIRTY ONE CHARACTERS"})
        ex.addLine(line);
    struct Row {
        std::string name;  // CP437, as the record holds it
        bool excluded;
    };
    for (const Row& row : std::vector<Row>{
             {"SYSOP", true},
             {std::string("SYSOP\x01"), true},
             {std::string("\x00SYSOP", 6), true},
             {"SYSOP\x7F", true},
             {"SYSOP\r\n", true},
             {"GUEST\xFF", true},
             {"guest", true},
             {"SYS OP", false},
             {"M\x99WE", true},       // MÖWE in CP437
             {"m\x94we", true},       // möwe
             {"\x8ERGER", true},      // Ärger, from a line that is not UTF-8
             {"@HOME", true},
             {"\xA6HOME", false},     // the glyph an "@" is shown as is another letter
             {"CAF\x90", true},       // CAFÉ
             {"Z?RO", false},         // a line with a character CP437 lacks matches nothing
             {"A NAME OF THIRTY ONE CHARACTER", false},
         }) {
        EXPECT_EQ(ex.excludes(row.name), row.excluded) << row.name;
    }
}

// The exclusion file is read only up to a size no list of handles needs; a
// larger one is refused before anything is written, whatever memory the run
// has.
TEST(TopDisplay, AnOversizedExclusionFileIsRefused) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"SYSOP", 10}, {"ONE", 5}});
    bbs.dir.write("out.pcb", "OLD");
    std::string handles;
    while (handles.size() < lists::Exclusions::largestFile - 40) handles += "SOMEBODY " + std::to_string(handles.size()) + "\n";
    bbs.dir.write("fits.txt", handles + "SYSOP\n");
    const auto fits = bbs.top({"--exclude", "fits.txt", "1", "-"});
    ASSERT_EQ(fits.exitCode, 0) << fits.err;
    EXPECT_EQ(fits.out.find("SYSOP"), std::string::npos);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"many lines", handles + std::string(100, 'X') + "\n"},
             {"one long line", std::string(lists::Exclusions::largestFile + 2, 'Y')},
         }) {
        SCOPED_TRACE(name);
        bbs.dir.write("big.txt", text);
        const auto refused = bbs.top({"--exclude", "big.txt", "1", "out.pcb"});
        EXPECT_EQ(refused.exitCode, 64) << refused.err;
        EXPECT_NE(refused.err.find("--exclude big.txt: larger than 1 MiB (1048576 bytes)"), std::string::npos)
            << refused.err;
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
    }
}

// tallyrow-inspect --history prints every figure whole, its columns as wide
// as the largest needs.
TEST(TopDisplay, InspectPrintsHistoryFiguresWhole) {
    toptest::TopBbs bbs;
    std::vector<User> users(36, User{"BIG", 2147483647, 2147483647, 2147483647, 2147483647, 0});
    bbs.setUsers(users);
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "-"}, {{"TALLYROW_TOP_TIME", "1798000000"}}).exitCode,
              0);
    const auto text = testkit::run(TALLYROW_INSPECT_FOR_TOP, {"--history", bbs.history()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto rows = lines(text.out.substr(0, text.out.size()));
    EXPECT_NE(text.out.find(" 77309411292 77309411292 77309411292"), std::string::npos) << text.out;
    // The header's names end where their columns end.
    const std::string header = text.out.substr(0, text.out.find('\n'));
    const std::string line = text.out.substr(header.size() + 1, text.out.find('\n', header.size() + 1) - header.size() - 1);
    EXPECT_EQ(header.size(), line.size()) << text.out;
    for (const char* name : {"users", "upBytes", "upFiles", "calls", "downFiles", "downBytes"}) {
        const std::size_t end = header.find(name) + std::string(name).size();
        EXPECT_TRUE(end == line.size() || line[end] == ' ') << name << "\n" << text.out;
        EXPECT_NE(line[end - 1], ' ') << name << "\n" << text.out;
    }
}

}  // namespace
