// tallyrow-view --ans and --html as a user runs them: the files made, their
// titles and colour settings, and the failures, which read as those of --png.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "viewer/ansi_export.h"
#include "viewer/display_file.h"
#include "viewer/html_export.h"

namespace {

namespace fs = std::filesystem;

testkit::RunResult view(const std::vector<std::string>& args) { return testkit::run(TALLYROW_VIEW_BINARY, args); }

// Names directly inside the directory, not below it. They are sorted because directory_iterator
// gives no fixed order and the tests compare whole lists.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Today in local time as eight digits, the form in which the SAUCE record holds its date.
std::string localDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

TEST(ViewExport, AllThreeOutputsInOneRun) {
    testkit::TempDir dir;
    std::string chart = viewerfixture::twoRowChart().build();
    fs::path file = dir.write("talrow.pcb", chart);
    // The date is taken on both sides of the run, so a run that crosses midnight still matches one
    // of the two.
    std::string before = localDate();
    // Mixes both ways of giving a value, as the next argument and after an equals sign.
    testkit::RunResult result = view({file.string(), "--png", (dir.path() / "c.png").string(), "--ans",
                                      (dir.path() / "c.ans").string(), "--html=" + (dir.path() / "c.html").string()});
    std::string after = localDate();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"c.ans", "c.html", "c.png", "talrow.pcb"}));

    std::string ans = testkit::readFile(dir.path() / "c.ans");
    // Without this check a shorter file would make the unsigned size() - 128 below wrap around.
    ASSERT_GT(ans.size(), 128u);
    // The SAUCE record is the last 128 bytes of the file. Its date starts at offset 82, after the
    // 7-byte head, title (35), author (20) and group (20).
    std::string date = ans.substr(ans.size() - 128 + 82, 8);
    EXPECT_TRUE(date == before || date == after) << date;
    // Apart from the date, the file is the export of the shown screen, titled
    // with the file's name.
    viewer::AnsiArtInfo info{"talrow.pcb", "", "", 0, 0, 0, false};
    // The date found in the file goes into the expected info, so the comparison below covers every
    // byte whatever the day. stoul reads base 10, so a month "08" is 8 and not a bad octal number.
    info.year = static_cast<unsigned>(std::stoul(date.substr(0, 4)));
    info.month = static_cast<unsigned>(std::stoul(date.substr(4, 2)));
    info.day = static_cast<unsigned>(std::stoul(date.substr(6, 2)));
    viewer::DisplayScreen screen = viewer::parseDisplayFile(chart);
    EXPECT_EQ(ans, viewer::ansiArt(screen, info));
    EXPECT_EQ(testkit::readFile(dir.path() / "c.html"), viewer::htmlPage(screen, false, "talrow.pcb"));
}

