// The kit's door state and its block of heap pointers. Both live in blocks of
// the kit's heap from the door set-up to the shutdown; neither is ever read
// from or written to a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/counted_string.h"
#include "records/field.h"
#include "records/string_table.h"

namespace records {

// The fields in the kit's record order. kit1 to kit10, kitTime and kitBytes
// are kit fields that no part of this system reads; they are kept, with the
// start values the set-up gives them, so that the state holds what the kit's
// own state holds and the named fields keep their places in the record.
struct DoorState {
    static constexpr std::size_t blockSize = 1262;  // heap block the state occupies
    static constexpr std::size_t recordSize = blockSize;

    std::uint8_t node = 0;
    std::int32_t kit1 = 0;
    std::int32_t kit2 = 0;
    std::uint8_t kit3 = 0;
    std::uint8_t kit4 = 0;
    std::uint8_t kit5 = 0;
    std::uint8_t screenRows = 0;
    std::uint8_t kit6 = 0;
    std::int32_t timeLimit = 0;
    CountedString<5> eventTime;
    std::uint8_t eventCode = 0;
    CountedString<30> eventParam;
    CountedString<5> kitTime;
    std::uint8_t statusPage = 0;
    std::array<std::uint8_t, 9> kitBytes{};
    CountedString<8> startTime;
    std::uint32_t sxDoorStamp = 0;
    std::uint8_t kit7 = 0;
    std::uint8_t kit8 = 0;
    std::uint16_t kit9 = 0;
    std::uint8_t kit10 = 0;

    // Offsets in the kit's block, the fields packed in record order.
    template <class Self, class Visit>
    static constexpr void visitFields(Self& s, Visit&& field) {
        field(FieldRow{"node", 0}, s.node);
        field(FieldRow{"kit1", 1}, s.kit1);
        field(FieldRow{"kit2", 5}, s.kit2);
        field(FieldRow{"kit3", 9}, s.kit3);
        field(FieldRow{"kit4", 10}, s.kit4);
        field(FieldRow{"kit5", 11}, s.kit5);
        field(FieldRow{"screenRows", 12}, s.screenRows);
        field(FieldRow{"kit6", 13}, s.kit6);
        field(FieldRow{"timeLimit", 14}, s.timeLimit);
        field(FieldRow{"eventTime", 18}, s.eventTime);
        field(FieldRow{"eventCode", 24}, s.eventCode);
        field(FieldRow{"eventParam", 25}, s.eventParam);
        field(FieldRow{"kitTime", 56}, s.kitTime);
        field(FieldRow{"statusPage", 62}, s.statusPage);
        field(FieldRow{"kitBytes", 63}, s.kitBytes);
        field(FieldRow{"startTime", 72}, s.startTime);
        field(FieldRow{"sxDoorStamp", 81}, s.sxDoorStamp);
        field(FieldRow{"kit7", 85}, s.kit7);
        field(FieldRow{"kit8", 86}, s.kit8);
        field(FieldRow{"kit9", 87}, s.kit9);
        field(FieldRow{"kit10", 89}, s.kit10);
    }
};
static_assert(sizeof(DoorState) <= DoorState::blockSize);
static_assert(detail::layoutIsSound<DoorState>());

// Eight pointer slots, in the kit's slot order; three are left unset.
struct DoorBlocks {
    static constexpr std::size_t blockSize = 32;

    void* unset1 = nullptr;
    void* unset2 = nullptr;
    std::uint8_t* stringBlock1 = nullptr;
    std::uint8_t* stringBlock2 = nullptr;
    std::uint8_t* stringBlock3 = nullptr;
    std::uint8_t* stringBlock4 = nullptr;
    void* unset7 = nullptr;
    DoorState* doorState = nullptr;
};

}  // namespace records
