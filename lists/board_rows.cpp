#include "lists/board_rows.h"

#include <cstdint>

#include "chart/rank_rows.h"
#include "codec/cp437.h"

namespace lists {
namespace {

bool wellFormedUtf8(std::string_view text) {
    std::size_t at = 0;
    char32_t codePoint = 0;
    while (at < text.size())
        if (!codec::decodeUtf8(text, at, codePoint)) return false;
    return true;
}

}  // namespace

std::string cp437Of(std::string_view text, boards::Charset charset) {
    if (charset == boards::Charset::cp437 || !wellFormedUtf8(text)) return std::string(text);
    std::string out;
    std::size_t at = 0;
    char32_t codePoint = 0;
    while (at < text.size()) {
        codec::decodeUtf8(text, at, codePoint);
        std::uint8_t byte = 0;
        // A control character (C0, DEL, C1) is shown as a blank, as the
        // chart shows a control byte.
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) out += ' ';
        else if (codec::unicodeToCp437(codePoint, byte)) out += static_cast<char>(byte);
        else out += missingGlyph;
    }
    return out;
}

std::string shownUtf8(std::string_view text, boards::Charset charset) {
    if (charset == boards::Charset::cp437 || !wellFormedUtf8(text))
        return codec::cp437ToUtf8(chart::shownText(text), true);
    std::string out;
    std::size_t at = 0;
    char32_t codePoint = 0;
    while (at < text.size()) {
        codec::decodeUtf8(text, at, codePoint);
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) codePoint = U' ';
        else if (codePoint == U'@') codePoint = U'\u00AA';
        codec::appendUtf8(out, codePoint);
    }
    return out;
}

Counters countersOf(const boards::User& u) {
    return Counters::fromArray({u.upBytes, u.upFiles, u.calls, u.downFiles, u.downBytes});
}

TopRow rowOf(const boards::User& user, const Counters& figures, const Value& value) {
    TopRow row;
    row.user = {user.number, user.name};
    row.entry.userName.assign(cp437Of(user.name, user.charset));
    row.entry.userLocation.assign(cp437Of(user.location, user.charset));
    row.figures = figures;
    row.value = value;
    row.chartRecord = false;
    row.jsonName = shownUtf8(user.name, user.charset);
    row.jsonLocation = shownUtf8(user.location, user.charset);
    return row;
}

}  // namespace lists
