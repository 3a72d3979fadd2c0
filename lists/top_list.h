// A top list: the users with the largest values of one key, in order, at
// most 99 of them, built in one pass over the users in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chart/ranking.h"
#include "lists/counters.h"

namespace lists {

constexpr std::size_t maxRows = 99;

// A user is the pair (record slot, name): a slot reused by a new caller is a
// new user.
struct UserId {
    std::int64_t slot = 0;
    std::string name;  // the name's bytes as the record holds them
    bool operator==(const UserId&) const = default;
};

// Handles left out of a list, one per line of the exclusion file: ";" starts
// a comment. A name is compared as the list shows it: control bytes as
// blanks, blanks (and FFh) around it trimmed, CP437 letter case ignored, "@"
// as itself. The file is UTF-8 (a byte-order mark ignored); a line that is
// not well-formed UTF-8 is taken as CP437.
class Exclusions {
public:
    // The largest exclusion file read, in bytes.
    static constexpr std::size_t largestFile = 1048576;

    // Adds the handle of one line of the file (nothing for an empty or
    // comment-only line, or one that can match no name: longer than a name
    // or with a character CP437 lacks).
    void addLine(std::string_view line);
    bool excludes(std::string_view name) const;
    bool empty() const { return handles_.empty(); }

private:
    std::set<std::string> handles_;  // CP437, as compared
};

// Which users a list holds.
struct ListRules {
    Key key = Key::upBytes;
    std::size_t top = 11;  // 1 to maxRows
    bool hideZero = false;
    const Exclusions* exclusions = nullptr;
};

struct TopRow {
    UserId user;
    chart::RankEntry entry;  // the record's fields, as the chart's rows take them
    Counters figures;        // the figures shown: the record's own (a negative one too), or the period's increase
    Value value;
    // False for a user of another board: the up-bytes list's columns show
    // `figures` (64 bits) rather than the record's 32-bit fields of `entry`,
    // and JSON shows the name and location below (UTF-8, shown) instead of
    // entry's CP437 ones.
    bool chartRecord = true;
    std::string jsonName;
    std::string jsonLocation;
};

// Offered users enter when their value beats the last row, behind every row
// with a value at least as large (ties stay in file order); the last row
// falls out of a full list. Excluded users, and with hideZero users whose
// value is 0, never enter.
class TopList {
public:
    explicit TopList(const ListRules& rules) : rules_(rules) {}

    // True when a user with this name and value would enter: the test made
    // before anything of the record is copied.
    bool wouldEnter(const Value& value, std::string_view name) const;
    void offer(TopRow row);

    const std::vector<TopRow>& rows() const { return rows_; }
    // The place (1 for the first row) of a user, 0 when not in the list.
    std::size_t placeOf(const UserId& user) const;
    const ListRules& rules() const { return rules_; }

private:
    ListRules rules_;
    std::vector<TopRow> rows_;
};

}  // namespace lists
