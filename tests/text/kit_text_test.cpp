#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "text/kit_text.h"
#include "process/runtime.h"

namespace {

using text::KitText;

TEST(KitText, WithoutTrailingBackslashRemovesOneBackslash) {
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"C:\\TOLVEN\\", "C:\\TOLVEN"},
        {"C:\\TOLVEN\\\\", "C:\\TOLVEN\\"},
        {"C:\\TOLVEN", "C:\\TOLVEN"},
        {"\\", ""},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(text::withoutTrailingBackslash(r.in).view(), r.out) << r.in;
}

TEST(KitText, UpperCaseTouchesOnlyAsciiLetters) {
    EXPECT_EQ(text::upperCase("quick Quick-z 09").view(), "QUICK QUICK-Z 09");
    // CP437 letters above 127 stay as they are: a-umlaut, e-acute, n-tilde.
    EXPECT_EQ(text::upperCase("\x84\x82\xA4x").view(), "\x84\x82\xA4X");
    EXPECT_EQ(text::upperCase(std::string(300, 'a')).view(), std::string(255, 'A'));
}

TEST(KitText, FitTextCutsOrPadsToWidth) {
    struct Row { const char* in; int width; bool pad; const char* out; };
    const Row rows[] = {
        {"ABCDEFGH", 3, true, "ABC"},
        {"ABCDEFGH", 3, false, "ABC"},
        {"ABCDEFGH", 10, true, "ABCDEFGH  "},
        {"ABCDEFGH", 10, false, "ABCDEFGH"},
        {"ABCDEFGH", 8, true, "ABCDEFGH"},
        {"ABC", 0, true, ""},
        {"ABC", -4, true, ""},
        {"", 2, true, "  "},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(text::fitText(r.in, static_cast<std::int16_t>(r.width), r.pad).view(), r.out)
            << r.in << " width " << r.width << " pad " << r.pad;
    }
    // A kit text never passes 255 characters, however wide the field.
    EXPECT_EQ(text::fitText("x", 1000, true).size(), 255u);
}

TEST(KitText, TextToNumber) {
    struct Row { const char* in; int out; };
    const Row rows[] = {
        {"12", 12},
        {" 12", 12},
        {"   7", 7},
        {"-5", -5},
        {"+7", 7},
        {"$2E8", 744},
        {"$2e8", 744},
        {"$0D", 13},
        {"-$10", -16},
        {" +$ff", 255},
        {"65537", 1},           // low 16 bits
        {"65536", 0},
        {"32768", -32768},
        {"-32769", 32767},
        {"$FFFF", -1},
        {"$FFFFFFFF", -1},      // 32 bits exactly
        {"$100000000", 0},      // more than 32 bits
        {"$000000000001", 1},   // leading zeros add no bits
        {"2147483647", -1},
        {"2147483648", 0},      // does not fit a signed 32-bit number
        {"99999999999999999999999", 0},
        {"-2147483647", 1},
        {"2E8", 0},
        {"12a", 0},
        {"1x", 0},
        {"abc", 0},
        {"12 ", 0},             // trailing blank is another character
        {"1 2", 0},
        {"", 0},
        {"   ", 0},
        {"$", 0},
        {"-", 0},
        {"+$", 0},
        {"--5", 0},
        {"$-5", 0},
        {"\t5", 0},
    };
    for (const Row& r : rows) EXPECT_EQ(text::textToNumber(r.in), r.out) << '"' << r.in << '"';
}

TEST(KitText, NumbersToTextRightAligned) {
    EXPECT_EQ(text::numberToText(5, 3).view(), "  5");
    EXPECT_EQ(text::numberToText(1234, 3).view(), "1234");
    EXPECT_EQ(text::numberToText(3, 0).view(), "3");
    EXPECT_EQ(text::numberToText(-42, 5).view(), "  -42");
    EXPECT_EQ(text::numberToText(-32768, 0).view(), "-32768");
    EXPECT_EQ(text::numberToText(7, -3).view(), "7");
    EXPECT_EQ(text::longToText(2147483647, 12).view(), "  2147483647");
    EXPECT_EQ(text::longToText(std::numeric_limits<std::int32_t>::min(), 0).view(), "-2147483648");
    EXPECT_EQ(text::longToText(0, 2).view(), " 0");
    // Wider than a kit text: filled to 255 characters, the digits kept whole.
    KitText wide = text::longToText(123, 400);
    EXPECT_EQ(wide.size(), 255u);
    EXPECT_EQ(wide.view().substr(252), "123");
}

TEST(KitText, TwoDigits) {
    EXPECT_EQ(text::twoDigits(0).view(), "00");
    EXPECT_EQ(text::twoDigits(7).view(), "07");
    EXPECT_EQ(text::twoDigits(12).view(), "12");
    EXPECT_EQ(text::twoDigits(123).view(), "123");
}

TEST(KitText, RealToTextRoundsHalvesAwayFromZero) {
    struct Row { double in; int width; const char* out; };
    const Row rows[] = {
        {2.5, 0, "3"},
        {1234.4, 0, "1234"},
        {-2.5, 0, "-3"},
        {3.5, 0, "4"},
        {0.49999999999999994, 0, "0"},
        {-0.4, 0, "0"},
        {0.0, 3, "  0"},
        {1234567890123.0, 0, "1234567890123"},
        {4294967296.5, 0, "4294967297"},
        {-7.6, 5, "   -8"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(text::realToText(r.in, static_cast<std::int16_t>(r.width)).view(), r.out) << r.in;
    }
    // Values from a hostile file still give a bounded text.
    EXPECT_EQ(text::realToText(1e300, 0).size(), 255u);
    EXPECT_EQ(text::realToText(1e300, 0).view().substr(0, 2), "10");
    EXPECT_EQ(text::realToText(std::nan(""), 0).view(), "NAN");
    EXPECT_EQ(text::realToText(-std::numeric_limits<double>::infinity(), 0).view(), "-INF");
}

TEST(KitText, TimeOfDayTextShowsTheClock) {
    // Read the clock around the call; when the second did not change between
    // the reads, the text must show exactly that time.
    for (int attempt = 0; attempt < 5; ++attempt) {
        process::TimeOfDay before = process::timeOfDay();
        std::string text = text::timeOfDayText().str();
        process::TimeOfDay after = process::timeOfDay();
        if (before.hours != after.hours || before.minutes != after.minutes || before.seconds != after.seconds)
            continue;
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02u:%02u:%02u", before.hours, before.minutes, before.seconds);
        EXPECT_EQ(text, expected);
        return;
    }
    FAIL() << "the clock never held still for one call";
}

}  // namespace
