// The counters a top list ranks by, and the value of a user for one key:
// a lifetime figure or an increase over a period.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/user_record.h"

namespace lists {

// What a list is ranked by.
enum class Key : std::uint8_t { upBytes, upFiles, calls, downFiles, downBytes, ratio };

// The command-line name of a key ("up-bytes", ...) and back.
std::string_view keyName(Key key);
std::optional<Key> keyNamed(std::string_view name);
// Every key's name in the table's order, as a message lists them:
// "up-bytes, up-files, calls, down-files, down-bytes or ratio".
std::string keyNameList();

// A user's five counters. Each is 0 or more: a negative figure in a record
// is damage, not a count, and counts as 0; a download byte count that is not
// a number counts as 0, a fraction is cut off and a figure beyond 64 bits is
// held at the largest.
struct Counters {
    static constexpr std::size_t count = 5;
    std::int64_t upBytes = 0;    // upBytes, offset 275
    std::int64_t upFiles = 0;    // upFiles, offset 279
    std::int64_t calls = 0;      // calls, offset 219
    std::int64_t downFiles = 0;  // downloadFiles, offset 231
    std::int64_t downBytes = 0;  // downloadBytes, offset 243 (a double)

    std::array<std::int64_t, count> asArray() const { return {upBytes, upFiles, calls, downFiles, downBytes}; }
    static Counters fromArray(const std::array<std::int64_t, count>& a);
    bool allZero() const { return upBytes == 0 && upFiles == 0 && calls == 0 && downFiles == 0 && downBytes == 0; }
    bool operator==(const Counters&) const = default;
};

Counters countersOf(const records::UserRecord& record);
// A download byte count as a counter (see Counters).
std::int64_t byteCount(double figure);
// The five figures as the record holds them, a negative one included, for
// showing: the download byte count cut toward zero, 0 when it is not a
// number, held at the 64-bit limits. Only the counters ranked (countersOf)
// take a negative figure as 0.
Counters recordFigures(const records::UserRecord& record);

// What each counter grew by from `base` to `now`; one that went down (a
// sysop edited the record) grew by 0.
Counters increase(const Counters& now, const Counters& base);

// A user's value for a key: a whole number, or for the ratio the fraction
// upBytes / downBytes with a denominator of at least 1 (a user who has
// downloaded nothing is ranked by upload bytes). Compared exactly.
struct Value {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;

    bool isZero() const { return numerator == 0; }
};
Value valueOf(Key key, const Counters& c);
// -1, 0 or 1 as a is smaller than, equal to or larger than b.
int compare(const Value& a, const Value& b);

}  // namespace lists
