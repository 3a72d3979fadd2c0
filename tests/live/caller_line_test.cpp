// The bytes of the caller's line: telnet in and out, the code page, colour
// from the emulation alone, CR LF line ends.
#include <gtest/gtest.h>

#include <string>

#include "live/caller_line.h"

namespace {

using namespace std::string_literals;

TEST(CallerLine, TelnetInputKeepsTheCallersKeysOnly) {
    struct Case {
        const char* what;
        std::string in, keys;
    } cases[] = {
        {"plain keys", "1q", "1q"},
        {"option negotiations", "\xff\xfb\x01" "a\xff\xfd\x03" "b\xff\xfe\x22\xff\xfc\x18", "ab"},
        {"a window-size subnegotiation", "x\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0y"s, "xy"},
        {"IAC IAC inside a subnegotiation", "\xff\xfa\x18\x00\xff\xff\xff\xf0z"s, "z"},
        {"a doubled FFh is one data byte", "a\xff\xff" "b", "a\xff" "b"},
        {"two-byte commands", "\xff\xf1q\xff\xf6", "q"},
        {"Enter as CR LF", "\r\n", "\r"},
        {"Enter as CR NUL", "\r"s + '\0' + "q", "\rq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live::TelnetInput in;
        EXPECT_EQ(in.feed(c.in), c.keys);
    }
    // A sequence split across reads is still taken out.
    live::TelnetInput split;
    std::string keys = split.feed("a\xff");
    keys += split.feed("\xfb");
    keys += split.feed("\x01" "b\xff\xfa\x1f\x00"s);
    keys += split.feed("\x50\xff");
    keys += split.feed("\xf0" "c\r");
    keys += split.feed("\nd");
    EXPECT_EQ(keys, "abc\rd");
}

TEST(CallerLine, TelnetOutputDoublesEveryFFh) {
    EXPECT_EQ(live::telnetEscaped("a\xff" "b\xff\xff"), "a\xff\xff" "b\xff\xff\xff\xff");
    EXPECT_EQ(live::telnetEscaped("\xfe\xfd"), "\xfe\xfd");
}

TEST(CallerLine, AScreenIsWrittenForTheCallersEmulationAndCodePage) {
    live::Screen screen;
    screen.clear = true;
    screen.lines = {"@X0EFirst\xb3@X07", "\xdb\xff second"};
    screen.prompt = "@X0BMore?@X07 ";

    live::LineStyle ascii{false, false, false};
    const std::string plain = live::screenBytes(screen, ascii);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
    EXPECT_EQ(plain, "\r\nFirst\xb3\r\n\xdb\xff second\r\nMore? ");

    live::LineStyle ansi{true, false, false};
    const std::string coloured = live::screenBytes(screen, ansi);
    EXPECT_TRUE(coloured.starts_with("\x1b[0m\x1b[2J\x1b[H")) << coloured;
    // @X0E: yellow on black, from the emulation alone.
    EXPECT_NE(coloured.find("\x1b[0;1;33;40mFirst\xb3"), std::string::npos) << coloured;

    live::LineStyle utf8{false, true, false};
    EXPECT_EQ(live::screenBytes(screen, utf8), "\r\nFirst│\r\n█\u00a0 second\r\nMore? ");

    // Every line end is CR LF and no bare LF is written.
    for (const std::string& bytes : {plain, coloured}) {
        for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
            ASSERT_GT(at, 0u);
            EXPECT_EQ(bytes[at - 1], '\r');
        }
    }
    // A caller's text holding ESC reaches a plain caller with a blank for it.
    live::Screen hostile;
    hostile.lines = {"name\x1b[31m"};
    EXPECT_EQ(live::screenBytes(hostile, ascii), "name [31m\r\n");
    EXPECT_EQ(live::closingBytes(ansi), "\x1b[0m\r\n");
    EXPECT_EQ(live::closingBytes(ascii), "\r\n");
}

}  // namespace
