// The web page checked by a browser nobody here wrote: headless Chromium
// draws it, every character cell shows the chart's background colour, and the
// page's text is the viewer's plain-text view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "rendered_image.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "viewer/display_file.h"
#include "viewer/html_export.h"
#include "viewer/screen_output.h"

namespace {

namespace fs = std::filesystem;

// Debian's chromium-headless-shell, or "" when it is not installed.
std::string browser() {
    testkit::RunResult found = testkit::run("/bin/sh", {"-c", "command -v chromium-headless-shell"});
    std::string path = found.out.substr(0, found.out.find('\n'));
    return found.exitCode == 0 ? path : std::string();
}

// One browser run on a page in `dir`, with a profile and home of its own there.
testkit::RunResult runBrowser(const std::string& program, const fs::path& dir, std::vector<std::string> args) {
    fs::path profile = dir / "profile";
    fs::create_directories(profile);
    std::vector<std::string> all = {"--headless", "--disable-gpu", "--no-first-run",
                                    "--disable-background-networking", "--disable-component-update",
                                    "--disable-sync", "--user-data-dir=" + profile.string()};
    // Chromium's sandbox refuses to run as root; an ordinary user keeps it.
    if (geteuid() == 0) all.push_back("--no-sandbox");
    all.insert(all.end(), args.begin(), args.end());
    testkit::RunOptions options;
    options.env = {{"HOME", dir.string()}, {"XDG_CONFIG_HOME", (dir / "config").string()},
                   {"XDG_CACHE_HOME", (dir / "cache").string()}, {"TMPDIR", dir.string()}};
    options.timeoutSeconds = 120;
    return testkit::run(program, all, options);
}

// The text of the body in the browser's serialised DOM: tags dropped and
// character references decoded. (The serialiser writes the text of the <pre>
// as it stands in the document, so a first empty row shows as the line end
// right after the tag.)
std::string bodyText(const std::string& dom) {
    std::size_t begin = dom.find("<body>");
    std::size_t end = dom.rfind("</body>");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return "(no body)";
    std::string inner = dom.substr(begin + 6, end - begin - 6);
    std::string text;
    for (std::size_t i = 0; i < inner.size();) {
        if (inner[i] == '<') {
            std::size_t close = inner.find('>', i);
            i = close == std::string::npos ? inner.size() : close + 1;
        } else if (inner[i] == '&') {
            std::size_t semicolon = inner.find(';', i);
            std::string name = inner.substr(i + 1, semicolon - i - 1);
            if (name == "amp") text += '&';
            else if (name == "lt") text += '<';
            else if (name == "gt") text += '>';
            else if (name == "quot") text += '"';
            else if (name == "nbsp") text += "\u00A0";
            else text += "(&" + name + ";)";
            i = semicolon + 1;
        } else {
            text += inner[i++];
        }
    }
    return text;
}

struct Box {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// The chart's screen: every pixel that is not the page's background.
Box screenBox(const viewertest::Image& image, viewertest::Rgb page) {
    Box box{image.width, image.height, 0, 0};
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (image.at(x, y) == page) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

bool near(viewertest::Rgb a, viewertest::Rgb b) {
    auto close = [](int x, int y) { return std::abs(x - y) <= 2; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

bool blank(std::uint8_t character) { return character == ' ' || character == 0x00 || character == 0xFF; }

// Writes the page with the program, lets the browser draw it and read it, and
// checks the background of every blank cell and of every cell past a row's
// end (the black screen), and the page's text.
void checkPage(const std::string& program, const std::string& name, const std::string& displayFile, bool ice) {
    SCOPED_TRACE(name + (ice ? " (--ice)" : ""));
    testkit::TempDir dir;
    fs::path pcb = dir.write("chart.pcb", displayFile);
    fs::path page = dir.path() / "chart.html";
    std::vector<std::string> args = {pcb.string(), "--html", page.string()};
    if (ice) args.push_back("--ice");
    testkit::RunResult made = testkit::run(TALLYROW_VIEW_BINARY, args);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    viewer::DisplayScreen screen = viewer::parseDisplayFile(displayFile);
    const std::string url = "file://" + page.string();

    fs::path shot = dir.path() / "shot.png";
    testkit::RunResult drawn = runBrowser(program, dir.path(),
                                          {"--hide-scrollbars", "--force-device-scale-factor=1",
                                           "--window-size=1000,1000", "--screenshot=" + shot.string(), url});
    ASSERT_TRUE(fs::exists(shot)) << drawn.err;
    viewertest::Image image = viewertest::decodePng(testkit::readFile(shot));
    ASSERT_EQ(image.width, 1000u);
    const viewertest::Rgb pageColour{0x33, 0x33, 0x33};
    Box box = screenBox(image, pageColour);
    ASSERT_LT(box.left, box.right);
    ASSERT_LT(box.bottom + 1, image.height) << "the screen does not fit the window";
    const double cellWidth = (box.right - box.left + 1) / 80.0;
    const double rowHeight = (box.bottom - box.top + 1) / static_cast<double>(screen.rows.size());
    ASSERT_GT(cellWidth, 4.0);
    ASSERT_GT(rowHeight, 8.0);
    int checked = 0;
    for (std::size_t r = 0; r < screen.rows.size(); ++r) {
        for (std::size_t c = 0; c < viewer::screenColumns; ++c) {
            const viewer::ScreenRow& row = screen.rows[r];
            std::uint8_t background = 0;
            if (c < row.size()) {
                if (!blank(row[c].character)) continue;
                background = ice ? row[c].attribute >> 4 : (row[c].attribute >> 4) & 0x07;
            }
            auto x = static_cast<std::uint32_t>(box.left + (c + 0.5) * cellWidth);
            auto y = static_cast<std::uint32_t>(box.top + (r + 0.5) * rowHeight);
            viewertest::Rgb expected = viewertest::rgbOf(viewer::vgaColours[background]);
            viewertest::Rgb seen = image.at(x, y);
            ASSERT_TRUE(near(seen, expected))
                << "row " << r + 1 << ", column " << c + 1 << ": background " << int(background) << " expected, seen "
                << int(seen.r) << "," << int(seen.g) << "," << int(seen.b);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);

    testkit::RunResult dom = runBrowser(program, dir.path(), {"--dump-dom", url});
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    EXPECT_EQ(bodyText(dom.out), viewer::plainText(screen));
}

class BrowserPage : public ::testing::Test {
protected:
    void SetUp() override {
        program = browser();
        if (program.empty()) GTEST_SKIP() << "chromium-headless-shell is not installed";
    }
    std::string program;
};

TEST_F(BrowserPage, SampleChart) {
    testkit::TempDir bbs;
    std::string problem;
    std::string chart = viewerfixture::sampleChart(bbs.path(), problem);
    ASSERT_FALSE(chart.empty()) << problem;
    checkPage(program, "sample chart", chart, false);
}

TEST_F(BrowserPage, EveryAttributeWithAndWithoutIceColours) {
    const char* hex = "0123456789ABCDEF";
    std::string file = "@CLS@";
    for (int a = 0; a < 256; ++a) {
        file += std::string("@X") + hex[a >> 4] + hex[a & 15] + " A\xDB ";
        if (a % 16 == 15) file += "\r\n";
    }
    checkPage(program, "all attributes", file, false);
    checkPage(program, "all attributes", file, true);
}

TEST_F(BrowserPage, MarkupAndControlBytesStayText) {
    // Bytes that HTML reads as markup or references, and the PC glyphs of
    // control bytes, all come out as the text the viewer shows.
    std::string file = "@X1F<script>alert(1)</script> &amp; \"q\" 'a' <!-- x -->\r\n";
    file += std::string("\x01\x07\x08\x09\x0B\x0C\x0E\x1B[2J\x7F\xFF\0end", 17) + "\r\n";
    file += "\r\n@X4E  ]]> </pre> <b>bold</b>\r\n";
    checkPage(program, "markup", file, false);
}

}  // namespace
