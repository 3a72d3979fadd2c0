// tallyrow-sample-bbs DESCRIPTION HOME: writes a small BBS tree from a readable
// description (see sample/bbs.txt): HOME/CONFIG.<node>, and in HOME/DATA the
// caller's TOLDOOR.<node>, the user base USERS.DAT and the node statistics
// files bbs<N>.dat. Every record is built from its field offsets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "chart/node_totals.h"
#include "chart/user_record.h"
#include "records/bbs_config.h"
#include "records/bytes.h"
#include "records/door_info.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A problem in the description, reported with its line.
struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Kind { text, u8, boolean, i32, real, character };

struct Field {
    std::size_t offset;
    Kind kind;
    std::size_t capacity = 0;  // texts only
};

using FieldTable = std::map<std::string, Field, std::less<>>;

const FieldTable& configFields() {
    using C = records::BbsConfig;
    static const FieldTable table = {
        {"stringTablePath", {C::offStringTablePath, Kind::text, 60}},
        {"dataPath", {C::offDataPath, Kind::text, 255}},
        {"capturePath", {C::offCapturePath, Kind::text, 255}},
        {"comIrq", {C::offComIrq, Kind::u8}},
        {"comVector", {C::offComVector, Kind::text, 3}},
        {"comBaseAddress", {C::offComBaseAddress, Kind::text, 5}},
        {"comDriver", {C::offComDriver, Kind::u8}},
        {"comPort", {C::offComPort, Kind::u8}},
        {"comBaudRate", {C::offComBaudRate, Kind::i32}},
        {"comParity", {C::offComParity, Kind::character}},
        {"comDataBits", {C::offComDataBits, Kind::u8}},
        {"comStopBits", {C::offComStopBits, Kind::u8}},
        {"systemPassword1", {C::offSystemPassword1, Kind::text, 15}},
        {"systemPassword2", {C::offSystemPassword2, Kind::text, 15}},
        {"newUserPassword", {C::offNewUserPassword, Kind::text, 15}},
        {"vipPassword", {C::offVipPassword, Kind::text, 15}},
        {"useSxDoor", {C::offUseSxDoor, Kind::boolean}},
        {"statusForeground", {C::offStatusForeground, Kind::u8}},
        {"statusBackground", {C::offStatusBackground, Kind::u8}},
        {"statusHighlight", {C::offStatusHighlight, Kind::u8}},
        {"use25Lines", {C::offUse25Lines, Kind::boolean}},
        {"tallScreenOption", {C::offTallScreenOption, Kind::boolean}},
    };
    return table;
}

// The door information record. Texts whose room is bounded by the next field
// get that room less the length byte.
const FieldTable& callerFields() {
    using D = records::DoorInfo;
    static const FieldTable table = {
        {"userName", {D::offUserName, Kind::text, 30}},
        {"userLocation", {D::offUserLocation, Kind::text, 92}},
        {"userPassword", {D::offUserPassword, Kind::text, 77}},
        {"conferenceAccess", {D::offConferenceAccess, Kind::text, 7}},
        {"screenLines", {D::offScreenLines, Kind::u8}},
        {"securityLevel", {D::offSecurityLevel, Kind::u8}},
        {"uploadFiles", {D::offUploadFiles, Kind::i32}},
        {"downloadFiles", {D::offDownloadFiles, Kind::i32}},
        {"uploadBytes", {D::offUploadBytes, Kind::real}},
        {"downloadBytes", {D::offDownloadBytes, Kind::real}},
        {"secondsLeft", {D::offSecondsLeft, Kind::i32}},
        {"stringTableNumber", {D::offStringTableNumber, Kind::u8}},
        {"hiddenUser", {D::offHiddenUser, Kind::boolean}},
        {"flagF1", {D::offFlagF1, Kind::boolean}},
        {"flagS", {D::offFlagS, Kind::boolean}},
        {"flagC", {D::offFlagC, Kind::boolean}},
        {"statusBarOn", {D::offStatusBarOn, Kind::boolean}},
        {"captureOn", {D::offCaptureOn, Kind::boolean}},
        {"flagF2", {D::offFlagF2, Kind::boolean}},
        {"highlightUser", {D::offHighlightUser, Kind::boolean}},
        {"graphicsMode", {D::offGraphicsMode, Kind::text, 3}},
        {"localMode", {D::offLocalMode, Kind::boolean}},
        {"doorNodeNumber", {D::offDoorNodeNumber, Kind::u8}},
    };
    return table;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::vector<std::string_view> columns(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto bar = line.find('|');
        out.push_back(trim(line.substr(0, bar)));
        if (bar == std::string_view::npos) return out;
        line.remove_prefix(bar + 1);
    }
}

