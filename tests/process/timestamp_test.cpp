// The date and time the summary line and the signal's line start with, made
// without the C library's time functions: the calendar around leap days and
// the epoch, and offsets of whole and half hours either side of UTC.
#include <gtest/gtest.h>

#include <string>

#include "process/run_report.h"

namespace {

TEST(Timestamp, CalendarAndOffsets) {
    constexpr long long day = 86400;
    constexpr long long leapDay2024 = 19782 * day;  // 2024-02-29T00:00:00Z
    struct Row {
        long long seconds;
        long offset;
        const char* text;
    } rows[] = {
        {0, 0, "1970-01-01T00:00:00+00:00"},
        {-1, 0, "1969-12-31T23:59:59+00:00"},
        {-day, 0, "1969-12-31T00:00:00+00:00"},
        {0, -(3 * 3600 + 1800), "1969-12-31T20:30:00-03:30"},
        {0, 5 * 3600 + 1800, "1970-01-01T05:30:00+05:30"},
        {leapDay2024 - 1, 0, "2024-02-28T23:59:59+00:00"},
        {leapDay2024, 0, "2024-02-29T00:00:00+00:00"},
        {leapDay2024 + day - 1, 0, "2024-02-29T23:59:59+00:00"},
        {leapDay2024 + day, 0, "2024-03-01T00:00:00+00:00"},
        // The offset carries the date across midnight, both ways.
        {leapDay2024 + day - 3600, 5 * 3600 + 1800, "2024-03-01T04:30:00+05:30"},
        {leapDay2024 + day + 3600, -(3 * 3600 + 1800), "2024-02-29T21:30:00-03:30"},
        // 2100 is no leap year, 2000 was.
        {4107456000, 0, "2100-02-28T00:00:00+00:00"},
        {4107456000 + day, 0, "2100-03-01T00:00:00+00:00"},
        {951782400, 0, "2000-02-29T00:00:00+00:00"},
        {1798761599, 3600, "2027-01-01T00:59:59+01:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.seconds) + " at offset " + std::to_string(row.offset));
        EXPECT_EQ(process::timestampText(row.seconds, row.offset), row.text);
    }
}

}  // namespace
