#include "chart/ranking.h"

#include <algorithm>


namespace chart {

RankEntry rankEntryFrom(const UserRecord& record) {
    auto r = record.bytes();
    RankEntry e;
    e.userName = record.userName();
    e.userLocation = record.userLocation();
    e.upBytes = record.upBytes();
    e.upFiles = record.upFiles();
    e.calls = record.calls();
    e.carried215 = records::i32At(r, UserRecord::offCarried215);
    e.carried227 = records::i32At(r, UserRecord::offCarried227);
    e.carried231 = records::i32At(r, UserRecord::offCarried231);
    e.carried235 = records::doubleAt(r, UserRecord::offCarried235);
    e.carried243 = records::doubleAt(r, UserRecord::offCarried243);
    e.carried259 = records::i32At(r, UserRecord::offCarried259);
    e.carried323 = records::textAt<8>(r, UserRecord::offCarried323);
    e.carried332 = records::textAt<8>(r, UserRecord::offCarried332);
    return e;
}

void rankUser(RankTable& table, const UserRecord& record) {
    auto& slots = table.slots;
    const std::int32_t key = record.upBytes();
    // Slot 20 holds the smallest key of the table, 0 while any slot is free.
    // Nearly every record of a large user base stops here, before anything is
    // decoded or copied.
    if (key <= slots.back().upBytes) return;
    // The new entry goes before the first smaller key, so it stays behind all
    // equal ones: an insertion, not an exchange pass, which would reverse
    // equal keys and could push out an earlier record of a tie.
    auto place = std::find_if(slots.begin(), slots.end(),
                              [key](const RankEntry& e) { return e.upBytes < key; });
    std::move_backward(place, slots.end() - 1, slots.end());
    *place = rankEntryFrom(record);
}

}  // namespace chart
