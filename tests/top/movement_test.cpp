// Each row's move since the previous list: the mark before its rank, and
// which snapshot the previous list is taken from.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "top/top_bbs.h"
#include "lists/top_output.h"

namespace {

using lists::Movement;

// The marks as the list writes them, in one place: up or down with the
// places while they fit in one digit, new, none.
std::string upMark(int places) { return std::string("+") + (places <= 9 ? char('0' + places) : ' '); }
std::string downMark(int places) { return std::string("-") + (places <= 9 ? char('0' + places) : ' '); }
const std::string newMark = "* ";
const std::string noMark = "  ";

TEST(TopMovement, MarkOfEachMove) {
    struct Row {
        Movement movement;
        std::string mark;
    } rows[] = {
        {{Movement::Kind::unknown, 0}, noMark},  {{Movement::Kind::fresh, 0}, newMark},
        {{Movement::Kind::moved, 0}, noMark},    {{Movement::Kind::moved, 1}, upMark(1)},
        {{Movement::Kind::moved, -1}, downMark(1)}, {{Movement::Kind::moved, 9}, upMark(9)},
        {{Movement::Kind::moved, -9}, downMark(9)}, {{Movement::Kind::moved, 10}, upMark(10)},
        {{Movement::Kind::moved, -10}, downMark(10)}, {{Movement::Kind::moved, 98}, upMark(98)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(row.movement.kind)) + ", places " +
                     std::to_string(row.movement.places));
        EXPECT_EQ(lists::movementMark(row.movement), row.mark);
    }
    // The marks tell up from down and a digit from the next.
    EXPECT_NE(upMark(3), downMark(3));
    EXPECT_NE(upMark(9), upMark(10));
}

// The previous list is the newest snapshot more than the two hours' slack
// before the run's own time: a younger one is the present, a later one does
// not count at all.
TEST(TopMovement, AgainstTheSnapshotAtTheRunsOwnTime) {
    toptest::TopBbs bbs;
    constexpr std::int64_t taken = 1798000000;
    const auto at = [](std::int64_t seconds) {
        return std::map<std::string, std::string>{{"TALLYROW_TOP_TIME", std::to_string(seconds)}};
    };
    bbs.setUsers({{"FIRST", 900}, {"SECOND", 500}});
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "1", "LIST"}, at(taken)).exitCode, 0);
    bbs.setUsers({{"FIRST", 900}, {"SECOND", 1500}});
    struct Row {
        std::int64_t now;
        std::vector<toptest::JsonRow> rows;
    } rows[] = {
        {taken + 7201, {{"SECOND", "1500", "1"}, {"FIRST", "900", "-1"}}},
        {taken + 7200, {{"SECOND", "1500", "null"}, {"FIRST", "900", "null"}}},
        {taken, {{"SECOND", "1500", "null"}, {"FIRST", "900", "null"}}},
        {taken - 1, {{"SECOND", "1500", "null"}, {"FIRST", "900", "null"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("run at " + std::to_string(row.now - taken) + " s from the snapshot");
        const auto result = bbs.top({"--history", bbs.history(), "--json", "1", "-"}, at(row.now));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(toptest::jsonRows(result.out), row.rows) << result.out;
    }
}

}  // namespace
