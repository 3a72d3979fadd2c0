// The chart's number and column helpers.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart_text.h"

namespace {

TEST(ChartText, GroupThousands) {
    struct Case {
        std::string text;
        std::size_t capacity;
        std::string grouped;
    } cases[] = {
        {"7", 14, "7"},
        {"123", 14, "123"},
        {"1234", 14, "1.234"},
        {"12345", 14, "12.345"},
        {"1234567", 14, "1.234.567"},
        {"1234567890", 14, "1.234.567.890"},
        {"2147483647", 14, "2.147.483.647"},
        // A mark that does not fit pushes the last digits out.
        {"123456", 6, "123.45"},
        {"1234567", 8, "1.234.56"},
        {"12345678", 8, "12.345.6"},
        {"0", 8, "0"},
        {"", 8, ""},
        // Marks count from the end of the text as passed in; a minus sign
        // never gets a mark of its own.
        {"-1234", 14, "-1.234"},
        {"-123", 14, "-123"},
        {"-123456", 14, "-123.456"},
        {"-12345", 6, "-12.34"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chart::groupThousands(c.text, c.capacity), c.grouped) << c.text << " within " << c.capacity;
    }
}

TEST(ChartText, NumToText) {
    struct Case {
        std::int64_t n;
        std::string text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-42, "-42"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
        {5000000000, "5000000000"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(chart::numToText(c.n), c.text);
}

TEST(ChartText, PadRightAndPadLeft) {
    std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    EXPECT_EQ(chart::padRight("SYSOP", 21), "SYSOP" + std::string(16, ' '));
    EXPECT_EQ(chart::padRight(thirty, 21), thirty.substr(0, 21));
    EXPECT_EQ(chart::padRight("", 3), "   ");
    EXPECT_EQ(chart::padRight("ABC", 3), "ABC");

    EXPECT_EQ(chart::padLeft("1.234.567", 12), "   1.234.567");
    EXPECT_EQ(chart::padLeft("<12.345", 6), "12.345");
    EXPECT_EQ(chart::padLeft("1.234.567.890", 12), ".234.567.890");
    EXPECT_EQ(chart::padLeft("<0", 6), "    <0");
    EXPECT_EQ(chart::padLeft("", 2), "  ");
    // No result is longer than a counted text can be.
    EXPECT_EQ(chart::padRight("x", 300).size(), chart::maxTextLength);
    EXPECT_EQ(chart::padLeft("x", 300).size(), chart::maxTextLength);
}

}  // namespace
