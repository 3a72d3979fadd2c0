#include "lists/counters.h"

#include <array>
#include <cmath>
#include <utility>

namespace lists {
namespace {

constexpr std::array<std::pair<Key, std::string_view>, 6> keyNames = {{
    {Key::upBytes, "up-bytes"},
    {Key::upFiles, "up-files"},
    {Key::calls, "calls"},
    {Key::downFiles, "down-files"},
    {Key::downBytes, "down-bytes"},
    {Key::ratio, "ratio"},
}};

// 128-bit products for the exact comparison of fractions.
__extension__ typedef __int128 Wide;

std::int64_t count(std::int32_t figure) { return figure < 0 ? 0 : figure; }

}  // namespace

std::string_view keyName(Key key) {
    for (const auto& [k, name] : keyNames)
        if (k == key) return name;
    return keyNames.front().second;
}

std::optional<Key> keyNamed(std::string_view name) {
    for (const auto& [k, n] : keyNames)
        if (n == name) return k;
    return std::nullopt;
}

std::string keyNameList() {
    std::string list;
    for (std::size_t i = 0; i < keyNames.size(); ++i) {
        if (i > 0) list += i + 1 == keyNames.size() ? " or " : ", ";
        list += keyNames[i].second;
    }
    return list;
}

Counters Counters::fromArray(const std::array<std::int64_t, count>& a) {
    Counters c;
    c.upBytes = a[0] < 0 ? 0 : a[0];
    c.upFiles = a[1] < 0 ? 0 : a[1];
    c.calls = a[2] < 0 ? 0 : a[2];
    c.downFiles = a[3] < 0 ? 0 : a[3];
    c.downBytes = a[4] < 0 ? 0 : a[4];
    return c;
}

std::int64_t byteCount(double figure) {
    if (!(figure > 0)) return 0;  // negative, zero or not a number
    // 2^63 is exactly representable; anything at or above it is held.
    if (figure >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<std::int64_t>(figure);
}

// Only the five fields are read: the pass looks at every record.
Counters countersOf(const records::UserRecord& record) {
    using records::UserFields;
    const auto bytes = record.bytes();
    Counters c;
    c.upBytes = count(record.upBytes());
    c.upFiles = count(record.upFiles());
    c.calls = count(record.calls());
    c.downFiles = count(records::i32At(bytes, records::fieldNamed<UserFields>("downloadFiles").offset));
    c.downBytes = byteCount(records::doubleAt(bytes, records::fieldNamed<UserFields>("downloadBytes").offset));
    return c;
}

Counters recordFigures(const records::UserRecord& record) {
    using records::UserFields;
    const auto bytes = record.bytes();
    const double down = records::doubleAt(bytes, records::fieldNamed<UserFields>("downloadBytes").offset);
    Counters c;
    c.upBytes = record.upBytes();
    c.upFiles = record.upFiles();
    c.calls = record.calls();
    c.downFiles = records::i32At(bytes, records::fieldNamed<UserFields>("downloadFiles").offset);
    // 2^63 is exactly representable: at or beyond it either way is held.
    if (std::isnan(down)) c.downBytes = 0;
    else if (down >= 9223372036854775808.0) c.downBytes = INT64_MAX;
    else if (down <= -9223372036854775808.0) c.downBytes = INT64_MIN;
    else c.downBytes = static_cast<std::int64_t>(down);
    return c;
}

Counters increase(const Counters& now, const Counters& base) {
    auto grown = [](std::int64_t n, std::int64_t b) { return n > b ? n - b : 0; };
    Counters c;
    c.upBytes = grown(now.upBytes, base.upBytes);
    c.upFiles = grown(now.upFiles, base.upFiles);
    c.calls = grown(now.calls, base.calls);
    c.downFiles = grown(now.downFiles, base.downFiles);
    c.downBytes = grown(now.downBytes, base.downBytes);
    return c;
}

Value valueOf(Key key, const Counters& c) {
    switch (key) {
        case Key::upBytes: return {c.upBytes, 1};
        case Key::upFiles: return {c.upFiles, 1};
        case Key::calls: return {c.calls, 1};
        case Key::downFiles: return {c.downFiles, 1};
        case Key::downBytes: return {c.downBytes, 1};
        case Key::ratio: return {c.upBytes, c.downBytes < 1 ? 1 : c.downBytes};
    }
    return {};
}

int compare(const Value& a, const Value& b) {
    // Both denominators are at least 1 and both numerators at most 2^63, so
    // the cross products fit in 128 bits.
    const Wide left = static_cast<Wide>(a.numerator) * b.denominator;
    const Wide right = static_cast<Wide>(b.numerator) * a.denominator;
    return left < right ? -1 : (left > right ? 1 : 0);
}

}  // namespace lists
