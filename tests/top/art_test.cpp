// The sysop's art around a list and the shape of its rows: the row
// template's fields, widths and refusals, ANSI and @X art shown as the
// caller's screen shows it, and tallyrow-top's files with both, a header's
// SAUCE title and author kept.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "chart/colour_codes.h"
#include "lists/list_art.h"
#include "lists/row_template.h"
#include "records/sauce.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace {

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

std::vector<std::string> fileLines(const std::string& file) {
    std::vector<std::string> out;
    std::size_t start = 0;
    const std::string text = file.substr(0, file.find('\x1A'));
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

lists::TopView twoRows() {
    lists::TopView view;
    view.rules.key = lists::Key::upBytes;
    view.rules.top = 2;
    const char* names[] = {"ZORRO@X1F", "AMY"};
    for (int i = 0; i < 2; ++i) {
        lists::TopRow row;
        row.user = {i, names[i]};
        row.entry.userName.assign(names[i]);
        row.entry.userLocation.assign(i == 0 ? "Paris @CLS@" : "Rome");
        row.figures = {123456789 / (i + 1), 42, 7 - i, 3, 99};
        row.entry.upFiles = 42;
        row.entry.calls = 7 - i;
        row.entry.upBytes = static_cast<std::int32_t>(row.figures.upBytes);
        row.value = lists::valueOf(view.rules.key, row.figures);
        view.rows.push_back(row);
    }
    view.movement = {{lists::Movement::Kind::moved, 3}, {lists::Movement::Kind::fresh, 0}};
    return view;
}

// Each field in its default and its given widths and alignments, numbers
// fitted as the number columns fit them, callers' text shown as the display
// file shows it ("@" as 0xA6) and the sysop's own codes kept.
TEST(RowTemplate, FillsEveryFieldInItsWidth) {
    struct Case {
        const char* row;
        const char* first;   // the first row, colour codes dropped
        const char* heading;
    };
    for (const Case& c : std::vector<Case>{
             {"{rank:>2}. {name:21} {value:>12} {move}", " 1. ZORRO\xA6X1F              123.456.789 +3",
              "No  Name/Handle               Up!Bytes   "},
             {"{rank}|{name:5}|{location:8}|{up-files}|{calls:<4}|", " 1|ZORRO|Paris \xA6""C|     42|7   |",
              "No Name/ Home/Gro   Files Call "},
             {"@X0E{rank:<2}@X07 {up-bytes:5} {down-bytes:>4} {down-files:3}", "1   123M   99   3",
              "No Up!By Dn!B Dn!"},
             {"{{{rank}}} {numbers}", "{ 1}  123.456.789      42     7",
              " No      Up!Bytes   Files Calls"},
         }) {
        SCOPED_TRACE(c.row);
        std::string error;
        const auto t = lists::parseRowTemplate(c.row, error);
        ASSERT_TRUE(t) << error;
        const lists::TopView view = twoRows();
        const std::string row = lists::templateRow(*t, view, 0, chart::defaultColourCodes());
        EXPECT_EQ(visible(row), c.first);
        EXPECT_EQ(visible(row).size(), t->width);
        EXPECT_EQ(lists::templateHeading(*t, view), c.heading);
    }
    std::string error;
    const auto t = lists::parseRowTemplate("@X0E{rank:<2}@X07 {name:3}", error);
    ASSERT_TRUE(t);
    EXPECT_EQ(lists::templateRow(*t, twoRows(), 0, chart::defaultColourCodes()), "@X07@X0E1 @X07 ZOR");
    EXPECT_EQ(t->width, 6u);
}

// What a template may not be, each refused with what is wrong: the line
// named when it is wider than a caller's screen.
TEST(RowTemplate, RefusesWhatNoScreenShows) {
    struct Case {
        const char* row;
        const char* error;
    };
    for (const Case& c : std::vector<Case>{
             {"{name:80}.", "--row: the row \"{name:80}.\" is 81 columns wide, more than the 80 of a caller's screen"},
             {"{numbers:26}{numbers:26}{numbers:26}{rank}",
              "--row: the row \"{numbers:26}{numbers:26}{numbers:26}{rank}\" is 80 columns"},
             {"{nick}", "--row: unknown field {nick}; the fields are rank, move, name, location, value, numbers, "
                        "up-bytes, up-files, calls, down-files or down-bytes"},
             {"{rank", "--row: a { without its }"},
             {"rank}", "--row: a } without its {"},
             {"{rank:1}", "--row: {rank:1}: a field's width is < or > and a number from 2 to 80"},
             {"{value:>2}", "a number from 3 to 80"},
             {"{name:0}", "a number from 1 to 80"},
             {"{name:81}", "a number from 1 to 80"},
             {"{name:=5}", "a field's width"},
             {"{name:}", "a field's width"},
             {"a\tb", "--row: the template has a control character (code 9)"},
             {"\xE2\x82\xAC {name}", "--row: the template has a character code page 437 lacks"},
         }) {
        SCOPED_TRACE(c.row);
        std::string error;
        const auto t = lists::parseRowTemplate(c.row, error);
        const bool fits = std::string(c.row).rfind("{numbers:26}", 0) == 0;
        if (fits) {
            EXPECT_TRUE(t) << error << ": 80 columns are a caller's screen";
            continue;
        }
        EXPECT_FALSE(t);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // UTF-8 of a CP437 character is that character.
    std::string error;
    const auto t = lists::parseRowTemplate("\xE2\x96\x91{rank}", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->pieces[0].text, "\xB0");
}

// Art is shown as the caller's 80-column screen shows it, each row a line
// that sets its own colours: ANSI colours, moves and wraps, @X codes,
// control bytes as blanks, nothing after the end-of-file mark.
TEST(ListArt, ShowsArtAsTheScreenDoes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string wide(80, '#');
    for (const Case& c : std::vector<Case>{
             {"ANSI colours", "\x1b[1;33mHI\x1b[0m \x1b[44;37mX\x1b[m\r\n", {"@X0EHI@X07 @X17X"}},
             {"bright and blink", "\x1b[5;41;93mA\x1b[25;22mB", {"@XCEA@X46B"}},
             {"cursor forward, then up", "\x1b[3CA\r\nB\x1b[AC", {"@X07 C A", "@X07B"}},
             {"position and erase", "ABCDEF\x1b[1;3H\x1b[KZ", {"@X07ABZ"}},
             {"clear", "OLD\x1b[2JNEW", {"@X07NEW"}},
             {"@X codes and @CLS@", "@X1FTOP@X07 end\r\n@CLS@@X0Cred", {"@X0Cred"}},
             {"an @ of no code", "mail@home @X", {"@X07mail@home @X"}},
             {"a full row and its line end", wide + "\r\nnext", {"@X07" + wide, "@X07next"}},
             {"a row wider than the screen", wide + "more", {"@X07" + wide, "@X07more"}},
             {"controls as blanks", std::string("a\x07" "b\x08" "c\x7F" "d", 7), {"@X07a b c d"}},
             {"tab", "a\tb", {"@X07a       b"}},
             {"blank on black trimmed, coloured kept", "x   \x1b[44m  \x1b[0m   \r\n\r\ny", {"@X07x   @X17  ", "", "@X07y"}},
             {"up to the end-of-file mark", "art\x1A\x1b[31mgone", {"@X07art"}},
             {"LF alone", "a\nb", {"@X07a", "@X07b"}},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lists::artFromBytes(c.bytes).lines, c.lines);
    }
}

// A header's SAUCE record is read from the file's end; tallyrow-top keeps
// its title and author in the list it writes.
TEST(ListArt, KeepsTheHeadersSauceTitleAndAuthor) {
    records::SauceRecord sauce;
    sauce.title = "Our Top Lists";
    sauce.author = "Sysop Sam";
    sauce.group = "Night Owls";
    sauce.year = 2026, sauce.month = 12, sauce.day = 24;
    sauce.width = 80, sauce.lines = 2;
    const auto record = records::encodeSauceRecord(sauce);
    const std::string header = std::string("\x1b[1;36mTHE BEST\r\n") + "\x1A" +
                               std::string(reinterpret_cast<const char*>(record.data()), record.size());
    const lists::ArtFile art = lists::artFromBytes(header);
    ASSERT_TRUE(art.sauce);
    EXPECT_EQ(art.sauce->title, "Our Top Lists");
    EXPECT_EQ(art.sauce->author, "Sysop Sam");
    EXPECT_EQ(art.sauce->year, 2026u);
    EXPECT_EQ(art.lines, std::vector<std::string>{"@X0BTHE BEST"});
    EXPECT_FALSE(lists::artFromBytes("no record").sauce);

    toptest::TopBbs bbs;
    std::vector<toptest::User> users;
    for (int i = 0; i < 5; ++i) users.push_back({"USER" + std::to_string(i), 1000 * (i + 1), i, 3, 0, 0, "Town@X0F"});
    bbs.setUsers(users);
    bbs.dir.write("head.ans", header);
    bbs.dir.write("foot.pcb", "@X0Bthat's all, folks@X07\r\n");
    const auto run = bbs.top({"--header", "head.ans", "--footer=foot.pcb", "--row", "{rank:>2}. {name:10} {location:10} {value:>9}",
                              "1", "list.pcb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string file = testkit::readFile(bbs.dir.path() / "list.pcb");
    const std::vector<std::string> lines = fileLines(file);
    ASSERT_EQ(lines.size(), 1u + 1 + 4 + 5 + 1);
    EXPECT_EQ(lines[0], "@CLS@");
    EXPECT_EQ(lines[1], "@X0BTHE BEST");
    EXPECT_EQ(visible(lines[4]), "No  Name/Handl Home/Group  Up!Bytes");
    EXPECT_EQ(visible(lines[6]), " 1. USER4      Town\xA6X0F       5.000");
    EXPECT_EQ(lines.back(), "@X0Bthat's all, folks");
    const auto kept = records::findSauceRecord(file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->title, "Our Top Lists");
    EXPECT_EQ(kept->author, "Sysop Sam");
    EXPECT_EQ(kept->group, "Night Owls");
    EXPECT_EQ(kept->lines, lines.size());
    EXPECT_EQ(kept->fileSize, file.find('\x1A'));

    // The viewer shows the list with its art, up to the end-of-file mark.
    testkit::RunOptions options;
    options.env["TERM"] = "dumb";
    const auto shown = testkit::run(TALLYROW_VIEW_FOR_TOP, {(bbs.dir.path() / "list.pcb").string()}, options);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("THE BEST"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("that's all, folks"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("SAUCE"), std::string::npos) << shown.out;
}

// A template too wide, a missing art file, one too large, and art with
// --json are refused before anything is written, with tallyrow-top's
// statuses.
TEST(ListArt, RefusalsOfTallyrowTop) {
    toptest::TopBbs bbs;
    bbs.setUsers({{"ONE", 10, 1, 1, 0, 0}});
    bbs.dir.write("out.pcb", "OLD");
    bbs.dir.write("big.ans", std::string(lists::ArtFile::largestFile + 1, 'x'));
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    for (const Row& row : std::vector<Row>{
             {{"--row", "{name:40} {location:40}", "1", "out.pcb"}, 64,
              "--row: the row \"{name:40} {location:40}\" is 81 columns wide"},
             {{"--row", "{bytes}", "1", "out.pcb"}, 64, "unknown field {bytes}"},
             {{"--header", "", "1", "out.pcb"}, 64, "--header needs a file name"},
             {{"--json", "--footer", "f.ans", "1", "out.pcb"}, 64, "--header, --footer and --row shape the display file"},
             {{"--header", "none.ans", "1", "out.pcb"}, 2, "Runtime error 2"},
             {{"--footer", "big.ans", "1", "out.pcb"}, 64, "--footer big.ans: larger than 1 MiB"},
         }) {
        SCOPED_TRACE(row.message);
        const auto result = bbs.top(row.args);
        EXPECT_EQ(result.exitCode, row.status) << result.err;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_EQ(testkit::readFile(bbs.dir.path() / "out.pcb"), "OLD");
    }
}

}  // namespace
