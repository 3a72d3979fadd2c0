#include "live/drop_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "codec/dos_case.h"
#include "files/path_mapping.h"
#include "files/whole_file.h"
#include "host/host_error.h"

namespace live {

namespace {

// The file's lines, CR LF or LF ended, up to a DOS end-of-file mark.
std::vector<std::string_view> splitLines(std::string_view bytes) {
    const std::size_t mark = bytes.find('\x1a');
    if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A whole number, blanks around it allowed; a decimal fraction (WWIV's
// "3600.00") is dropped.
std::optional<long long> wholeNumber(std::string_view s, bool fractionAllowed = false) {
    s = trimmed(s);
    if (fractionAllowed) {
        const std::size_t dot = s.find('.');
        if (dot != std::string_view::npos) {
            std::string_view fraction = s.substr(dot + 1);
            if (!std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
            s = s.substr(0, dot);
        }
    }
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Text shown to the caller: printable CP437, no control bytes (a name with
// an ESC in it would otherwise write into the caller's terminal).
std::string shownText(std::string_view s) {
    s = trimmed(s);
    std::string out;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        out += (b < 0x20 || b == 0x7f) ? '?' : c;
    }
    return out;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s.substr(0, 40)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7f) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    if (s.size() > 40) out += "...";
    return out + "\"";
}

class Reader {
public:
    Reader(std::vector<std::string_view> lines, std::string& error) : lines_(std::move(lines)), error_(error) {}

    std::size_t count() const { return lines_.size(); }
    bool has(std::size_t line) const { return line <= lines_.size(); }
    std::string_view text(std::size_t line) const { return has(line) ? lines_[line - 1] : std::string_view{}; }

    bool needLines(std::size_t n, std::string_view kind) {
        if (lines_.size() >= n) return true;
        error_ = std::string(kind) + " has " + std::to_string(lines_.size()) + " line" + (lines_.size() == 1 ? "" : "s") +
                 ", at least " + std::to_string(n) + " expected";
        return false;
    }
    std::optional<long long> number(std::size_t line, std::string_view what, long long low, long long high,
                                    bool fractionAllowed = false) {
        const auto value = wholeNumber(text(line), fractionAllowed);
        if (!value) {
            error_ = "line " + std::to_string(line) + " (" + std::string(what) + ") is not a number: " + quoted(text(line));
            return std::nullopt;
        }
        if (*value < low || *value > high) {
            error_ = "line " + std::to_string(line) + " (" + std::string(what) + ") is out of range: " + quoted(text(line));
            return std::nullopt;
        }
        return value;
    }

private:
    std::vector<std::string_view> lines_;
    std::string& error_;
};

constexpr long long maxSeconds = 100LL * 24 * 3600;  // a hundred days: more is no time left a board gives
constexpr long long maxMinutes = maxSeconds / 60;
constexpr long long maxUser = 99'999'999;

bool nameGiven(Caller& caller, std::string& error) {
    if (caller.handle.empty()) caller.handle = caller.realName;
    if (caller.handle.empty()) {
        error = "the caller's name is empty";
        return false;
    }
    return true;
}

bool parseDoor32(Reader& r, DropFile& d, std::string& error) {
    if (!r.needLines(11, "DOOR32.SYS")) return false;
    const auto comm = r.number(1, "comm type", 0, 2);
    if (!comm) return false;
    const auto handle = r.number(2, "comm handle", -1, 0xFFFFFFFFLL);
    if (!handle) return false;
    const auto user = r.number(5, "user number", 0, maxUser);
    if (!user) return false;
    const bool wwiv = trimmed(r.text(4)).starts_with("WWIV");
    const auto left = r.number(9, wwiv ? "time left in seconds" : "time left in minutes", -maxSeconds, wwiv ? maxSeconds : maxMinutes);
    if (!left) return false;
    const auto emulation = r.number(10, "emulation", 0, 4);
    if (!emulation) return false;
    const auto node = r.number(11, "node", 0, 65535);
    if (!node) return false;
    d.commType = static_cast<int>(*comm);
    d.commHandle = *handle;
    d.caller.userNumber = *user;
    d.caller.realName = shownText(r.text(6));
    d.caller.handle = shownText(r.text(7));
    d.caller.secondsLeft = wwiv ? *left : *left * 60;
    // 1 ANSI; 2 Avatar, 3 RIP and 4 Max Graphics terminals take ANSI too.
    d.caller.ansi = *emulation != 0;
    d.caller.node = static_cast<int>(*node);
    return nameGiven(d.caller, error);
}

bool parseDoorSys(Reader& r, DropFile& d, std::string& error) {
    if (!r.needLines(20, "DOOR.SYS")) return false;
    std::string_view port = trimmed(r.text(1));
    if (port.size() < 4 || !codec::sameIgnoringCase(port.substr(0, 3), "COM")) {
        error = "line 1 (comm port) is not COMn: " + quoted(r.text(1));
        return false;
    }
    const auto node = r.number(4, "node", 0, 65535);
    if (!node) return false;
    d.caller.node = static_cast<int>(*node);
    d.caller.realName = shownText(r.text(10));
    // Line 18 holds seconds, 19 minutes; a writer that leaves 18 blank still
    // gives 19.
    if (auto seconds = wholeNumber(r.text(18)); seconds && *seconds >= -maxSeconds && *seconds <= maxSeconds) {
        d.caller.secondsLeft = *seconds;
    } else {
        const auto minutes = r.number(19, "time left in minutes", -maxMinutes, maxMinutes);
        if (!minutes) return false;
        d.caller.secondsLeft = *minutes * 60;
    }
    const std::string_view graphics = trimmed(r.text(20));
    if (codec::sameIgnoringCase(graphics, "GR")) {
        d.caller.ansi = true;
    } else if (codec::sameIgnoringCase(graphics, "NG") || codec::sameIgnoringCase(graphics, "7E")) {
        d.caller.ansi = false;
    } else {
        error = "line 20 (graphics mode) is not GR, NG or 7E: " + quoted(r.text(20));
        return false;
    }
    if (r.has(21) && !trimmed(r.text(21)).empty()) {
        const auto page = r.number(21, "page length", 0, 255);
        if (!page) return false;
        if (*page >= 2) {
            d.caller.pageLength = static_cast<int>(*page);
            d.pageLengthGiven = true;
        }
    }
    if (r.has(26) && !trimmed(r.text(26)).empty()) {
        const auto user = r.number(26, "user number", 0, maxUser);
        if (!user) return false;
        d.caller.userNumber = *user;
    }
    d.caller.handle = r.has(36) ? shownText(r.text(36)) : std::string();
    return nameGiven(d.caller, error);
}

// DORINFOn.DEF's n: 1 to 9, 0 for 10, A to Z from 11.
int dorInfoNode(std::string_view fileName) {
    if (fileName.size() != 12) return 0;
    const char n = codec::foldCase(fileName[7]);
    if (n >= '1' && n <= '9') return n - '0';
    if (n == '0') return 10;
    if (n >= 'A' && n <= 'Z') return 11 + (n - 'A');
    return 0;
}

bool parseDorInfo(Reader& r, DropFile& d, std::string_view fileName, std::string& error) {
    if (!r.needLines(12, "DORINFOn.DEF")) return false;
    std::string_view port = trimmed(r.text(4));
    if (!(port == "0" || (port.size() >= 4 && codec::sameIgnoringCase(port.substr(0, 3), "COM")))) {
        error = "line 4 (comm port) is not COMn or 0: " + quoted(r.text(4));
        return false;
    }
    const auto emulation = r.number(10, "emulation", 0, 2);
    if (!emulation) return false;
    const auto minutes = r.number(12, "time left in minutes", -maxMinutes, maxMinutes);
    if (!minutes) return false;
    std::string first = shownText(r.text(7));
    const std::string last = shownText(r.text(8));
    if (!last.empty()) first += (first.empty() ? "" : " ") + last;
    d.caller.handle = first;
    d.caller.ansi = *emulation != 0;
    d.caller.secondsLeft = *minutes * 60;
    d.caller.node = dorInfoNode(fileName);
    return nameGiven(d.caller, error);
}

bool parseChain(Reader& r, DropFile& d, std::string& error) {
    if (!r.needLines(16, "CHAIN.TXT")) return false;
    const auto user = r.number(1, "user number", 0, maxUser);
    if (!user) return false;
    const auto rows = r.number(10, "screen lines", 0, 255);
    if (!rows) return false;
    const auto ansi = r.number(14, "ANSI", 0, 1);
    if (!ansi) return false;
    const auto seconds = r.number(16, "time left in seconds", -maxSeconds, maxSeconds, true);
    if (!seconds) return false;
    d.caller.userNumber = *user;
    d.caller.handle = shownText(r.text(2));
    d.caller.realName = shownText(r.text(3));
    if (*rows >= 2) {
        d.caller.pageLength = static_cast<int>(*rows);
        d.pageLengthGiven = true;
    }
    d.caller.ansi = *ansi != 0;
    d.caller.secondsLeft = *seconds;
    return nameGiven(d.caller, error);
}

bool isNumberLine(std::string_view s) { return wholeNumber(s).has_value(); }

// The kind of a file under another name, from the lines only each kind has
// where it has them.
std::optional<DropKind> kindByContent(const Reader& r) {
    const auto comPort = [](std::string_view s) {
        s = trimmed(s);
        return s.size() >= 4 && codec::sameIgnoringCase(s.substr(0, 3), "COM") && s[3] >= '0' && s[3] <= '9';
    };
    if (r.count() >= 11 && r.count() <= 14 && isNumberLine(r.text(1)) && isNumberLine(r.text(2)) &&
        isNumberLine(r.text(9)) && isNumberLine(r.text(10)) && isNumberLine(r.text(11)) &&
        !comPort(r.text(4))) {
        return DropKind::door32;
    }
    if (r.count() >= 20 && comPort(r.text(1))) return DropKind::doorSys;
    if (r.count() >= 12 && (comPort(r.text(4)) || trimmed(r.text(4)) == "0") &&
        trimmed(r.text(5)).find("BAUD") != std::string_view::npos) {
        return DropKind::dorInfo;
    }
    if (r.count() >= 16 && isNumberLine(r.text(1)) && wholeNumber(r.text(16), true)) return DropKind::chain;
    return std::nullopt;
}

}  // namespace

std::string_view dropKindName(DropKind kind) {
    switch (kind) {
        case DropKind::door32: return "DOOR32.SYS";
        case DropKind::doorSys: return "DOOR.SYS";
        case DropKind::dorInfo: return "DORINFOn.DEF";
        case DropKind::chain: return "CHAIN.TXT";
    }
    return "";
}

std::optional<DropKind> kindByName(std::string_view fileName) {
    if (codec::sameIgnoringCase(fileName, "DOOR32.SYS")) return DropKind::door32;
    if (codec::sameIgnoringCase(fileName, "DOOR.SYS")) return DropKind::doorSys;
    if (codec::sameIgnoringCase(fileName, "CHAIN.TXT")) return DropKind::chain;
    if (fileName.size() == 12 && codec::sameIgnoringCase(fileName.substr(0, 7), "DORINFO") &&
        codec::sameIgnoringCase(fileName.substr(8), ".DEF")) {
        const char n = codec::foldCase(fileName[7]);
        if ((n >= '0' && n <= '9') || (n >= 'A' && n <= 'Z')) return DropKind::dorInfo;
    }
    return std::nullopt;
}

std::optional<DropFile> parseDropFile(std::string_view fileName, std::string_view bytes, std::string& error) {
    error.clear();
    if (bytes.find('\0') != std::string_view::npos) {
        error = "holds a NUL byte: not a text drop file";
        return std::nullopt;
    }
    Reader r(splitLines(bytes), error);
    if (r.count() == 0) {
        error = "is empty";
        return std::nullopt;
    }
    std::optional<DropKind> kind = kindByName(fileName);
    if (!kind) kind = kindByContent(r);
    if (!kind) {
        error = "is none of DOOR32.SYS, DOOR.SYS, DORINFOn.DEF and CHAIN.TXT by its name or its lines";
        return std::nullopt;
    }
    DropFile d;
    d.kind = *kind;
    bool ok = false;
    switch (*kind) {
        case DropKind::door32: ok = parseDoor32(r, d, error); break;
        case DropKind::doorSys: ok = parseDoorSys(r, d, error); break;
        case DropKind::dorInfo: ok = parseDorInfo(r, d, fileName, error); break;
        case DropKind::chain: ok = parseChain(r, d, error); break;
    }
    if (!ok) {
        error = std::string(dropKindName(*kind)) + ": " + error;
        return std::nullopt;
    }
    if (d.caller.secondsLeft < 0) d.caller.secondsLeft = 0;
    return d;
}

std::optional<DropFile> readDropFile(host::Host& host, const std::string& hostPath, std::string& error, bool& missing) {
    missing = false;
    std::string path = hostPath;
    int hostError = 0;
    if (files::paths::isDirectory(host, path, hostError)) {
        const std::vector<std::string> names = files::paths::entries(host, path, hostError);
        // DOOR32.SYS first: it is the one that can say socket; then the others
        // in the order of what they tell.
        constexpr std::array order{DropKind::door32, DropKind::doorSys, DropKind::dorInfo, DropKind::chain};
        std::optional<std::string> found;
        for (DropKind want : order) {
            std::vector<std::string> matches;
            for (const std::string& n : names) {
                if (kindByName(n) == want) matches.push_back(n);
            }
            if (!matches.empty()) {
                std::sort(matches.begin(), matches.end());
                found = matches.front();
                break;
            }
        }
        if (!found) {
            missing = true;
            error = hostPath + ": no DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT in this directory";
            return std::nullopt;
        }
        path = files::paths::join(path, *found);
    }
    const std::string kind = files::unwritableKind(host, path);
    if (!kind.empty()) {
        error = path + ": is " + kind + ", not a drop file";
        return std::nullopt;
    }
    std::string bytes;
    bool overLimit = false;
    if (host::FileError e = files::readUntilMark(host, path, '\x1a', dropFileLimit, bytes, overLimit)) {
        missing = e.number == 2 || e.number == 3;
        error = path + ": " + host::describe(e);
        return std::nullopt;
    }
    if (overLimit) {
        error = path + ": is over " + std::to_string(dropFileLimit / 1024) + " KiB, not a drop file";
        return std::nullopt;
    }
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    auto parsed = parseDropFile(name, bytes, error);
    if (!parsed) {
        error = path + ": " + error;
        return std::nullopt;
    }
    parsed->path = path;
    return parsed;
}

}  // namespace live
