// Little-endian field decoding from a record's bytes, by offset. Records are
// never cast from packed structs: every field is read from its stated offset.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "records/counted_string.h"

namespace records {

inline std::uint8_t u8At(std::span<const std::uint8_t> r, std::size_t off) { return r[off]; }
inline bool boolAt(std::span<const std::uint8_t> r, std::size_t off) { return r[off] != 0; }
inline std::uint16_t u16At(std::span<const std::uint8_t> r, std::size_t off) {
    return static_cast<std::uint16_t>(r[off] | (r[off + 1] << 8));
}
inline std::uint32_t u32At(std::span<const std::uint8_t> r, std::size_t off) {
    return static_cast<std::uint32_t>(r[off]) | (static_cast<std::uint32_t>(r[off + 1]) << 8) |
           (static_cast<std::uint32_t>(r[off + 2]) << 16) | (static_cast<std::uint32_t>(r[off + 3]) << 24);
}
inline std::int32_t i32At(std::span<const std::uint8_t> r, std::size_t off) {
    return static_cast<std::int32_t>(u32At(r, off));
}
inline double doubleAt(std::span<const std::uint8_t> r, std::size_t off) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | r[off + static_cast<std::size_t>(i)];
    return std::bit_cast<double>(bits);
}
// A counted text of capacity N at `off`; the field occupies N + 1 bytes, and
// any bytes past the end of the record are treated as absent.
template <std::size_t N>
CountedString<N> textAt(std::span<const std::uint8_t> r, std::size_t off) {
    std::size_t avail = off < r.size() ? std::min(r.size() - off, N + 1) : 0;
    return CountedString<N>::decode(r.subspan(off < r.size() ? off : r.size(), avail));
}

// Encoders for the test fixture builders and the sample tool.
inline void putU8(std::span<std::uint8_t> r, std::size_t off, std::uint8_t v) { r[off] = v; }
inline void putU16(std::span<std::uint8_t> r, std::size_t off, std::uint16_t v) {
    r[off] = static_cast<std::uint8_t>(v);
    r[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(std::span<std::uint8_t> r, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putI32(std::span<std::uint8_t> r, std::size_t off, std::int32_t v) {
    putU32(r, off, static_cast<std::uint32_t>(v));
}
inline void putDouble(std::span<std::uint8_t> r, std::size_t off, double v) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) r[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
}
// Writes a length byte and the text (raw length byte allowed for hostile fixtures).
inline void putText(std::span<std::uint8_t> r, std::size_t off, std::string_view text, int lengthByte = -1) {
    r[off] = static_cast<std::uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(text.size()));
    if (!text.empty()) std::memcpy(r.data() + off + 1, text.data(), text.size());
}

}  // namespace records
