#include "boards/synchronet_users.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "boards/record_walk.h"
#include "codec/cp437.h"

namespace boards::synchronet {
namespace {

constexpr char separator = '\t';

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

std::uint64_t unsignedIn(std::string_view text, unsigned base) {
    std::uint64_t value = 0;
    for (char c : text) {
        const int d = digitValue(c);
        if (d >= static_cast<int>(base)) break;
        if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / base)
            return std::numeric_limits<std::uint64_t>::max();
        value = value * base + static_cast<unsigned>(d);
    }
    return value;
}

// The misc field: hexadecimal, as the board writes and reads it.
std::uint32_t hexFlags(std::string_view text) {
    const std::uint64_t v = unsignedIn(text, 16);
    return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

bool hasFlagLetter(std::string_view letters, char flag) {
    for (char c : letters)
        if (c == flag || c == flag + ('a' - 'A')) return true;
    return false;
}

}  // namespace

std::int64_t counterValue(std::string_view text) {
    std::uint64_t v = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) v = unsignedIn(text.substr(2), 16);
    else if (!text.empty() && text[0] == '0') v = unsignedIn(text.substr(1), 8);
    else v = unsignedIn(text, 10);
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                                    : static_cast<std::int64_t>(v);
}

Charset charsetOf(std::string_view text) {
    bool beyondAscii = false;
    std::size_t at = 0;
    while (at < text.size()) {
        if (static_cast<std::uint8_t>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        char32_t cp = 0;
        if (!codec::decodeUtf8(text, at, cp)) return Charset::cp437;
        beyondAscii = true;
    }
    return beyondAscii ? Charset::utf8 : Charset::cp437;
}

Outcome decodeLine(std::span<const std::uint8_t> line, std::int64_t number, User& user, std::string& why) {
    user = User{};
    why.clear();
    if (line.size() != lineLength) {
        why = "a line of " + std::to_string(line.size()) + " bytes, not " + std::to_string(lineLength);
        return Outcome::damaged;
    }
    if (line[lineLength - 1] != '\n') {
        why = "the line does not end in LF at byte " + std::to_string(lineLength);
        return Outcome::damaged;
    }
    const std::string_view text(reinterpret_cast<const char*>(line.data()), lineLength - 1);
    // A line is text: an LF, CR or NUL inside it is a line out of place (a
    // torn write, a file that is not the user base).
    std::size_t stray = text.size();
    for (const char c : {'\n', '\r', '\0'}) stray = std::min(stray, text.substr(0, stray).find(c));
    if (stray < text.size()) {
        why = "byte " + std::to_string(stray + 1) + " of the line is " +
              (text[stray] == '\n' ? "an LF" : text[stray] == '\r' ? "a CR" : "a NUL") + ", which no field holds";
        return Outcome::damaged;
    }
    std::array<std::string_view, fieldCount> fields{};
    std::size_t start = 0;
    for (std::size_t f = 0; f < fieldCount && start < text.size(); ++f) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // The last field runs to the end only when a line was filled to
            // the brim without its TAB: not the board's layout.
            why = "field " + std::to_string(f) + " is not ended by a TAB";
            return Outcome::damaged;
        }
        fields[f] = text.substr(start, end - start);
        start = end + 1;
    }

    const std::uint32_t misc = hexFlags(fields[fieldMisc]);
    if (misc & miscDeleted) return Outcome::deleted;
    if (fields[fieldAlias].empty()) return Outcome::vacant;

    user.number = number;
    user.name.assign(fields[fieldAlias]);
    user.location.assign(fields[fieldLocation]);
    // A record is of one charset: UTF-8 when a text is UTF-8 beyond ASCII
    // and the other is not CP437 beyond it.
    const auto beyondAscii = [](std::string_view t) {
        for (char c : t)
            if (static_cast<std::uint8_t>(c) >= 0x80) return true;
        return false;
    };
    const Charset nameSet = charsetOf(user.name);
    const Charset placeSet = charsetOf(user.location);
    const bool anyUtf8 = nameSet == Charset::utf8 || placeSet == Charset::utf8;
    const bool anyCp437 = (nameSet == Charset::cp437 && beyondAscii(user.name)) ||
                          (placeSet == Charset::cp437 && beyondAscii(user.location));
    user.charset = anyUtf8 && !anyCp437 ? Charset::utf8 : Charset::cp437;
    user.calls = counterValue(fields[fieldLogons]);
    user.upBytes = counterValue(fields[fieldUploadBytes]);
    user.upFiles = counterValue(fields[fieldUploadFiles]);
    user.downBytes = counterValue(fields[fieldDownloadBytes]);
    user.downFiles = counterValue(fields[fieldDownloadFiles]);
    user.sysop = counterValue(fields[fieldLevel]) >= sysopLevel;
    user.guest = hasFlagLetter(fields[fieldRestrictions], 'G');
    user.inactive = (misc & miscInactive) != 0;
    return Outcome::user;
}

}  // namespace boards::synchronet

namespace boards {

ReadFailure readSynchronetUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes) {
    return readSynchronetUsers(host, hostPath, each, notes, WalkLimits{});
}

ReadFailure readSynchronetUsers(host::Host& host, const std::string& hostPath, const UserSink& each, ReadNotes& notes,
                        const WalkLimits& limits) {
    using namespace synchronet;
    User user;
    std::string why;
    return walkRecords(
        host, hostPath, lineLength, 0,
        [&](std::int64_t index, std::span<const std::uint8_t> line, bool again) {
            // Line 0 holds user 1.
            const Outcome outcome = decodeLine(line, index + 1, user, why);
            if (outcome == Outcome::damaged) {
                if (!again) return false;
                ++notes.skipped;
                if (notes.firstSkip.empty()) notes.firstSkip = "user " + std::to_string(index + 1) + ": " + why;
                return true;
            }
            if (outcome == Outcome::user) each(user);
            return true;
        },
        notes, limits);
}

}  // namespace boards
