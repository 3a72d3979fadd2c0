#include "inspect/bbs_files.h"

#include <array>
#include <memory>

#include "codec/dos_case.h"
#include "files/path_mapping.h"
#include "process/runtime.h"
#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/node_stats.h"
#include "records/string_table.h"
#include "records/user_record.h"

namespace inspect {
namespace {

constexpr int lastNodeFile = 255;

}  // namespace

BbsFile look(host::Host& host, FileKind kind, std::string name, int number) {
    BbsFile f;
    f.host = &host;
    f.kind = kind;
    f.name = std::move(name);
    f.number = number;
    if (files::mapPath(host, f.name, f.hostPath)) f.hostPath.clear();
    f.info = files::pathInfo(host, f.name);
    if (!f.present()) return f;
    files::ReadOnlyFile file;
    f.openError = file.open(host, f.name);
    if (f.openError) return f;
    std::vector<std::uint8_t> record(f.recordSize());
    std::size_t got = 0;
    if (!file.readFull(record, got)) f.record = std::move(record);
    return f;
}

namespace {

std::string upper(std::string s) {
    for (char& c : s) c = codec::foldCase(c);
    return s;
}

// The decimal number a name ends in after `prefix`, or -1.
int numberAfter(const std::string& name, const std::string& prefix, const std::string& suffix = "") {
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.empty() || digits.size() > 3) return -1;
    for (char c : digits)
        if (c < '0' || c > '9') return -1;
    return std::stoi(digits);
}

}  // namespace

std::size_t BbsFile::recordSize() const {
    switch (kind) {
        case FileKind::config: return records::BbsConfig::recordSize;
        case FileKind::caller:
        case FileKind::sxDoor: return records::DoorInfo::recordSize;
        case FileKind::users: return records::UserRecord::recordSize;
        case FileKind::nodeStats: return records::NodeStats::recordSize;
        case FileKind::stringTable: return records::StringRecord::recordSize;
    }
    return 1;
}

std::string joinDos(const std::string& directory, const std::string& name) { return directory + "\\" + name; }

BbsTree readTree(host::Host& host, const std::string& home, int node) {
    BbsTree tree;
    tree.home = home;
    tree.node = node;
    const std::string n = std::to_string(node);
    tree.config = look(host, FileKind::config, records::configFilePath(home, n), node);
    if (tree.config.record.empty()) return tree;

    const records::BbsConfig config = records::decodeBbsConfig(tree.config.record);
    const std::string data = config.dataPath.str();
    tree.caller = look(host, FileKind::caller, joinDos(data, "TOLDOOR." + n), node);
    records::DoorInfo caller = records::decodeDoorInfo(tree.caller.record);
    if (config.useSxDoor) {
        tree.sxDoor = look(host, FileKind::sxDoor, joinDos(data, "SXDOOR." + n), node);
        // The run takes the second file over whenever it is there and opens:
        // no stamp is remembered before the first load.
        if (!tree.sxDoor->record.empty()) caller = records::decodeDoorInfo(tree.sxDoor->record);
    }
    tree.users = look(host, FileKind::users, joinDos(data, "USERS.DAT"), 0);
    for (int i = 1; i <= lastNodeFile; ++i) {
        BbsFile f = look(host, FileKind::nodeStats, joinDos(data, "bbs" + std::to_string(i) + ".dat"), i);
        if (f.present()) tree.nodeStats.push_back(std::move(f));
    }
    tree.stringTable = look(host, FileKind::stringTable,
                            joinDos(config.stringTablePath.str(),
                                    "STRS" + std::to_string(caller.stringTableNumber) + "." + n),
                            caller.stringTableNumber);
    return tree;
}

std::optional<BbsFile> readSingleFile(host::Host& host, const std::string& path) {
    const auto cut = path.find_last_of("\\/:");
    const std::string name = upper(cut == std::string::npos ? path : path.substr(cut + 1));
    if (name == "USERS.DAT") return look(host, FileKind::users, path, 0);
    if (int n = numberAfter(name, "CONFIG."); n >= 1) return look(host, FileKind::config, path, n);
    if (int n = numberAfter(name, "TOLDOOR."); n >= 1) return look(host, FileKind::caller, path, n);
    if (int n = numberAfter(name, "SXDOOR."); n >= 1) return look(host, FileKind::sxDoor, path, n);
    if (int n = numberAfter(name, "BBS", ".DAT"); n >= 1) return look(host, FileKind::nodeStats, path, n);
    if (name.starts_with("STRS")) {
        const auto dot = name.find('.');
        if (dot != std::string::npos) {
            if (int n = numberAfter(name.substr(0, dot), "STRS"); n >= 0 && numberAfter(name, name.substr(0, dot + 1)) >= 1)
                return look(host, FileKind::stringTable, path, n);
        }
    }
    return std::nullopt;
}

host::FileError forEachUser(const BbsFile& users,
                const std::function<void(std::uint64_t, std::span<const std::uint8_t>)>& each) {
    files::ReadOnlyFile file;
    if (users.host == nullptr) return {host::errAccessDenied};
    if (host::FileError e = file.open(*users.host, users.name)) return e;
    constexpr std::size_t batch = 128;
    constexpr std::size_t size = records::UserRecord::recordSize;
    auto buffer = std::make_unique<std::array<std::uint8_t, batch * size>>();
    std::uint64_t number = 0;
    std::size_t held = 0;
    for (;;) {
        std::size_t got = 0;
        if (host::FileError e = file.read(std::span(*buffer).subspan(held), got)) return e;
        held += got;
        const std::size_t whole = held / size;
        for (std::size_t i = 0; i < whole; ++i) each(++number, std::span(*buffer).subspan(i * size, size));
        // A partial record waits for the rest at the front of the buffer.
        const std::size_t rest = held - whole * size;
        std::copy_n(buffer->begin() + static_cast<std::ptrdiff_t>(whole * size), rest, buffer->begin());
        held = rest;
        if (got == 0) return {};
    }
}

}  // namespace inspect
