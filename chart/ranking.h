// The ranking of the user base by uploaded bytes: a table of the 20 largest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/counted_string.h"
#include "records/user_record.h"

namespace chart {

// One slot of the table: a copy of a user record's fields. The carried fields
// are never shown; they travel with their record. An empty slot has empty
// texts and zero numbers, so its key is 0.
struct RankEntry {
    CountedString<30> userName;
    CountedString<30> userLocation;
    std::int32_t upBytes = 0;
    std::int32_t upFiles = 0;
    std::int32_t calls = 0;
    std::int32_t carried215 = 0;
    std::int32_t uploadFiles = 0;
    std::int32_t downloadFiles = 0;
    double uploadBytes = 0.0;
    double downloadBytes = 0.0;
    std::int32_t carried259 = 0;
    CountedString<8> carried323;
    CountedString<8> carried332;
};

RankEntry rankEntryFrom(const records::UserRecord& record);

// Slots 1 to 20 are slots[0] to slots[19]. Occupied slots come first, with
// positive keys that do not increase; among equal keys the record read
// earlier holds the lower slot.
struct RankTable {
    static constexpr std::size_t slotCount = 20;
    static constexpr std::size_t chartSlots = 11;  // the slots the chart shows rows for
    std::array<RankEntry, slotCount> slots{};

    // Slot s, counted from 1 as the chart numbers its rows.
    const RankEntry& slot(std::size_t s) const { return slots[s - 1]; }
};

// Ranks the record just read into the table: it enters when its key
// beats slot 20, behind every entry with a key at least as large; the entry of
// slot 20 falls out. A key of 0 or below never enters.
void rankUser(RankTable& table, const records::UserRecord& record);

}  // namespace chart
