// Loading the caller's string table STRS<n>.<node> into the four string blocks.
#pragma once

#include <cstdint>

#include "door/kit.h"
#include "records/string_table.h"

namespace door {

constexpr std::size_t stringRecordSize = records::StringRecord::recordSize;

// What loading the string table came to: the error of an open that found no
// file (host::meansAbsent; its host path and reason kept), or the table
// read, whole (all 200 records) or ended among records 151 to 200 (the file
// ended there, or a read failed).
struct StringTableLoad {
    host::FileError openError;
    bool whole = false;
};

// Reads records 1 to 200 of the table that doorInfo names into the string
// blocks of kit.doorBlocks. Any failed open but one that found no file stops
// the run with its run-time error, as does a failed read among records 1 to
// 150.
StringTableLoad loadStringTable(DoorKit& kit);

}  // namespace door