long long number(std::string_view text, long long low, long long high) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        throw DescriptionError("not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": \"" +
                               s + "\"");
    return v;
}

void putText(Bytes& record, std::size_t offset, std::size_t capacity, std::string_view text) {
    if (text.size() > capacity)
        throw DescriptionError("text longer than " + std::to_string(capacity) + " characters: \"" +
                               std::string(text) + "\"");
    // An empty view may carry no data pointer, which the copy must not see.
    if (text.empty()) records::putU8(record, offset, 0);
    else records::putText(record, offset, text);
}

void putField(Bytes& record, const Field& f, std::string_view value) {
    switch (f.kind) {
        case Kind::text: putText(record, f.offset, f.capacity, value); break;
        case Kind::u8: records::putU8(record, f.offset, static_cast<std::uint8_t>(number(value, 0, 255))); break;
        case Kind::boolean: records::putU8(record, f.offset, static_cast<std::uint8_t>(number(value, 0, 1))); break;
        case Kind::i32:
            records::putI32(record, f.offset, static_cast<std::int32_t>(number(value, INT32_MIN, INT32_MAX)));
            break;
        case Kind::real: {
            const std::string s(value);
            char* end = nullptr;
            const double v = std::strtod(s.c_str(), &end);
            if (s.empty() || *end != '\0') throw DescriptionError("not a number: \"" + s + "\"");
            records::putDouble(record, f.offset, v);
            break;
        }
        case Kind::character:
            if (value.size() != 1) throw DescriptionError("one character expected: \"" + std::string(value) + "\"");
            records::putU8(record, f.offset, static_cast<std::uint8_t>(value[0]));
            break;
    }
}

struct SampleBbs {
    int node = 1;
    Bytes config = Bytes(records::BbsConfig::recordSize, 0);
    Bytes caller = Bytes(records::DoorInfo::recordSize, 0);
    Bytes users;
    std::map<int, Bytes> nodeStats;
};

void readField(Bytes& record, const FieldTable& table, std::string_view line) {
    const auto gap = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, gap);
    const std::string_view value = gap == std::string_view::npos ? std::string_view() : trim(line.substr(gap));
    const auto it = table.find(name);
    if (it == table.end()) throw DescriptionError("unknown field \"" + std::string(name) + "\"");
    putField(record, it->second, value);
}

void readUser(SampleBbs& bbs, std::string_view line) {
    using U = chart::UserRecord;
    const auto c = columns(line);
    if (c.size() != 5) throw DescriptionError("a user has 5 columns: name | location | upBytes | upFiles | calls");
    Bytes record(U::recordSize, 0);
    putText(record, U::offUserName, 30, c[0]);
    putText(record, U::offUserLocation, 30, c[1]);
    putField(record, {U::offUpBytes, Kind::i32}, c[2]);
    putField(record, {U::offUpFiles, Kind::i32}, c[3]);
    putField(record, {U::offCalls, Kind::i32}, c[4]);
    bbs.users.insert(bbs.users.end(), record.begin(), record.end());
}

void readNode(SampleBbs& bbs, std::string_view line) {
    using N = chart::NodeStats;
    const auto c = columns(line);
    if (c.size() != 7)
        throw DescriptionError(
            "a node has 7 columns: node | weekCalls | weekUpFiles | weekDnFiles | weekUpBytes | weekDnBytes | "
            "monthCalls");
    const int node = static_cast<int>(number(c[0], 1, 255));
    Bytes record(N::recordSize, 0);
    const std::size_t offsets[] = {N::offWeekCalls,   N::offWeekUpFiles, N::offWeekDnFiles,
                                   N::offWeekUpBytes, N::offWeekDnBytes, N::offMonthCalls};
    for (std::size_t i = 0; i < 6; ++i) putField(record, {offsets[i], Kind::i32}, c[i + 1]);
    if (!bbs.nodeStats.emplace(node, std::move(record)).second)
        throw DescriptionError("node " + std::to_string(node) + " given twice");
}

