// The pieces under the rankings: exact comparison of values at the limits,
// the reading of a download byte count, increases, the exclusion file's
// lines, the period names and where a period starts by the local calendar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lists/counters.h"
#include "lists/options.h"
#include "lists/top_list.h"
#include "lists/period_window.h"

namespace {

constexpr std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();

TEST(TopCounters, ValuesCompareExactlyAtTheLimits) {
    struct Row {
        lists::Value a, b;
        int expected;
    };
    const std::vector<Row> rows = {
        {{maxCount, 1}, {maxCount - 1, 1}, 1},
        // Equal as doubles, not as fractions.
        {{maxCount, maxCount - 1}, {1, 1}, 1},
        {{maxCount - 1, maxCount}, {1, 1}, -1},
        {{2, 4}, {1, 2}, 0},
        {{0, 7}, {0, 1}, 0},
        {{1, maxCount}, {0, 1}, 1},
        {{3, 2}, {maxCount, maxCount}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.a.numerator) + "/" + std::to_string(r.a.denominator));
        EXPECT_EQ(lists::compare(r.a, r.b), r.expected);
        EXPECT_EQ(lists::compare(r.b, r.a), -r.expected);
    }
}

TEST(TopCounters, DownloadByteCounts) {
    struct Row {
        double figure;
        std::int64_t count;
    };
    for (const Row& r : std::vector<Row>{{0.0, 0},
                                         {-0.0, 0},
                                         {-1.0, 0},
                                         {2.999, 2},
                                         {1e18, 1000000000000000000},
                                         {9223372036854775807.0, maxCount},
                                         {1e300, maxCount},
                                         {std::numeric_limits<double>::infinity(), maxCount},
                                         {-std::numeric_limits<double>::infinity(), 0},
                                         {std::nan(""), 0},
                                         {std::numeric_limits<double>::denorm_min(), 0}}) {
        SCOPED_TRACE(r.figure);
        EXPECT_EQ(lists::byteCount(r.figure), r.count);
    }
}

TEST(TopCounters, IncreaseAndRatio) {
    const lists::Counters base = lists::Counters::fromArray({100, 10, 5, 3, 1000});
    const lists::Counters now = lists::Counters::fromArray({150, 9, 5, 4, maxCount});
    const lists::Counters grown = lists::increase(now, base);
    EXPECT_EQ(grown, lists::Counters::fromArray({50, 0, 0, 1, maxCount - 1000}));
    EXPECT_EQ(lists::Counters::fromArray({-1, -2, -3, -4, -5}), lists::Counters());
    const lists::Value ratio = lists::valueOf(lists::Key::ratio, lists::Counters::fromArray({50, 0, 0, 0, 0}));
    EXPECT_EQ(lists::compare(ratio, {50, 1}), 0);
}

TEST(TopCounters, ExclusionLines) {
    lists::Exclusions ex;
    for (const char* line : {"  Sysop  ", "guest;visitor account", "; only a comment", "", "\t", "Two  Words\r",
                             "@X1F;codes are names too"})
        ex.addLine(line);
    struct Row {
        const char* name;
        bool excluded;
    };
    for (const Row& r : std::vector<Row>{{"SYSOP", true},
                                         {" sysop ", true},
                                         {"GUEST", true},
                                         {"GUEST2", false},
                                         {"VISITOR ACCOUNT", false},
                                         {"two  words", true},
                                         {"TWO WORDS", false},
                                         {"@x1f", true},
                                         {"", false},
                                         {"; ONLY A COMMENT", false}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ex.excludes(r.name), r.excluded);
    }
}

// The local time zone of a block of this process, put back after it.
class ZoneForTest {
public:
    explicit ZoneForTest(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneForTest() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

std::int64_t utc(int year, int month, int day, int hour, int minute = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return static_cast<std::int64_t>(::timegm(&t));
}

TEST(TopCounters, PeriodsAndWhereTheyStart) {
    struct Name {
        const char* text;
        std::int64_t days;  // 0 with months 0: refused
        std::int64_t months;
    };
    for (const Name& n : std::vector<Name>{{"week", 7, 0}, {"month", 0, 1}, {"1d", 1, 0}, {"30d", 30, 0},
                                           {"9999d", 9999, 0}, {"0d", 0, 0}, {"10000d", 0, 0}, {"d", 0, 0},
                                           {"-3d", 0, 0}, {"7", 0, 0}, {"Week", 0, 0}, {"3D", 0, 0}, {"1.5d", 0, 0}}) {
        SCOPED_TRACE(n.text);
        const auto p = lists::periodNamed(n.text);
        EXPECT_EQ(p ? p->days : 0, n.days);
        EXPECT_EQ(p ? p->months : 0, n.months);
    }

    // Where a period ending at a Monday 05:00 starts, in a zone with DST
    // (CET/CEST: summer time from the last Sunday of March to the last
    // Sunday of October) and in UTC.
    const auto week = *lists::periodNamed("week"), month = *lists::periodNamed("month"), days30 = *lists::periodNamed("30d");
    struct Row {
        const char* name;
        const char* zone;
        lists::Period period;
        std::int64_t reference;
        std::int64_t cutoff;
    };
    const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    for (const Row& r : std::vector<Row>{
             {"a plain week", berlin, week, utc(2026, 11, 9, 4), utc(2026, 11, 2, 4)},
             {"the week summer time starts: 167 hours", berlin, week, utc(2027, 3, 29, 3), utc(2027, 3, 22, 4)},
             {"the week summer time ends: 169 hours", berlin, week, utc(2026, 10, 26, 4), utc(2026, 10, 19, 3)},
             {"a week in UTC", "UTC0", week, utc(2027, 3, 29, 5), utc(2027, 3, 22, 5)},
             {"March 1: February", berlin, month, utc(2027, 3, 1, 4), utc(2027, 2, 1, 4)},
             {"March 1 of a leap year", berlin, month, utc(2028, 3, 1, 4), utc(2028, 2, 1, 4)},
             {"March 31: the last day of February", berlin, month, utc(2027, 3, 31, 3), utc(2027, 2, 28, 4)},
             {"March 31 of a leap year", berlin, month, utc(2028, 3, 31, 3), utc(2028, 2, 29, 4)},
             {"January: December of the year before", berlin, month, utc(2027, 1, 15, 4), utc(2026, 12, 15, 4)},
             {"30d is 30 x 24 hours across a DST step", berlin, days30, utc(2027, 4, 10, 3), utc(2027, 3, 11, 3)},
         }) {
        SCOPED_TRACE(r.name);
        ZoneForTest zone(r.zone);
        EXPECT_EQ(lists::periodCutoff(r.period, r.reference), r.cutoff);
        EXPECT_EQ(lists::latestStart(r.period, r.reference), r.cutoff + 7200);
    }
    // The weeks a prune keeps, by the same calendar.
    {
        ZoneForTest zone(berlin);
        EXPECT_EQ(lists::latestStartWeeks(2, utc(2027, 4, 5, 3)), utc(2027, 3, 22, 4) + 7200);
    }
    // A damaged history's times at the ends of the range never wrap.
    EXPECT_EQ(lists::latestStart(days30, std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::int64_t>::min() + 7200);
    EXPECT_EQ(lists::latestPast(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::int64_t>::min());
    EXPECT_LE(lists::latestStart(week, std::numeric_limits<std::int64_t>::max()), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
