// A record layout declared once. Each layout struct lists its fields in one
// function, visitFields, one row per field: the field's name, its byte offset
// in the record and the member that holds it; the member's type gives the
// kind and capacity. From that single list come
//   - fieldTable<R>: the table (name, offset, kind, capacity) that the sample
//     maker, the inspector and the checks walk by name;
//   - decodeRecord<R>: the decoder, reading every field from its offset;
//   - fieldNamed<R>("name"): a field's entry at compile time, for code that
//     reads one field in place (the ranking's key).
// Numbers are little-endian and read byte by byte, never through a cast.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "records/bytes.h"
#include "records/counted_string.h"

namespace records {

enum class FieldKind : std::uint8_t {
    text,       // CountedString: length byte, then `capacity` characters
    u8,         // unsigned 8-bit
    boolean,    // one byte, 0 false, anything else true
    character,  // one byte taken as a character
    u16,        // unsigned 16-bit
    u32,        // unsigned 32-bit
    i32,        // signed 32-bit
    real,       // 8-byte IEEE 754 double
    bytes,      // `capacity` bytes carried as they are
};

struct Field {
    std::string_view name;
    std::size_t offset = 0;
    FieldKind kind = FieldKind::u8;
    std::size_t capacity = 0;  // characters of a text, bytes of a byte run; 0 otherwise
    bool secret = false;       // a password: shown only as set or unset
    bool openEnded = false;    // a text whose length byte is taken at face value: it may run over later fields

    // Bytes the field occupies in the record.
    constexpr std::size_t width() const {
        switch (kind) {
            case FieldKind::text: return capacity + 1;
            case FieldKind::u16: return 2;
            case FieldKind::u32:
            case FieldKind::i32: return 4;
            case FieldKind::real: return 8;
            case FieldKind::bytes: return capacity;
            default: return 1;
        }
    }
    constexpr std::size_t end() const { return offset + width(); }
};

// What a row of visitFields gives besides the member.
struct FieldRow {
    std::string_view name;
    std::size_t offset;
    bool secret = false;
    bool openEnded = false;
};
inline constexpr bool secret = true;

namespace detail {

template <class T> struct IsCountedString : std::false_type {};
template <std::size_t N> struct IsCountedString<CountedString<N>> : std::true_type {};
template <class T> struct IsByteArray : std::false_type {};
template <std::size_t N> struct IsByteArray<std::array<std::uint8_t, N>> : std::true_type {};

template <class T>
constexpr Field fieldOf(const FieldRow& row) {
    Field f{row.name, row.offset, FieldKind::u8, 0, row.secret, row.openEnded};
    if constexpr (IsCountedString<T>::value) {
        f.kind = FieldKind::text;
        f.capacity = T::capacity;
    } else if constexpr (IsByteArray<T>::value) {
        f.kind = FieldKind::bytes;
        f.capacity = std::tuple_size_v<T>;
    } else if constexpr (std::is_same_v<T, bool>) {
        f.kind = FieldKind::boolean;
    } else if constexpr (std::is_same_v<T, char>) {
        f.kind = FieldKind::character;
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        f.kind = FieldKind::u8;
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        f.kind = FieldKind::u16;
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        f.kind = FieldKind::u32;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        f.kind = FieldKind::i32;
    } else if constexpr (std::is_same_v<T, double>) {
        f.kind = FieldKind::real;
    } else {
        static_assert(!sizeof(T), "a record field has no kind for this member type");
    }
    return f;
}

template <class R>
constexpr std::size_t fieldCount() {
    R r{};
    std::size_t n = 0;
    R::visitFields(r, [&n](const FieldRow&, auto&) { ++n; });
    return n;
}

template <class R>
constexpr auto makeFieldTable() {
    std::array<Field, fieldCount<R>()> table{};
    R r{};
    std::size_t i = 0;
    R::visitFields(r, [&](const FieldRow& row, auto& member) {
        table[i++] = fieldOf<std::remove_cvref_t<decltype(member)>>(row);
    });
    return table;
}

// Fields in offset order, each inside the record, none overlapping the next
// (an open-ended text only starts before the next field).
template <class R>
constexpr bool layoutIsSound() {
    const auto table = makeFieldTable<R>();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].end() > R::recordSize) return false;
        if (i + 1 < table.size() && table[i].end() > table[i + 1].offset &&
            !(table[i].openEnded && table[i].offset < table[i + 1].offset))
            return false;
    }
    return true;
}

template <class T>
void decodeMember(std::span<const std::uint8_t> r, std::size_t off, T& member) {
    if constexpr (IsCountedString<T>::value) {
        member = textAt<T::capacity>(r, off);
    } else if constexpr (IsByteArray<T>::value) {
        for (std::size_t i = 0; i < member.size(); ++i) member[i] = r[off + i];
    } else if constexpr (std::is_same_v<T, bool>) {
        member = boolAt(r, off);
    } else if constexpr (std::is_same_v<T, char>) {
        member = static_cast<char>(u8At(r, off));
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        member = u8At(r, off);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        member = u16At(r, off);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        member = u32At(r, off);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        member = i32At(r, off);
    } else if constexpr (std::is_same_v<T, double>) {
        member = doubleAt(r, off);
    }
}

}  // namespace detail

// The layout's table, in offset order.
template <class R>
inline constexpr auto fieldTable = detail::makeFieldTable<R>();

// The entry of the named field; a name the layout lacks does not compile
// where the call is a constant expression.
template <class R>
constexpr const Field& fieldNamed(std::string_view name) {
    for (const Field& f : fieldTable<R>)
        if (f.name == name) return f;
    throw "no field of that name in the layout";
}

// A record decoded from its bytes, every field from its offset. A span
// shorter than the record gives the all-zero record.
template <class R>
R decodeRecord(std::span<const std::uint8_t> bytes) {
    static_assert(detail::layoutIsSound<R>(), "fields overlap or reach past the record");
    R r{};
    if (bytes.size() < R::recordSize) return r;
    R::visitFields(r, [&](const FieldRow& row, auto& member) { detail::decodeMember(bytes, row.offset, member); });
    return r;
}

}  // namespace records
