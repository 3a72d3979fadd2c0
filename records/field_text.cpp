#include "records/field_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "codec/cp437.h"
#include "records/bytes.h"

namespace records {
namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool plainByte(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '|'; }
// CP437 letters, lines and signs, written as their UTF-8 characters; FFh is
// a no-break space, unseen in the text, so it is escaped like the controls.
bool glyphByte(unsigned char c) { return c >= 0x80 && c != 0xFF; }
bool writtenAsIs(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return plainByte(c) || glyphByte(c);
}

// A text needs quotes when written as it is it would read back otherwise:
// trimmed, split at "|", taken for a comment, a section, a quoted text or a
// column line.
bool needsQuotes(std::string_view s) {
    if (s.empty()) return false;
    if (s.front() == ' ' || s.back() == ' ') return true;
    if (s.front() == '#' || s.front() == '[' || s.front() == '"') return true;
    if (s.starts_with("columns")) return true;
    return !std::all_of(s.begin(), s.end(), writtenAsIs);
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

// The characters of a CP437 text in UTF-8, as the description holds them.
std::string glyphs(std::string_view s) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (glyphByte(c)) codec::appendUtf8(out, codec::cp437ToUnicode(c));
        else out += ch;
    }
    return out;
}

// UTF-8 text to CP437, appended to `out`; what is wrong otherwise.
std::string appendCp437(std::string_view utf8, std::string& out) {
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t start = at;
        char32_t cp = 0;
        if (!codec::decodeUtf8(utf8, at, cp)) {
            const auto b = static_cast<unsigned char>(utf8[start]);
            const std::string hex{hexDigits[b >> 4], hexDigits[b & 15]};
            return "not UTF-8: byte " + hex + "h (a CP437 byte is written \\x" + hex + " inside quotes)";
        }
        // ASCII, controls included, is itself.
        std::uint8_t byte = static_cast<std::uint8_t>(cp);
        if (cp >= 0x80 && !codec::unicodeToCp437(cp, byte)) {
            std::string code;
            for (char32_t rest = cp; rest != 0 || code.size() < 4; rest >>= 4) code.insert(code.begin(), hexDigits[rest & 15]);
            return "the character " + std::string(utf8.substr(start, at - start)) + " (U+" + code +
                   ") is not in code page 437";
        }
        out += static_cast<char>(byte);
    }
    return {};
}

// readText with the reason of a refusal.
std::string readTextWhy(std::string_view value, std::string& out) {
    out.clear();
    if (value.empty() || value.front() != '"') return appendCp437(value, out);
    const std::string quoting = "a quoted text ends in \" and escapes only \\\\, \\\" and \\xHH: " + std::string(value);
    if (value.size() < 2 || value.back() != '"') return quoting;
    value = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '"') return quoting;
        if (value[i] != '\\') {
            // A run of characters up to the next escape or quote.
            const std::size_t end = value.find_first_of("\"\\", i);
            const std::string_view run = value.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
            if (std::string why = appendCp437(run, out); !why.empty()) return why;
            i += run.size() - 1;
            continue;
        }
        if (++i == value.size()) return quoting;
        if (value[i] == '"' || value[i] == '\\') {
            out += value[i];
        } else if (value[i] == 'x' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
                   hexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            return quoting;
        }
    }
    return {};
}

}  // namespace

std::string textValue(std::string_view s) {
    if (!needsQuotes(s)) return glyphs(s);
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (plainByte(c)) {
            out += ch;
        } else if (glyphByte(c)) {
            codec::appendUtf8(out, codec::cp437ToUnicode(c));
        } else {
            out += "\\x";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        }
    }
    return out + '"';
}

bool readText(std::string_view value, std::string& out) { return readTextWhy(value, out).empty(); }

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
            if (std::string why = readTextWhy(value, s); !why.empty()) return why;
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
            if (std::string why = readTextWhy(value, s); !why.empty()) return why;
            if (s.size() != 1) return "one character expected: \"" + std::string(value) + "\"";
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