TEST(ViewExport, TitleAuthorGroupAndIceColours) {
    testkit::TempDir dir;
    fs::path file = dir.write("talrow.pcb", "@X9EHello\r\n");
    fs::path ans = dir.path() / "c.ans";
    fs::path html = dir.path() / "c.html";
    testkit::RunResult result = view({file.string(), "--ice", "--ans", ans.string(), "--html", html.string(),
                                      "--title", "Top uploaders \u00ba", "--author=Sysop", "--group", "Back Room"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string sauce = testkit::readFile(ans);
    sauce = sauce.substr(sauce.size() - 128);
    // The option arrives as UTF-8 and the record holds CP437: U+00BA becomes the single byte A7.
    // That makes 15 characters, padded with 20 spaces to the field's 35.
    EXPECT_EQ(sauce.substr(7, 35), "Top uploaders \xA7" + std::string(20, ' '));
    EXPECT_EQ(sauce.substr(42, 20), "Sysop" + std::string(15, ' '));
    EXPECT_EQ(sauce.substr(62, 20), "Back Room" + std::string(11, ' '));
    // Offset 105 is the record's flags byte. Comparing with 1 also requires its other bits to be
    // clear.
    EXPECT_EQ(sauce[105], 1);  // iCE colours
    std::string page = testkit::readFile(html);
    EXPECT_NE(page.find("<title>Top uploaders \u00ba</title>"), std::string::npos);
    // Attribute 9E under --ice: background 9 is used whole, and the blink class k is absent.
    EXPECT_NE(page.find("<span class=\"fe b9\">Hello</span>"), std::string::npos);
}

// The page's title, given or taken from the file's name, is valid UTF-8
// without a control character; the SAUCE title is made as before.
TEST(ViewExport, PageTitleIsValidUtf8WithoutControls) {
    // An empty titleOption runs the program without --title, so the title has to come from
    // fileName.
    struct Row {
        const char* name;
        std::string fileName;
        std::vector<std::string> titleOption;
        std::string title;
    };
    // The same bytes read differently by source. In --title, FF and FE are ill-formed UTF-8 and
    // become U+FFFD each; in a file name they are CP437, a no-break space and a black square.
    const std::vector<Row> rows{
        {"--title with 0xFF 0xFE, ESC and BEL", "talrow.pcb", {"--title", "\xFF\xFETop\x1B[2J\x07"},
         "\xEF\xBF\xBD\xEF\xBF\xBDTop[2J"},
        {"the file's name as CP437", "W\x94" "CHE\x1B\x07.pcb", {}, "W\xC3\xB6" "CHE.pcb"},
        {"a file name of 0xFF 0xFE", "\xFF\xFE.pcb", {}, "\xC2\xA0\xE2\x96\xA0.pcb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh directory for each row, so a page left by an earlier row cannot satisfy the
        // check.
        testkit::TempDir dir;
        fs::path file = dir.write(row.fileName, "@X1FHello\r\n");
        fs::path html = dir.path() / "c.html";
        std::vector<std::string> args{file.string(), "--html", html.string()};
        args.insert(args.end(), row.titleOption.begin(), row.titleOption.end());
        testkit::RunResult result = view(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string page = testkit::readFile(html);
        EXPECT_NE(page.find("<title>" + row.title + "</title>"), std::string::npos) << page.substr(0, 300);
    }
}

TEST(ViewExport, HelpNamesTheExports) {
    testkit::RunResult help = view({"--help"});
    for (const char* option : {"--ans=OUT.ans", "--html=OUT.html", "--ice", "--title=TEXT", "SAUCE"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
}

TEST(ViewExport, WrongCommandLinesExitTwo) {
    // Each line leaves an option without its value, either at the end of the line or with nothing
    // after the equals sign. The test makes no a.pcb; an unreadable input exits with 1, so 2 tells
    // the two kinds of failure apart.
    const std::vector<std::vector<std::string>> lines = {
        {"a.pcb", "--ans"}, {"a.pcb", "--html"}, {"a.pcb", "--ans="}, {"a.pcb", "--html="}, {"a.pcb", "--title"}};
    for (const auto& args : lines) {
        testkit::RunResult result = view(args);
        EXPECT_EQ(result.exitCode, 2) << testing::PrintToString(args);
        EXPECT_NE(result.err.find("Try 'tallyrow-view --help'"), std::string::npos);
    }
}

TEST(ViewExport, FailuresLeaveThePreviousFileAndNoOther) {
    testkit::TempDir dir;
    fs::path good = dir.write("good.pcb", "@X1FHello\r\n");
    fs::path old = dir.write("out.file", "previous export");
    fs::path aFile = dir.write("plain", "a file");
    fs::create_directories(dir.path() / "locked");
    // Read and execute stay, so entries() can still list the directory while an ordinary user can
    // create nothing in it.
    fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Row {
        const char* name;
        std::string input;
        std::string output;
        std::string message;  // after "tallyrow-view: "
    };
    // The first two rows fail on the input and name the existing export as output, which must
    // survive. The others have a good input and fail on the output path, each with the system's
    // own error text.
    std::vector<Row> rows = {
        {"missing input", (dir.path() / "none.pcb").string(), old.string(),
         "cannot read " + (dir.path() / "none.pcb").string() + ": No such file or directory"},
        {"directory as input", dir.str(), old.string(), "cannot read " + dir.str() + ": Is a directory"},
        {"missing directory", good.string(), (dir.path() / "no" / "out").string(),
         "cannot write " + (dir.path() / "no" / "out").string() + ": No such file or directory"},
        {"directory as target", good.string(), dir.str(), "cannot write " + dir.str() + ": Is a directory"},
        {"a file as directory", good.string(), (aFile / "out").string(),
         "cannot write " + (aFile / "out").string() + ": Not a directory"},
    };
    // On Linux every write to /dev/full fails for lack of space, which exercises a failure after
    // the target has been opened. The row is left out where the device does not exist.
    if (fs::exists("/dev/full")) {
        rows.push_back({"device that takes nothing", good.string(), "/dev/full",
                        "cannot write /dev/full: No space left on device"});
    }
    // Root writes into any directory; the unwritable one shows only to others.
    if (geteuid() != 0) {
        rows.push_back({"directory without write permission", good.string(), (dir.path() / "locked/out").string(),
                        "cannot write " + (dir.path() / "locked/out").string() + ": Permission denied"});
    }
    // Taken once the setup is complete. A temporary or half-written file left by any run would add
    // a name to the later listings.
    const std::vector<std::string> before = entries(dir.path());
    for (const char* option : {"--ans", "--html"}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(option) + ": " + r.name);
            testkit::RunResult result = view({r.input, option, r.output});
            // A failure to read or write exits with 1; 2 is for command lines that are wrong in
            // themselves.
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "tallyrow-view: " + r.message + "\n");
            EXPECT_EQ(testkit::readFile(old), "previous export");
            EXPECT_EQ(entries(dir.path()), before);
            EXPECT_TRUE(entries(dir.path() / "locked").empty());
        }
    }
    fs::permissions(dir.path() / "locked", fs::perms::owner_all);
}

TEST(ViewExport, ReplacesAFileAndFollowsASymbolicLink) {
    testkit::TempDir dir;
    fs::path file = dir.write("talrow.pcb", "@X1FHello\r\n");
    fs::create_directories(dir.path() / "www");
    // The link's target lies in another directory, so a program that replaced the link itself
    // would leave the old page here unchanged.
    fs::path real = dir.write("www/index.html", "old page");
    fs::create_symlink(real, dir.path() / "link.html");
    fs::path ans = dir.write("chart.ans", "old art");
    ASSERT_EQ(view({file.string(), "--html", (dir.path() / "link.html").string(), "--ans", ans.string()}).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.html"));
    EXPECT_EQ(testkit::readFile(real).rfind("<!DOCTYPE html>", 0), 0u);
    // rfind with position 0 matches only at the start, so the old content must be gone from there.
    // The file writes bright white as bold plus 37, where the terminal output uses 97.
    EXPECT_EQ(testkit::readFile(ans).rfind("\x1b[0;1;37;44mHello", 0), 0u);
    // Looks beside the link's target for leftovers of the replacement; only the page itself may be
    // there.
    EXPECT_EQ(entries(dir.path() / "www"), std::vector<std::string>{"index.html"});
}

}  // namespace
