// The ANSI art bytes made from a shown screen.
#include <gtest/gtest.h>

#include <string>

#include "viewer/ansi_export.h"
#include "viewer/display_file.h"

namespace {

const std::string esc = "\x1b";

std::string art(const std::string& file, viewer::AnsiArtInfo info = {}) {
    return viewer::ansiArt(viewer::parseDisplayFile(file), info);
}

// The data before the end-of-file mark and the SAUCE record.
std::string artData(const std::string& file) {
    std::string out = art(file);
    return out.substr(0, out.size() - 129);
}

TEST(AnsiArt, RowsColoursAndLineEnds) {
    EXPECT_EQ(artData("@CLS@@X1FAB@X1FC\r\n\r\n@X9ED\r\nE"),
              esc + "[2J" + esc + "[H" + esc + "[0;1;37;44mABC" + esc + "[0m\r\n" + "\r\n" + esc +
                  "[0;1;5;33;44mD" + esc + "[0m\r\n" + esc + "[0;1;5;33;44mE" + esc + "[0m\r\n");
    // A file that never clears the screen leaves the caller's screen alone;
    // the start attribute 07h is written like any other.
    EXPECT_EQ(artData("A"), esc + "[0;37;40mA" + esc + "[0m\r\n");
    EXPECT_EQ(artData(""), "");
}

TEST(AnsiArt, SgrOfAttributes) {
    struct Row {
        std::uint8_t attribute;
        const char* sgr;
    } rows[] = {
        {0x07, "[0;37;40m"},     {0x00, "[0;30;40m"},   {0x08, "[0;1;30;40m"},   {0x01, "[0;34;40m"},
        {0x14, "[0;31;44m"},     {0x36, "[0;33;46m"},   {0x62, "[0;32;43m"},     {0x5D, "[0;1;35;45m"},
        {0x80, "[0;5;30;40m"},   {0xAE, "[0;1;5;33;42m"}, {0xFF, "[0;1;5;37;47m"}, {0x70, "[0;30;47m"},
    };
    for (const Row& r : rows) EXPECT_EQ(viewer::ansiArtSgr(r.attribute), esc + r.sgr) << int(r.attribute);
}

TEST(AnsiArt, FullRowWrapsWithoutALineEnd) {
    const std::string x80(80, 'X');
    EXPECT_EQ(artData("@X1F" + x80 + "Y"), esc + "[0;1;37;44m" + x80 + "Y" + esc + "[0m\r\n");
    // 80 columns and a line end leave an empty row, which gets its own.
    EXPECT_EQ(artData(x80 + "\r\nY"), esc + "[0;37;40m" + x80 + esc + "[0m\r\n" + esc + "[0;37;40mY" + esc + "[0m\r\n");
    EXPECT_EQ(artData(x80), esc + "[0;37;40m" + x80 + esc + "[0m");
}

// Each byte on its own: exactly NUL, ENQ, BEL-SI, DC1, DC3, CAN, ESC and DEL
// (which terminals act on), SOH, ETX and DLE (which Synchronet and WWIV act
// on in every file they print), "%" and "^" before a letter become blanks,
// "|" the box line B3h (CR, LF and 1Ah end a row or the file before they
// reach the screen); every other byte stays as it is. Then many in one row,
// an escape sequence among them: each is a blank in its own place.
TEST(AnsiArt, ExactlyTheBytesTerminalsAndBoardsActOnBecomeStandIns) {
    const std::string blanks("\x00\x01\x03\x05\x07\x08\x09\x0B\x0C\x0E\x0F\x10\x11\x13\x18\x1B\x7F%^", 19);
    for (int b = 0; b < 0x100; ++b) {
        if (b == '\r' || b == '\n' || b == 0x1A || b == '@') continue;
        const char byte = static_cast<char>(b);
        const char shown = byte == '|' ? '\xB3' : blanks.find(byte) != std::string::npos ? ' ' : byte;
        EXPECT_EQ(artData(std::string("A") + byte + "Z"), esc + "[0;37;40mA" + shown + "Z" + esc + "[0m\r\n") << b;
    }
    const std::string file("\x00\x01\x06\x07\x08\x09\x0B\x0C\x0E\x0F\x10\x18\x19\x1B[2J\x1C\x7F\x80\xFF", 21);
    const std::string expected("  \x06         \x19 [2J\x1C \x80\xFF", 21);
    EXPECT_EQ(artData(file), esc + "[0;37;40m" + expected + esc + "[0m\r\n");
}

TEST(AnsiArt, EndsWithTheMarkAndASauceRecord) {
    viewer::AnsiArtInfo info{"Top uploaders", "Sysop", "Back Room", 2026, 12, 23, false};
    std::string file = "@CLS@\r\n@X13Title\r\n\r\nrow\r\n";
    std::string out = art(file, info);
    ASSERT_GE(out.size(), 129u);
    std::string sauce = out.substr(out.size() - 128);
    std::size_t dataSize = out.size() - 129;
    EXPECT_EQ(out[dataSize], '\x1A');
    EXPECT_EQ(out.find('\x1A'), dataSize);
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    EXPECT_EQ(sauce.substr(7, 35), "Top uploaders" + std::string(22, ' '));
    EXPECT_EQ(sauce.substr(42, 20), "Sysop" + std::string(15, ' '));
    EXPECT_EQ(sauce.substr(62, 20), "Back Room" + std::string(11, ' '));
    EXPECT_EQ(sauce.substr(82, 8), "20261223");
    auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(sauce[at]) | static_cast<unsigned char>(sauce[at + 1]) << 8; };
    EXPECT_EQ(u16(90) | u16(92) << 16, static_cast<int>(dataSize));
    EXPECT_EQ(sauce[94], 1);
    EXPECT_EQ(sauce[95], 1);
    EXPECT_EQ(u16(96), 80);
    EXPECT_EQ(u16(98), 4);  // the rows after the clear
    EXPECT_EQ(sauce[104], 0);
    EXPECT_EQ(sauce[105], 0);
    EXPECT_EQ(sauce.substr(106, 8), std::string("IBM VGA\0", 8));

    info.iceColours = true;
    EXPECT_EQ(art(file, info)[out.size() - 128 + 105], 1);
}

TEST(AnsiArt, SauceTextsInCodePage437) {
    EXPECT_EQ(viewer::sauceText("Top uploaders"), "Top uploaders");
    EXPECT_EQ(viewer::sauceText("Caf\u00e9 \u258c\u2591 \u00ba"), "Caf\x82 \xDD\xB0 \xA7");
    EXPECT_EQ(viewer::sauceText("\u20ac\x01\x7F"), "???");    // no CP437 glyph; controls
    EXPECT_EQ(viewer::sauceText("a\xFF" "b\xC3"), "a?b?");    // malformed UTF-8
}

}  // namespace
