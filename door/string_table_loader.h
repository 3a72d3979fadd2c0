// Loading the caller's string table STRS<n>.<node> into the four string blocks.
#pragma once

#include <cstdint>

#include "door/kit.h"
#include "records/string_table.h"

namespace door {

constexpr std::size_t stringRecordSize = records::StringRecord::recordSize;

// Reads records 1 to 200 of the table that doorInfo names into the string
// blocks of kit.doorBlocks. Gives 0 when all 200 were read, 1 when the file
// ended (or a read failed) among records 151 to 200, otherwise the error of
// an open that found no file (host::meansAbsent); any other failed open
// stops the run with its run-time error, as does a failed read among records 1 to 150 stops the run with a
// run-time error.
std::uint8_t loadStringTable(DoorKit& kit);

}  // namespace door
