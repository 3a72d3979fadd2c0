// The SGR sequence of every kind of PC attribute, as literal bytes.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "process/ansi.h"

namespace {

TEST(Sgr, PcAttributesAsAnsiSequences) {
    struct Row {
        std::uint8_t attribute;
        bool blinkMode;
        const char* expected;
    } rows[] = {
        {0x07, true, "\x1b[0;37;40m"},      // grey on black
        {0x00, true, "\x1b[0;30;40m"},      // black on black
        {0x1E, true, "\x1b[0;93;44m"},      // yellow (bright brown) on blue
        {0x21, true, "\x1b[0;34;42m"},      // blue on green
        {0x36, true, "\x1b[0;33;46m"},      // brown on cyan
        {0x4C, true, "\x1b[0;91;41m"},      // bright red on red
        {0x5D, true, "\x1b[0;95;45m"},      // bright magenta on magenta
        {0x6B, true, "\x1b[0;96;43m"},      // bright cyan on brown
        {0x78, true, "\x1b[0;90;47m"},      // dark grey on grey
        {0x8F, true, "\x1b[0;97;40;5m"},    // bit 7 blinks ...
        {0x8F, false, "\x1b[0;97;100m"},    // ... or brightens the background
        {0xF0, true, "\x1b[0;30;47;5m"},
        {0xF0, false, "\x1b[0;30;107m"},
        {0xC2, false, "\x1b[0;32;101m"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << int(r.attribute) << (r.blinkMode ? " blink" : " bright"));
        EXPECT_EQ(process::ansi::sgr(r.attribute, r.blinkMode), r.expected);
    }
}

TEST(AppendCells, SequencesOnlyWhereTheAttributeChangesAndNoneWithoutColours) {
    const std::array<process::ansi::TextCell, 3> cells{{{'A', 0x1F}, {'B', 0x1F}, {'C', 0x07}}};
    std::string out;
    int current = -1;
    process::ansi::appendCells(out, cells, true, current);
    EXPECT_EQ(out, "\x1b[0;97;44mAB\x1b[0;37;40mC");
    EXPECT_EQ(current, 0x07);

    std::string plain;
    int untouched = -1;
    process::ansi::appendCells(plain, cells, true, untouched, false);
    EXPECT_EQ(plain, "ABC");
    EXPECT_EQ(untouched, -1);
}

}  // namespace