SampleBbs readDescription(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    SampleBbs bbs;
    std::string section;
    std::string raw;
    for (int lineNumber = 1; std::getline(in, raw); ++lineNumber) {
        try {
            const std::string_view line = trim(raw);
            if (line.empty() || line.front() == '#') continue;
            if (line.front() == '[') {
                if (line.back() != ']') throw DescriptionError("a section line is [name]");
                section = std::string(line.substr(1, line.size() - 2));
                if (section != "config" && section != "caller" && section != "users" && section != "nodes")
                    throw DescriptionError("unknown section [" + section + "]");
                continue;
            }
            if (section == "config" && line.substr(0, line.find_first_of(" \t")) == "node") {
                bbs.node = static_cast<int>(number(trim(line.substr(4)), 1, 225));
            } else if (section == "config") {
                readField(bbs.config, configFields(), line);
            } else if (section == "caller") {
                readField(bbs.caller, callerFields(), line);
            } else if (section == "users") {
                readUser(bbs, line);
            } else if (section == "nodes") {
                readNode(bbs, line);
            } else {
                throw DescriptionError("text before the first section");
            }
        } catch (const DescriptionError& e) {
            throw std::runtime_error(file.string() + ":" + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    return bbs;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeTree(const SampleBbs& bbs, const fs::path& home) {
    const fs::path data = home / "DATA";
    fs::create_directories(data);
    const std::string node = std::to_string(bbs.node);
    writeFile(home / ("CONFIG." + node), bbs.config);
    writeFile(data / ("TOLDOOR." + node), bbs.caller);
    writeFile(data / "USERS.DAT", bbs.users);
    for (const auto& [n, record] : bbs.nodeStats) writeFile(data / ("bbs" + std::to_string(n) + ".dat"), record);
}

constexpr const char* sampleHelp =
    "Usage: tallyrow-sample-bbs DESCRIPTION HOME\n"
    "Write a made-up TOLVEN BBS tree for trying the Tallyrow chart.\n"
    "\n"
    "DESCRIPTION is a readable text with the node's configuration, the caller,\n"
    "the users and the nodes' weekly figures (an example comes with the package\n"
    "as examples/bbs.txt in its documentation directory). The tree is written\n"
    "into the directory HOME:\n"
    "  HOME/CONFIG.NODE        the node's configuration\n"
    "  HOME/DATA/TOLDOOR.NODE  the caller's door record\n"
    "  HOME/DATA/USERS.DAT     the user base\n"
    "  HOME/DATA/bbsN.dat      each node's statistics\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n"
    "\n"
    "Exit status: 0 if OK, 1 if the description is wrong or the tree cannot be\n"
    "written, 2 for a wrong command line.\n"
    "\n"
    "Example (the description's paths are on drive C:):\n"
    "  tallyrow-sample-bbs bbs.txt /tmp/bbs/TOLVEN\n"
    "  TALLYROW_DRIVE_C=/tmp/bbs TOLVEN='C:\\TOLVEN' tallyrow 1\n";

constexpr const char* sampleVersion =
    "tallyrow-sample-bbs (Tallyrow) " TALLYROW_VERSION "\n"
    "Copyright (C) 2026 Tallyrow Authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(sampleHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::fputs(sampleVersion, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs("Usage: tallyrow-sample-bbs DESCRIPTION HOME\n"
                   "Try 'tallyrow-sample-bbs --help' for more information.\n", stderr);
        return 2;
    }
    try {
        const SampleBbs bbs = readDescription(argv[1]);
        writeTree(bbs, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tallyrow-sample-bbs: %s\n", e.what());
        return 1;
    }
    return 0;
}
