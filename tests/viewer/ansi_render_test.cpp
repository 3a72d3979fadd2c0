// The ANSI art export checked by a renderer nobody here wrote: libansilove's
// ANSI renderer draws the exported file exactly as its PCBoard renderer draws
// the display file it came from.
#include <ansilove.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chart_fixture.h"
#include "rendered_image.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "viewer/ansi_export.h"
#include "viewer/display_file.h"

namespace {

namespace fs = std::filesystem;

enum class Renderer { pcboard, ansi };

// The picture libansilove draws of a file, with default options but for iCE
// colours, which the ANSI renderer needs to draw SGR 5 as the bright
// backgrounds the PCBoard renderer always draws.
viewertest::Image render(const fs::path& file, Renderer renderer) {
    ansilove_ctx ctx{};
    ansilove_options options{};
    if (ansilove_init(&ctx, &options) != 0) return {};
    options.icecolors = renderer == Renderer::ansi;
    std::string path = file.string();
    viewertest::Image image;
    if (ansilove_loadfile(&ctx, path.data()) == 0 &&
        (renderer == Renderer::ansi ? ansilove_ansi(&ctx, &options) : ansilove_pcboard(&ctx, &options)) == 0) {
        image = viewertest::decodePng(
            std::string_view(reinterpret_cast<const char*>(ctx.png.buffer), static_cast<std::size_t>(ctx.png.length)));
    }
    ansilove_clean(&ctx);
    return image;
}

// Renders the display file with the PCBoard renderer and its export (made by
// the program) with the ANSI renderer, and compares them pixel by pixel;
// `drawnAs`, when given, is the display file the export must draw as (the
// bytes the export writes as blanks, written as blanks).
void expectSamePicture(const std::string& name, const std::string& displayFile, const std::string& drawnAs = {}) {
    SCOPED_TRACE(name);
    testkit::TempDir dir;
    fs::path source = dir.write("source.pcb", displayFile);
    fs::path pcb = drawnAs.empty() ? source : dir.write("chart.pcb", drawnAs);
    fs::path ans = dir.path() / "chart.ans";
    testkit::RunResult result = testkit::run(TALLYROW_VIEW_BINARY, {source.string(), "--ans", ans.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    viewertest::Image expected = render(pcb, Renderer::pcboard);
    viewertest::Image actual = render(ans, Renderer::ansi);
    ASSERT_GT(expected.width, 0u);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        for (std::uint32_t x = 0; x < expected.width; ++x) {
            if (!(actual.at(x, y) == expected.at(x, y))) {
                FAIL() << "first differing pixel at x " << x << ", y " << y << " (column " << x / 8 << ", row "
                       << y / 16 << ")";
            }
        }
    }
}

TEST(AnsiArtRendered, ChartsDrawAsTheirDisplayFiles) {
    expectSamePicture("two-row chart", viewerfixture::twoRowChart().build());
    expectSamePicture("white on blue", viewerfixture::twoRowChart().allCodes("@X1F").build());
    expectSamePicture("bright backgrounds", viewerfixture::twoRowChart().code(1, "@XCE").code(5, "@XF0").build());
    expectSamePicture("no codes at all", viewerfixture::twoRowChart().allCodes("").build());
}

TEST(AnsiArtRendered, SampleChartDrawsAsItsDisplayFile) {
    testkit::TempDir bbs;
    std::string problem;
    std::string chart = viewerfixture::sampleChart(bbs.path(), problem);
    ASSERT_FALSE(chart.empty()) << problem;
    expectSamePicture("sample chart", chart);
}

TEST(AnsiArtRendered, EveryAttributeDrawsAsInTheDisplayFile) {
    // All 256 attributes, each on a blank, a letter and a full block, so both
    // the background and the text colour of every one are drawn.
    const char* hex = "0123456789ABCDEF";
    std::string file = "@CLS@";
    for (int a = 0; a < 256; ++a) {
        file += std::string("@X") + hex[a >> 4] + hex[a & 15] + " A\xDB";
        if (a % 16 == 15) file += "\r\n";
    }
    expectSamePicture("all attributes", file);
}

TEST(AnsiArtRendered, LayoutCasesDrawAsInTheDisplayFile) {
    const std::string x80(80, 'X');
    const std::vector<std::pair<const char*, std::string>> files = {
        {"LF line ends", "@X1FA\nB\nC"},
        {"80 columns then a line end", "@X2E" + x80 + "\r\nY\r\n"},
        {"81 columns", "@X4F" + x80 + "Z\r\nY"},
        {"80 columns last", "@X4F" + x80},
        {"empty rows between", "A\r\n\r\n\r\n@X70B\r\n"},
        {"text after the end-of-file mark", "@X1FA\r\n\x1A@X2EB\r\n"},
    };
    for (const auto& [name, bytes] : files) expectSamePicture(name, bytes);
    // ENQ and DC1 (which terminals act on) and SOH, ETX and DLE (which boards
    // act on) are written as blanks, the other glyphs as they are.
    expectSamePicture("glyphs of the PC character set",
                      "\x01\x02\x03\x04\x05\x06\x10\x11\x1E\x1F\x7E\x80\xB0\xDD\xFE\xFF\r\n",
                      " \x02 \x04 \x06  \x1E\x1F\x7E\x80\xB0\xDD\xFE\xFF\r\n");
}

}  // namespace
