// One record of the user base USERS.DAT: 1000 bytes, no file header. The record
// is looked at in place, in the read buffer: ranking reads only upBytes for
// most records and decodes the other fields only for a record that enters the
// table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "records/bytes.h"
#include "records/counted_string.h"

namespace chart {

class UserRecord {
public:
    static constexpr std::size_t recordSize = 1000;

    // Field offsets in the record (little-endian numbers).
    static constexpr std::size_t offUserName = 0;       // counted text, capacity 30
    static constexpr std::size_t offUserLocation = 31;  // counted text, capacity 30
    static constexpr std::size_t offCarried215 = 215;   // signed 32-bit
    static constexpr std::size_t offCalls = 219;        // signed 32-bit
    static constexpr std::size_t offCarried227 = 227;   // signed 32-bit
    static constexpr std::size_t offCarried231 = 231;   // signed 32-bit
    static constexpr std::size_t offCarried235 = 235;   // 8-byte real
    static constexpr std::size_t offCarried243 = 243;   // 8-byte real
    static constexpr std::size_t offCarried259 = 259;   // signed 32-bit
    static constexpr std::size_t offUpBytes = 275;      // signed 32-bit, the ranking key
    static constexpr std::size_t offUpFiles = 279;      // signed 32-bit
    static constexpr std::size_t offCarried323 = 323;   // counted text, capacity 8
    static constexpr std::size_t offCarried332 = 332;   // counted text, capacity 8

    // `bytes` must hold a whole record and outlive this view.
    explicit UserRecord(std::span<const std::uint8_t> bytes) : bytes_(bytes.first(recordSize)) {}

    CountedString<30> userName() const { return records::textAt<30>(bytes_, offUserName); }
    CountedString<30> userLocation() const { return records::textAt<30>(bytes_, offUserLocation); }
    std::int32_t calls() const { return records::i32At(bytes_, offCalls); }
    std::int32_t upBytes() const { return records::i32At(bytes_, offUpBytes); }
    std::int32_t upFiles() const { return records::i32At(bytes_, offUpFiles); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace chart
