#include <gtest/gtest.h>

#include <vector>

#include "records/bytes.h"
#include "records/counted_string.h"

TEST(CountedString, CutsToCapacityOnAssignAndAppend) {
    CountedString<4> s("@X0712");
    EXPECT_EQ(s.view(), "@X07");
    CountedString<5> t("ab");
    t.append("cdefg");
    EXPECT_EQ(t.view(), "abcde");
}

TEST(CountedString, LengthByteAboveCapacityReadsAsCapacity) {
    std::vector<std::uint8_t> field = {200, 'A', 'B', 'C', 'D'};
    auto s = CountedString<4>::decode(field);
    EXPECT_EQ(s.view(), "ABCD");
    // A field cut short by the end of a record never reads past it.
    std::vector<std::uint8_t> record = {9, 'x', 'y'};
    auto u = records::textAt<30>(record, 0);
    EXPECT_EQ(u.view(), "xy");
}
