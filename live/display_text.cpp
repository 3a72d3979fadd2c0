#include "live/display_text.h"

#include <cstdint>

#include "process/ansi.h"

namespace live {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string displayLine(std::string_view text, bool ansi) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '@' && i + 3 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x') && hexDigit(text[i + 2]) >= 0 &&
            hexDigit(text[i + 3]) >= 0) {
            if (ansi) {
                const auto attribute = static_cast<std::uint8_t>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
                out += process::ansi::sgr(attribute, true);
            }
            i += 3;
            continue;
        }
        if (c == '\x1b' && !ansi) continue;
        out += c;
    }
    return out;
}

}  // namespace live
