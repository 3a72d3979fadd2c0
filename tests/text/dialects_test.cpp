// The display writer's forms of one small display: the codes each target
// uses for a colour, a line end and a clear, the text's stand-ins, UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "text/dialects.h"

namespace {

using text::Charset;
using text::Codes;

const std::string esc = "\x1b";

std::string written(std::string_view pcboard, Codes codes, Charset charset = Charset::cp437) {
    return text::writeDisplay(text::readPcboardText(pcboard), text::WriteOptions{codes, charset, {}});
}

// The data before the ANSI target's 1Ah and SAUCE record.
std::string ansiData(std::string_view pcboard, Charset charset = Charset::cp437) {
    std::string out = written(pcboard, Codes::ansi, charset);
    EXPECT_GE(out.size(), 129u);
    EXPECT_EQ(out[out.size() - 129], '\x1A');
    EXPECT_EQ(out.substr(out.size() - 128, 7), "SAUCE00");
    return out.substr(0, out.size() - 129);
}

TEST(Dialects, EachTargetsCodesForOneDisplay) {
    const std::string display = "@CLS@@X1FTop\r\n@X8EA@X07b\nc";
    struct Row {
        Codes codes;
        std::string expected;
    };
    const std::vector<Row> rows{
        {Codes::pcboard, "@CLS@@X1FTop\r\n@X8EA@X07b\r\nc"},
        {Codes::pipe, esc + "[2J" + esc + "[H|15|17Top|07|16\r\n|14|24A|07|16b\r\nc"},
        {Codes::ctrlA, "\x01L\x01N\x01W\x01H\x01" "4Top\x01N\x01W\r\n\x01N\x01Y\x01H\x01IA\x01N\x01Wb\r\nc"},
        {Codes::plain, "Top\r\nAb\r\nc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(text::codesName(row.codes)));
        EXPECT_EQ(written(display, row.codes), row.expected);
    }
    EXPECT_EQ(ansiData(display), esc + "[2J" + esc + "[H" + esc + "[0;1;37;44mTop" + esc + "[0m\r\n" + esc +
                                     "[0;1;5;33;40mA" + esc + "[0;37;40mb" + esc + "[0m\r\n" + esc + "[0;37;40mc" +
                                     esc + "[0m");
}

TEST(Dialects, SauceCountsTheRowsShownAfterTheLastClear) {
    const std::string x80(80, 'x');
    struct Row {
        std::string display;
        int rows;
    };
    for (const Row& row : std::vector<Row>{{"a\r\nb", 2}, {"a\r\nb\r\n", 2}, {x80 + "\r\n", 2}, {x80, 1},
                                           {"a\r\n@CLS@b", 1}, {"", 0}}) {
        const std::string out = written(row.display, Codes::ansi);
        const std::string sauce = out.substr(out.size() - 128);
        EXPECT_EQ(static_cast<unsigned char>(sauce[98]) | static_cast<unsigned char>(sauce[99]) << 8, row.rows)
            << row.display;
        EXPECT_EQ(static_cast<unsigned char>(sauce[96]), 80);
    }
}

TEST(Dialects, Utf8WritesEachCharacterAsItsUnicodeGlyph) {
    // The codes stay ASCII; CP437 characters, the stand-ins among them,
    // become their UTF-8 forms.
    EXPECT_EQ(written("@X07\xDB\xB0 a@b|c", Codes::pipe, Charset::utf8),
              "|07|16\u2588\u2591 a\u00aab\u2502c");
    EXPECT_EQ(written("\x82t\xE9", Codes::ctrlA, Charset::utf8), "\x01N\x01W\u00e9t\u0398");
    EXPECT_EQ(ansiData("\xC9\xCD\xBB", Charset::utf8), esc + "[0;37;40m\u2554\u2550\u2557" + esc + "[0m");
    EXPECT_EQ(text::fileEnding(Codes::ansi, Charset::utf8), ".utf8ans");
    EXPECT_EQ(text::fileEnding(Codes::ctrlA, Charset::utf8), ".utf8");
}

TEST(Dialects, NamesOfTheTargetsAndCharsets) {
    for (Codes codes : {Codes::pcboard, Codes::ansi, Codes::pipe, Codes::ctrlA, Codes::plain})
        EXPECT_EQ(text::codesNamed(text::codesName(codes)), codes);
    EXPECT_FALSE(text::codesNamed("ctrla"));
    EXPECT_EQ(text::codesNameList(), "pcboard, ansi, pipe, ctrl-a or plain");
    EXPECT_EQ(text::charsetNamed("utf-8"), Charset::utf8);
    EXPECT_EQ(text::charsetNamed("cp437"), Charset::cp437);
    EXPECT_FALSE(text::charsetNamed("utf8"));
}

}  // namespace
