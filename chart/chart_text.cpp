#include "chart/chart_text.h"

#include <algorithm>

#include "files/files.h"
#include "process/runtime.h"

namespace chart {

bool fileExists(host::Host& host, std::string_view name) {
    files::TextFile probe;
    if (host::FileError failure = probe.openRead(host, name)) {
        // Only a file that is not there is absent; a probe the host could not
        // make would otherwise drop a node's totals or the colours unnoticed.
        if (!host::meansAbsent(failure)) process::runtimeError(failure, host::Operation::open, name);
        return false;
    }
    // The probe only reads; a failing close of it changes nothing on disk.
    (void)probe.close();
    return true;
}

std::string numToText(std::int64_t n) {
    // Digits are built from the magnitude as unsigned, so the most negative
    // value needs no special case.
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string padRight(std::string_view s, std::size_t w) {
    w = std::min(w, maxTextLength);
    std::string out(s.substr(0, std::min(s.size(), w)));
    out.resize(w, ' ');
    return out;
}

std::string padLeft(std::string_view s, std::size_t w) {
    w = std::min(w, maxTextLength);
    if (s.size() >= w) return std::string(s.substr(s.size() - w));
    return std::string(w - s.size(), ' ') + std::string(s);
}

std::string groupThousands(std::string_view t, std::size_t c) {
    c = std::min(c, maxTextLength);
    std::string out(t);
    std::size_t n = out.size();
    // A minus sign is not a digit: no mark goes between it and the digits, so
    // a negative count shows as -123, not -.123.
    std::size_t sign = (!out.empty() && out[0] == '-') ? 1 : 0;
    while (n > 3 + sign) {
        n -= 3;
        // Once a cut has shortened the text below n, the mark goes at its end.
        out.insert(std::min(n, out.size()), 1, '.');
        if (out.size() > c) out.resize(c);
    }
    return out;
}

std::string cutTo(std::string_view t, std::size_t c) {
    return std::string(t.substr(0, std::min(t.size(), c)));
}

}  // namespace chart
