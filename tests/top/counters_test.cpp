// The pieces under the rankings: exact comparison of values at the limits,
// the reading of a download byte count, increases, the exclusion file's
// lines, the period names and the choice of a period's first snapshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "top/counters.h"
#include "top/options.h"
#include "top/top_list.h"
#include "top/top_run.h"

namespace {

constexpr std::int64_t maxCount = std::numeric_limits<std::int64_t>::max();

TEST(TopCounters, ValuesCompareExactlyAtTheLimits) {
    struct Row {
        top::Value a, b;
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
        EXPECT_EQ(top::compare(r.a, r.b), r.expected);
        EXPECT_EQ(top::compare(r.b, r.a), -r.expected);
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
        EXPECT_EQ(top::byteCount(r.figure), r.count);
    }
}

TEST(TopCounters, IncreaseAndRatio) {
    const top::Counters base = top::Counters::fromArray({100, 10, 5, 3, 1000});
    const top::Counters now = top::Counters::fromArray({150, 9, 5, 4, maxCount});
    const top::Counters grown = top::increase(now, base);
    EXPECT_EQ(grown, top::Counters::fromArray({50, 0, 0, 1, maxCount - 1000}));
    EXPECT_EQ(top::Counters::fromArray({-1, -2, -3, -4, -5}), top::Counters());
    const top::Value ratio = top::valueOf(top::Key::ratio, top::Counters::fromArray({50, 0, 0, 0, 0}));
    EXPECT_EQ(top::compare(ratio, {50, 1}), 0);
}

TEST(TopCounters, ExclusionLines) {
    top::Exclusions ex;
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

TEST(TopCounters, PeriodsAndTheirFirstSnapshot) {
    struct Name {
        const char* text;
        std::int64_t days;  // 0: refused
    };
    for (const Name& n : std::vector<Name>{{"week", 7}, {"month", 30}, {"1d", 1}, {"30d", 30}, {"9999d", 9999},
                                           {"0d", 0}, {"10000d", 0}, {"d", 0}, {"-3d", 0}, {"7", 0}, {"Week", 0},
                                           {"3D", 0}, {"1.5d", 0}}) {
        SCOPED_TRACE(n.text);
        const auto p = top::periodNamed(n.text);
        EXPECT_EQ(p ? p->days : 0, n.days);
    }
    const std::int64_t day = 86400;
    std::vector<platform::SnapshotInfo> snapshots;
    for (std::int64_t t : {0 * day, 7 * day - 3600, 7 * day + 1, 14 * day}) snapshots.push_back({t, t, 1, {}});
    struct Row {
        std::int64_t reference;
        std::int64_t days;
        std::size_t count;
        std::int64_t expected;  // -1: none
    };
    for (const Row& r : std::vector<Row>{{14 * day, 7, 4, 7 * day + 1},
                                         {14 * day - 3600, 7, 4, 7 * day - 3600},
                                         {14 * day, 14, 4, 0},
                                         {13 * day, 14, 4, -1},
                                         {14 * day, 7, 2, 7 * day - 3600},
                                         {14 * day, 7, 0, -1},
                                         {14 * day, 1, 4, 7 * day + 1}}) {
        SCOPED_TRACE(std::to_string(r.reference) + " " + std::to_string(r.days));
        const auto start = top::periodStart(snapshots, r.count, r.reference, r.days);
        EXPECT_EQ(start ? start->taken : -1, r.expected);
    }
    // A damaged history's times at the ends of the range.
    const std::vector<platform::SnapshotInfo> extremes = {{1, std::numeric_limits<std::int64_t>::min(), 1, {}},
                                                          {2, std::numeric_limits<std::int64_t>::max(), 1, {}}};
    EXPECT_FALSE(top::periodStart(extremes, 2, std::numeric_limits<std::int64_t>::min(), 7));
    EXPECT_EQ(top::periodStart(extremes, 2, std::numeric_limits<std::int64_t>::max(), 7)->id, 1);
}

}  // namespace
