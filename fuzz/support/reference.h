// Small reference models, written from the documented rules independently of
// the code under test, for differential checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz::reference {

// The kit's text to number: leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, and nothing else; the value in 32
// bits (a decimal magnitude beyond 2147483647 or a hexadecimal one beyond
// 32 bits gives 0), the sign applied, its low 16 bits as a signed number.
// nullopt where the rules leave the answer open (a decimal magnitude of
// exactly 2^31 with a minus sign).
inline std::optional<std::int16_t> textToNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    }
    if (i == text.size()) return 0;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFull * 16) value = 0xFFFFFFFFull * 16;  // saturate: already too large
    }
    if (hex ? value > 0xFFFFFFFFull : value > 0x7FFFFFFFull) {
        if (!hex && negative && value == 0x80000000ull) return std::nullopt;
        return 0;
    }
    std::uint32_t v32 = static_cast<std::uint32_t>(value);
    if (negative) v32 = 0u - v32;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v32 & 0xFFFF));
}

// Lines of a text file as the colour file is read: LF ends a line and a CR
// just before it is dropped; a last line without LF counts when it has bytes
// (a lone CR there also counts as a line end).
inline std::vector<std::string> textLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string line(bytes.substr(start, end - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return lines;
}

// The chart's digit grouping, step by step as documented: n is the length
// before any change; while n > 3, n -= 3, a "." goes after the first n
// characters, and the text is cut to c characters. A leading minus sign is
// not a digit and gets no mark after it (-123, not -.123), as the chart
// writes negative counts.
inline std::string groupThousands(std::string t, std::size_t c) {
    std::size_t n = t.size();
    const std::size_t sign = !t.empty() && t[0] == '-' ? 1 : 0;
    while (n > 3 + sign) {
        n -= 3;
        t.insert(n, 1, '.');
        if (t.size() > c) t.resize(c);
    }
    return t;
}

inline std::string padRight(std::string_view s, std::size_t w) {
    std::string out(s.substr(0, std::min(s.size(), w)));
    out.resize(w, ' ');
    return out;
}

inline std::string padLeft(std::string_view s, std::size_t w) {
    if (s.size() >= w) return std::string(s.substr(s.size() - w));
    return std::string(w - s.size(), ' ') + std::string(s);
}

inline std::string cutTo(std::string_view s, std::size_t c) { return std::string(s.substr(0, std::min(s.size(), c))); }

// A user's text as a row shows it: every control byte (00h-1Fh, 7Fh)
// becomes a blank, "@" the CP437 feminine ordinal A6h.
inline std::string shownOnOneLine(std::string_view text) {
    std::string shown(text);
    for (char& ch : shown) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) ch = ' ';
        if (ch == '@') ch = '\xA6';
    }
    return shown;
}

// One ranking row without colour codes: 77 visible columns.
inline std::string bareRankRow(std::size_t slot, std::string_view name, std::string_view location, std::int64_t upBytes,
                               std::int64_t upFiles, std::int64_t calls) {
    std::string rank = (slot < 10 ? " " : "") + std::to_string(slot);
    std::string bytesText = groupThousands(cutTo(std::to_string(upBytes), 14), 14);
    std::string filesText = groupThousands(cutTo(std::to_string(upFiles), 6), 6);
    std::string callsText = cutTo(std::to_string(calls), 3);
    return "  " + rank + ". " + padRight(shownOnOneLine(name), 21) + " " + padRight(shownOnOneLine(location), 22) + " " + padLeft(bytesText, 12) + " " +
           padLeft(filesText, 7) + " " + padLeft(callsText, 5);
}

}  // namespace fuzz::reference
