#include "records/field_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "records/bytes.h"

namespace records {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool plainByte(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '|'; }

// A text needs quotes when written as it is it would read back otherwise:
// trimmed, split at "|", taken for a comment, a section, a quoted text or a
// column line.
bool needsQuotes(std::string_view s) {
    if (s.empty()) return false;
    if (s.front() == ' ' || s.back() == ' ') return true;
    if (s.front() == '#' || s.front() == '[' || s.front() == '"') return true;
    if (s.starts_with("columns")) return true;
    return !std::all_of(s.begin(), s.end(), [](char c) { return plainByte(static_cast<unsigned char>(c)); });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string numberError(std::string_view value, long long low, unsigned long long high) {
    return "not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": \"" +
           std::string(value) + "\"";
}

// A decimal integer within [low, high], the whole value.
bool integer(std::string_view value, long long low, long long high, long long& out) {
    const char* first = value.data();
    const char* last = first + value.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, out);
    return !value.empty() && ec == std::errc() && end == last && out >= low && out <= high;
}

std::string realText(double v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

bool real(std::string_view value, double& out) {
    const char* first = value.data();
    const char* last = first + value.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, out);
    return !value.empty() && ec == std::errc() && end == last;
}

}  // namespace

std::string textValue(std::string_view s) {
    if (!needsQuotes(s)) return std::string(s);
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (plainByte(c)) {
            out += ch;
        } else {
            out += "\\x";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        }
    }
    return out + '"';
}

bool readText(std::string_view value, std::string& out) {
    out.clear();
    if (value.empty() || value.front() != '"') {
        out = value;
        return true;
    }
    if (value.size() < 2 || value.back() != '"') return false;
    value = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') return false;
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) return false;
        if (value[i] == '"' || value[i] == '\\') {
            out += value[i];
        } else if (value[i] == 'x' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
                   hexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

std::string fieldText(std::span<const std::uint8_t> r, const Field& f) {
    const std::size_t o = f.offset;
    switch (f.kind) {
        case FieldKind::text: {
            const std::size_t length = std::min<std::size_t>(r[o], f.capacity);
            return textValue(std::string_view(reinterpret_cast<const char*>(r.data() + o + 1), length));
        }
        case FieldKind::u8:
        case FieldKind::boolean: return std::to_string(u8At(r, o));
        case FieldKind::character: return textValue(std::string(1, static_cast<char>(u8At(r, o))));
        case FieldKind::u16: return std::to_string(u16At(r, o));
        case FieldKind::u32: return std::to_string(u32At(r, o));
        case FieldKind::i32: return std::to_string(i32At(r, o));
        case FieldKind::real: return realText(doubleAt(r, o));
        case FieldKind::bytes: {
            std::string out;
            for (std::size_t i = 0; i < f.capacity; ++i) {
                out += hexDigits[r[o + i] >> 4];
                out += hexDigits[r[o + i] & 15];
            }
            return out;
        }
    }
    return {};
}

std::string setFieldFromText(std::span<std::uint8_t> r, const Field& f, std::string_view value) {
    const std::size_t o = f.offset;
    long long n = 0;
    switch (f.kind) {
        case FieldKind::text: {
            std::string s;
            if (!readText(value, s)) return "a quoted text ends in \" and escapes only \\\\, \\\" and \\xHH: " + std::string(value);
            if (s.size() > f.capacity)
                return "text longer than " + std::to_string(f.capacity) + " characters: \"" + std::string(value) + "\"";
            putU8(r, o, static_cast<std::uint8_t>(s.size()));
            std::copy(s.begin(), s.end(), r.begin() + static_cast<std::ptrdiff_t>(o + 1));
            return {};
        }
        case FieldKind::u8:
        case FieldKind::boolean:
            if (!integer(value, 0, 255, n)) return numberError(value, 0, 255);
            putU8(r, o, static_cast<std::uint8_t>(n));
            return {};
        case FieldKind::character: {
            std::string s;
            if (!readText(value, s) || s.size() != 1) return "one character expected: \"" + std::string(value) + "\"";
            putU8(r, o, static_cast<std::uint8_t>(s[0]));
            return {};
        }
        case FieldKind::u16:
            if (!integer(value, 0, 0xFFFF, n)) return numberError(value, 0, 0xFFFF);
            putU16(r, o, static_cast<std::uint16_t>(n));
            return {};
        case FieldKind::u32:
            if (!integer(value, 0, 0xFFFFFFFFll, n)) return numberError(value, 0, 0xFFFFFFFFull);
            putU32(r, o, static_cast<std::uint32_t>(n));
            return {};
        case FieldKind::i32:
            if (!integer(value, INT32_MIN, INT32_MAX, n)) return numberError(value, INT32_MIN, INT32_MAX);
            putI32(r, o, static_cast<std::int32_t>(n));
            return {};
        case FieldKind::real: {
            double v = 0;
            if (!real(value, v)) return "not a number: \"" + std::string(value) + "\"";
            putDouble(r, o, v);
            return {};
        }
        case FieldKind::bytes: {
            if (value.size() != 2 * f.capacity) return std::to_string(f.capacity) + " bytes in hex expected";
            for (std::size_t i = 0; i < f.capacity; ++i) {
                const int hi = hexValue(value[2 * i]);
                const int lo = hexValue(value[2 * i + 1]);
                if (hi < 0 || lo < 0) return "not hex: \"" + std::string(value) + "\"";
                r[o + i] = static_cast<std::uint8_t>(hi * 16 + lo);
            }
            return {};
        }
    }
    return {};
}

}  // namespace records
