// The string table STRS<n>.<node>: a sequence of 256-byte records, numbered
// from 1, that the kit loads into four heap blocks and never interprets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/field.h"

namespace records {

struct StringRecord {
    static constexpr std::size_t recordSize = 256;

    // The BBS fixes the inner form; the kit carries the bytes as read.
    std::array<std::uint8_t, recordSize> text{};

    template <class Self, class Visit>
    static constexpr void visitFields(Self& s, Visit&& field) {
        field(FieldRow{"text", 0}, s.text);
    }
};

// Records 1 to 150 must be there (a shorter table stops the run); records 151
// to 200 are read while the file lasts; later ones are never read.
constexpr int stringTableRequiredRecords = 150;
constexpr int stringTableRecords = 200;

// Sizes of the four string blocks (records 1-50, 51-99, 100-150, 151-200).
constexpr std::size_t stringBlock1Size = 12800;
constexpr std::size_t stringBlock2Size = 12544;
constexpr std::size_t stringBlock3Size = 13056;
constexpr std::size_t stringBlock4Size = 12800;
static_assert(stringBlock1Size + stringBlock2Size + stringBlock3Size + stringBlock4Size ==
              stringTableRecords * StringRecord::recordSize);

}  // namespace records
