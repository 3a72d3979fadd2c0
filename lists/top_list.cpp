#include "lists/top_list.h"

#include <algorithm>
#include <optional>

#include "codec/cp437.h"

namespace lists {
namespace {

// The longest name a user record holds: no longer handle can match one.
constexpr std::size_t longestHandle = 30;

// CP437's lower-case letters and their capitals: ASCII and the accented
// pairs the code page has.
unsigned char upperCp437(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    switch (c) {
        case 0x81: return 0x9A;  // u umlaut
        case 0x82: return 0x90;  // e acute
        case 0x84: return 0x8E;  // a umlaut
        case 0x86: return 0x8F;  // a ring
        case 0x87: return 0x80;  // c cedilla
        case 0x91: return 0x92;  // ae
        case 0x94: return 0x99;  // o umlaut
        case 0xA4: return 0xA5;  // n tilde
        default: return c;
    }
}

// The name as the list shows it, for comparing: control bytes (00h-1Fh,
// 7Fh) as blanks, blanks and FFh (the no-break space) trimmed at both ends,
// letters in capitals; "@" stays itself.
std::string comparable(std::string_view name) {
    std::string shown(name);
    for (char& ch : shown) {
        const auto b = static_cast<unsigned char>(ch);
        ch = static_cast<char>(b < 0x20 || b == 0x7F ? ' ' : upperCp437(b));
    }
    const std::string_view blanks = " \xFF";
    const auto first = shown.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = shown.find_last_not_of(blanks);
    return shown.substr(first, last - first + 1);
}

// A line of the exclusion file as CP437: UTF-8 when it is well-formed (a
// character CP437 lacks makes it match no name: none), else its bytes as
// CP437 already.
std::optional<std::string> lineAsCp437(std::string_view line) {
    std::string cp437;
    for (std::size_t at = 0; at < line.size();) {
        char32_t code = 0;
        if (!codec::decodeUtf8(line, at, code)) return std::string(line);
        std::uint8_t byte = 0;
        if (code < 0x80) byte = static_cast<std::uint8_t>(code);
        else if (!codec::unicodeToCp437(code, byte)) return std::nullopt;
        cp437 += static_cast<char>(byte);
    }
    return cp437;
}

}  // namespace

bool sameShownName(std::string_view a, std::string_view b) {
    const std::string left = comparable(a);
    return !left.empty() && left == comparable(b);
}

void Exclusions::addLine(std::string_view line) {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (line.substr(0, byteOrderMark.size()) == byteOrderMark) line.remove_prefix(byteOrderMark.size());
    const auto comment = line.find(';');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    const std::optional<std::string> cp437 = lineAsCp437(line);
    if (!cp437) return;
    std::string handle = comparable(*cp437);
    if (!handle.empty() && handle.size() <= longestHandle) handles_.insert(std::move(handle));
}

bool Exclusions::excludes(std::string_view name) const {
    return !handles_.empty() && handles_.count(comparable(name)) != 0;
}

bool TopList::wouldEnter(const Value& value, std::string_view name) const {
    if (rules_.hideZero && value.isZero()) return false;
    if (rows_.size() == rules_.top && compare(value, rows_.back().value) <= 0) return false;
    return rules_.exclusions == nullptr || !rules_.exclusions->excludes(name);
}

void TopList::offer(TopRow row) {
    if (!wouldEnter(row.value, row.user.name)) return;
    // Before the first smaller value, so behind all equal ones.
    auto place = std::find_if(rows_.begin(), rows_.end(),
                              [&row](const TopRow& r) { return compare(r.value, row.value) < 0; });
    rows_.insert(place, std::move(row));
    if (rows_.size() > rules_.top) rows_.pop_back();
}

std::size_t TopList::placeOf(const UserId& user) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].user == user) return i + 1;
    return 0;
}

}  // namespace lists
