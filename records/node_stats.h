// The first record of a node statistics file bbs<N>.dat: 350 bytes, of which
// the chart reads the week's and the month's figures. Later records are
// never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "records/field.h"

namespace records {

struct NodeStats {
    static constexpr std::size_t recordSize = 350;

    std::int32_t weekCalls = 0;
    std::int32_t weekUpFiles = 0;
    std::int32_t weekDnFiles = 0;
    std::int32_t weekUpBytes = 0;
    std::int32_t weekDnBytes = 0;
    std::int32_t monthCalls = 0;

    template <class Self, class Visit>
    static constexpr void visitFields(Self& s, Visit&& field) {
        field(FieldRow{"weekCalls", 262}, s.weekCalls);
        field(FieldRow{"weekUpFiles", 266}, s.weekUpFiles);
        field(FieldRow{"weekDnFiles", 270}, s.weekDnFiles);
        field(FieldRow{"weekUpBytes", 274}, s.weekUpBytes);
        field(FieldRow{"weekDnBytes", 278}, s.weekDnBytes);
        field(FieldRow{"monthCalls", 286}, s.monthCalls);
    }
};

inline NodeStats decodeNodeStats(std::span<const std::uint8_t> record) { return decodeRecord<NodeStats>(record); }

}  // namespace records
