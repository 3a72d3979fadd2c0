#include "chart/ranking.h"

#include <algorithm>


namespace chart {

RankEntry rankEntryFrom(const records::UserRecord& record) {
    const records::UserFields f = record.fields();
    RankEntry e;
    e.userName = f.userName;
    e.userLocation = f.userLocation;
    e.upBytes = f.upBytes;
    e.upFiles = f.upFiles;
    e.calls = f.calls;
    e.carried215 = f.carried215;
    e.uploadFiles = f.uploadFiles;
    e.downloadFiles = f.downloadFiles;
    e.uploadBytes = f.uploadBytes;
    e.downloadBytes = f.downloadBytes;
    e.carried259 = f.carried259;
    e.carried323 = f.carried323;
    e.carried332 = f.carried332;
    return e;
}

void rankUser(RankTable& table, const records::UserRecord& record) {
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
