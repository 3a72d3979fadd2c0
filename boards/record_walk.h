// A user base of fixed-size records read while the board may be writing it.
// The file is opened for reading only and read a block of whole records at a
// time, each block with one positioned read into one buffer: memory stays
// the same whatever the number of users. The file's stamp (inode, size,
// modification and change times) is taken before and after each block, and
// the block is read twice and the reads compared: a block read while the
// stamp moved or whose two reads differ is read again, so no record of a
// write in progress is passed on half old and half new (the second read
// covers what the stamp cannot: two writes within one tick of a file
// system's coarse clock leave the same times). A block that keeps moving is
// a clear failure, not a guess. A last record cut short is not a record (the
// boards themselves count users by whole records) and is reported as
// skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "boards/board_users.h"
#include "host/host.h"

namespace boards {

// Called with each whole record's number (its place in the file, from 0) and
// its bytes; returns false to have the record read again (it looks torn:
// half of a write), true when it was taken or skipped for good. `again` says
// the record is being read again after a false: the visit must then take or
// skip it.
using RecordVisit = std::function<bool(std::int64_t number, std::span<const std::uint8_t> record, bool again)>;

struct WalkLimits {
    std::size_t recordsPerBlock = 64;
    int readsPerBlock = 16;  // reads of one block before the file is called unsettled
    // For the tests: called after a block's first read, before it is checked,
    // with the number of its first record (a test writes the file there).
    std::function<void(std::int64_t first)> afterRead;
};

// Walks the file at `hostPath` from record `first` on.
ReadFailure walkRecords(host::Host& host, const std::string& hostPath, std::size_t recordSize, std::int64_t first,
                        const RecordVisit& visit, ReadNotes& notes, const WalkLimits& limits = {});

}  // namespace boards
