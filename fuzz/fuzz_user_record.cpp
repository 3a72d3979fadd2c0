// The user base's records through the ranking and into the chart's rows. The
// input is cut into 1000-byte records (a partial last one is dropped, as the
// program drops it), each in a buffer of exactly its size. After every
// record the rank table keeps its rules: occupied slots first, positive keys
// that never increase, earlier records ahead among equal keys, whole records
// only. At the end the table equals a plain stable sort of the input, and
// every row is the 77-column layout of its slot on one line, the colour
// codes in their places.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/rank_rows.h"
#include "chart/colour_codes.h"
#include "chart/ranking.h"
#include "records/user_record.h"
#include "support/check.h"
#include "support/reference.h"

namespace {

using chart::RankEntry;
using chart::RankTable;
using records::UserRecord;
using fuzz::check;

constexpr std::size_t maxRecords = 40;

// The record's position travels in a carried field, so the checks can tell
// which record a slot holds.
void checkRules(const RankTable& table) {
    bool emptySeen = false;
    for (std::size_t s = 1; s <= RankTable::slotCount; ++s) {
        const RankEntry& e = table.slot(s);
        check(e.userName.size() <= 30 && e.userLocation.size() <= 30 && e.carried323.size() <= 8 &&
                  e.carried332.size() <= 8,
              "a slot text beyond its capacity");
        if (e.upBytes == 0) {
            emptySeen = true;
            check(e.userName.empty() && e.upFiles == 0 && e.calls == 0 && e.carried259 == 0, "an empty slot holds fields");
            continue;
        }
        check(!emptySeen, "an occupied slot after an empty one");
        check(e.upBytes > 0, "a slot with a key of 0 or below");
        if (s > 1) {
            const RankEntry& above = table.slot(s - 1);
            check(above.upBytes >= e.upBytes, "keys increase down the table");
            if (above.upBytes == e.upBytes) check(above.carried259 < e.carried259, "a later record ahead of an equal key");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t count = std::min(size / UserRecord::recordSize, maxRecords);
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> r(data + i * UserRecord::recordSize, data + (i + 1) * UserRecord::recordSize);
        // Carried field 259 holds the record's position, counted from 1.
        std::int32_t position = static_cast<std::int32_t>(i + 1);
        for (int b = 0; b < 4; ++b) r[259 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(position >> (8 * b));
        records.push_back(std::move(r));
    }

    RankTable table;
    for (const auto& r : records) {
        chart::rankUser(table, UserRecord(r));
        checkRules(table);
    }

    // The same ranking as a stable sort.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (UserRecord(records[i]).upBytes() > 0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return UserRecord(records[a]).upBytes() > UserRecord(records[b]).upBytes();
    });
    order.resize(std::min(order.size(), RankTable::slotCount));

    const chart::ColourCodes codes = chart::defaultColourCodes();
    for (std::size_t s = 1; s <= order.size(); ++s) {
        const RankEntry& e = table.slot(s);
        UserRecord record(records[order[s - 1]]);
        check(e.carried259 == static_cast<std::int32_t>(order[s - 1] + 1), "a slot holds another record than the rules say");
        check(e.userName == record.userName() && e.userLocation == record.userLocation() && e.upBytes == record.upBytes() &&
                  e.upFiles == record.upFiles() && e.calls == record.calls(),
              "a slot's fields are not its record's");
        if (s > 11) continue;
        std::string bare = fuzz::reference::bareRankRow(s, e.userName.view(), e.userLocation.view(), e.upBytes, e.upFiles, e.calls);
        check(bare.size() == 77, "the reference row is not 77 columns");
        const chart::ColourCodes none;
        std::string row = chart::rankRowLine(s, e, none);
        if (row != bare) fuzz::fail("row " + std::to_string(s) + " differs: " + fuzz::printable(row) + " / " + fuzz::printable(bare));
        // One row is one line of the display file: a CR or LF from a user's
        // text would split it, a 1Ah would end the file for the BBS, and an
        // "@" could open a code the BBS acts on.
        check(row.find('@') == std::string::npos, "a ranking row carries a display code from a user's texts");
        check(row.find_first_of("\r\n\x1A") == std::string::npos,
              "a ranking row carries a line end or an end-of-file mark from a user's texts");
        std::string coloured = chart::rankRowLine(s, e, codes);
        std::string expected = bare.substr(0, 2) + std::string(codes(4)) + bare.substr(2, 2) + std::string(codes(9)) +
                               bare.substr(4, 2) + std::string(codes(5)) + bare.substr(6);
        if (coloured != expected) fuzz::fail("coloured row differs: " + fuzz::printable(coloured));
    }
    for (std::size_t s = order.size() + 1; s <= RankTable::slotCount; ++s)
        check(table.slot(s).upBytes == 0, "a slot occupied beyond the ranked records");
    return 0;
}
