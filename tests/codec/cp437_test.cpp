// The PC character set as the console and the exports show it: the upper half
// as the host's own CP437 converter has it, the control range and 7Fh as the
// PC's glyphs, ASCII as itself.
#include <gtest/gtest.h>

#include <string>

#include "codec/cp437.h"
#include "support/subprocess.h"

namespace {

std::string bytesFrom(int first, int last) {
    std::string bytes;
    for (int b = first; b <= last; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

// The UTF-8 of each byte on its own, so a failure names the byte.
std::vector<std::string> eachGlyph(const std::string& bytes, bool controlGlyphs) {
    std::vector<std::string> glyphs;
    for (char b : bytes) glyphs.push_back(codec::cp437ToUtf8(std::string(1, b), controlGlyphs));
    return glyphs;
}

TEST(Cp437, UpperHalfAsTheHostConverterHasIt) {
    const std::string upper = bytesFrom(0x80, 0xFF);
    testkit::RunOptions options;
    options.input = upper;
    const testkit::RunResult iconv = testkit::run("/usr/bin/iconv", {"-f", "CP437", "-t", "UTF-8"}, options);
    ASSERT_EQ(iconv.exitCode, 0) << iconv.err;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < iconv.out.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(iconv.out[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        expected.push_back(iconv.out.substr(i, length));
        i += length;
    }
    ASSERT_EQ(expected.size(), 128u);
    const std::vector<std::string> ours = eachGlyph(upper, true);
    for (std::size_t i = 0; i < 128; ++i) EXPECT_EQ(ours[i], expected[i]) << "byte " << std::hex << 0x80 + i;
    EXPECT_EQ(codec::cp437ToUtf8(upper, false), iconv.out) << "the same on the plain stream side";
}

TEST(Cp437, ControlRangeAndDeleteAsThePcShowsThem) {
    const std::vector<std::string> glyphs = {
        " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
        "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    };
    EXPECT_EQ(eachGlyph(bytesFrom(0x00, 0x1F), true), glyphs);
    EXPECT_EQ(codec::cp437ToUtf8("\x7F", true), "⌂");
    EXPECT_EQ(codec::cp437ToUtf8("\x7F", false), "⌂");
    EXPECT_EQ(codec::cp437ToUtf8(bytesFrom(0x20, 0x7E), true), bytesFrom(0x20, 0x7E));
    // The plain stream keeps CR, LF, TAB, BEL, BS and ESC; every other control
    // byte is its glyph there too.
    std::vector<std::string> stream = glyphs;
    for (int b : {0x07, 0x08, 0x09, 0x0A, 0x0D, 0x1B}) stream[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
    EXPECT_EQ(eachGlyph(bytesFrom(0x00, 0x1F), false), stream);
}

}  // namespace
