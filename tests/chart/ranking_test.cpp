// The ranking table after a pass over a sequence of keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/ranking.h"
#include "support/user_record_builder.h"

namespace {

// Feeds user records built from chosen keys through chart::rankUser and checks which of them the
// table holds and in what order. Most expectations are lists of name and key pairs: rankKeys turns
// a key sequence into such a list, and ascending and expectedRun generate the long inputs and
// results. Names carry the reading position, so records with equal keys can still be told apart.
// The last two tests fill a table directly, because they look at fields the pairs leave out.
struct Ranked {
    std::string name;
    std::int32_t upBytes;
    bool operator==(const Ranked&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints entries such
// as #3=8 instead of raw bytes.
void PrintTo(const Ranked& r, std::ostream* os) { *os << r.name << "=" << r.upBytes; }

// Ranks one record per key, named #1, #2, ... in reading order, and gives the
// occupied slots in slot order. Checks that the rest of the table is empty.
std::vector<Ranked> rankKeys(const std::vector<std::int32_t>& keys) {
    chart::RankTable table;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto record = testkit::UserRecordBuilder().name(std::string("#").append(std::to_string(i + 1))).upBytes(keys[i]);
        chart::rankUser(table, records::UserRecord(record.bytes()));
    }
    std::vector<Ranked> out;
    bool emptySeen = false;
    for (const auto& slot : table.slots) {
        // A zero key marks a free slot. A negative key that got in would count as occupied and so
        // show up in the result.
        if (slot.upBytes == 0) {
            emptySeen = true;
            EXPECT_TRUE(slot.userName.empty());
            continue;
        }
        // Not fatal: the entry is still collected, so the caller's comparison also shows what
        // stood after the gap.
        EXPECT_FALSE(emptySeen) << "occupied slot after an empty one";
        out.push_back({slot.userName.str(), slot.upBytes});
    }
    return out;
}

std::vector<std::int32_t> ascending(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> v;
    for (std::int32_t k = from; k <= to; ++k) v.push_back(k);
    return v;
}

// Keys fall by one per slot while record numbers move by step. (25, 6, 25, -1) gives #25=25 down
// to #6=6; (25, 6, 1, 1) gives #1=25 down to #20=6. Both ends are included, which makes 20
// entries, a full table.
std::vector<Ranked> expectedRun(std::int32_t fromKey, std::int32_t toKey, int firstRecord, int step) {
    std::vector<Ranked> v;
    int record = firstRecord;
    for (std::int32_t k = fromKey; k >= toKey; --k, record += step) v.push_back({std::string("#").append(std::to_string(record)), k});
    return v;
}

TEST(Ranking, TableAfterKeySequences) {
    std::vector<std::int32_t> descending = ascending(1, 25);
    std::reverse(descending.begin(), descending.end());
    // Parentheses matter: braces would make a vector of the two keys 20 and 7. The 9 added next is
    // record 21, one more than the table holds.
    std::vector<std::int32_t> twentySevens(20, 7);
    twentySevens.push_back(9);
    std::vector<Ranked> sevensThenNine{{"#21", 9}};
    for (int i = 1; i <= 19; ++i) sevensThenNine.push_back({std::string("#").append(std::to_string(i)), 7});

    struct Case {
        const char* name;
        std::vector<std::int32_t> keys;
        std::vector<Ranked> slots;
    } cases[] = {
        {"mixed order", {5, 3, 8, 1, 4}, {{"#3", 8}, {"#1", 5}, {"#5", 4}, {"#2", 3}, {"#4", 1}}},
        {"two equal keys: first read ranks higher", {7, 7}, {{"#1", 7}, {"#2", 7}}},
        // The exchange pass would give 9, second 7, first 7.
        {"larger key after a tie keeps the tie's order", {7, 7, 9}, {{"#3", 9}, {"#1", 7}, {"#2", 7}}},
        // The exchange pass would drop record 1 and keep record 20.
        {"full tie then a larger key drops the last of the tie", twentySevens, sevensThenNine},
        {"25 ascending keep 25 down to 6", ascending(1, 25), expectedRun(25, 6, 25, -1)},
        {"25 descending keep 25 down to 6", descending, expectedRun(25, 6, 1, 1)},
        {"all zero keys leave the table empty", {0, 0, 0}, {}},
        {"negative keys never enter, even with free slots", {-5, 3, -2147483647 - 1, 0}, {{"#2", 3}}},
        {"equal to slot 20 is dropped", [] {
             // Records 1 to 20 fill the table, with #1=1 in the last slot. Record 21 ties with
             // that key and must not displace it.
             std::vector<std::int32_t> v = ascending(1, 20);
             v.push_back(1);
             return v;
         }(),
         expectedRun(20, 1, 20, -1)},
        {"largest 32-bit key", {2147483647, 1}, {{"#1", 2147483647}, {"#2", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rankKeys(c.keys), c.slots);
    }
}

TEST(Ranking, EntriesMoveAsWholeRecords) {
    chart::RankTable table;
    // Each field gets its own value, so one left behind or mixed up during the move to slot 2
    // shows.
    auto small = testkit::UserRecordBuilder()
                     .name("SMALL").location("LOW").upBytes(10).upFiles(1).calls(2)
                     .carried215(215).uploadFiles(227).downloadFiles(231).uploadBytes(2.35)
                     .downloadBytes(2.43).carried259(259).carried323("C323").carried332("C332");
    auto big = testkit::UserRecordBuilder().name("BIG").location("HIGH").upBytes(20).upFiles(3).calls(4);
    chart::rankUser(table, records::UserRecord(small.bytes()));
    // The larger key takes slot 1 and pushes SMALL down, which is the move under test.
    chart::rankUser(table, records::UserRecord(big.bytes()));

    EXPECT_EQ(table.slot(1).userName, "BIG");
    EXPECT_EQ(table.slot(1).userLocation, "HIGH");
    // BIG never sets this field, so 215 here would be a leftover from SMALL.
    EXPECT_EQ(table.slot(1).carried215, 0);
    const auto& moved = table.slot(2);
    EXPECT_EQ(moved.userName, "SMALL");
    EXPECT_EQ(moved.userLocation, "LOW");
    EXPECT_EQ(moved.upBytes, 10);
    EXPECT_EQ(moved.upFiles, 1);
    EXPECT_EQ(moved.calls, 2);
    EXPECT_EQ(moved.carried215, 215);
    EXPECT_EQ(moved.uploadFiles, 227);
    EXPECT_EQ(moved.downloadFiles, 231);
    EXPECT_DOUBLE_EQ(moved.uploadBytes, 2.35);
    EXPECT_DOUBLE_EQ(moved.downloadBytes, 2.43);
    EXPECT_EQ(moved.carried259, 259);
    EXPECT_EQ(moved.carried323, "C323");
    EXPECT_EQ(moved.carried332, "C332");
}

TEST(Ranking, LengthByteAboveCapacityReadsAsCapacity) {
    chart::RankTable table;
    std::string thirty(30, 'N');
    // The second argument is the stored length byte, set above the 30 characters the field holds.
    auto record = testkit::UserRecordBuilder().name(thirty, 255).location("AT", 200).upBytes(1);
    chart::rankUser(table, records::UserRecord(record.bytes()));
    const auto& slot = table.slot(1);
    EXPECT_EQ(slot.userName, thirty);
    EXPECT_EQ(slot.userLocation.size(), 30u);
    // Only the two characters given are compared; the clamped length also takes in 28 bytes of
    // filler after them.
    EXPECT_EQ(slot.userLocation.view().substr(0, 2), "AT");
}

}  // namespace
