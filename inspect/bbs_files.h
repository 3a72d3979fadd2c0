// The files of a BBS tree as the chart run names and finds them: CONFIG.<node>
// in the home directory, from its data path TOLDOOR.<node>, SXDOOR.<node>,
// USERS.DAT and bbs<N>.dat, from its string table path STRS<n>.<node>. DOS
// paths go through the run's own path mapping (drive letters, letter case).
// Everything is opened for reading only and never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/read_only_file.h"

namespace inspect {

enum class FileKind : std::uint8_t { config, caller, sxDoor, users, nodeStats, stringTable };

// One file: its DOS name, what the host has there, and the first record when
// the file holds a whole one.
struct BbsFile {
    host::Host* host = nullptr;  // the host it was looked up on, read again through it
    FileKind kind = FileKind::config;
    std::string name;
    std::string hostPath;  // where the run's path mapping puts the name; empty when it maps nowhere
    int number = 0;  // the node of CONFIG, TOLDOOR and SXDOOR; N of bbs<N>.dat; n of STRS<n>
    files::PathInfo info;
    host::FileError openError;          // none when it opened (or was not opened)
    std::vector<std::uint8_t> record;   // empty unless a whole first record was read

    bool present() const { return info.kind != files::PathKind::missing; }
    bool readable() const { return present() && !openError; }
    std::size_t recordSize() const;
    // Whole records and the bytes after the last one.
    std::uint64_t wholeRecords() const { return info.size / recordSize(); }
    std::uint64_t partialBytes() const { return info.size % recordSize(); }
};

// The files one run of `tallyrow NODE` with TOLVEN=HOME reads.
struct BbsTree {
    std::string home;
    int node = 1;
    BbsFile config;
    BbsFile caller;
    std::optional<BbsFile> sxDoor;         // looked for only when useSxDoor is set
    std::optional<BbsFile> users;          // absent without a whole configuration record
    std::vector<BbsFile> nodeStats;        // bbs1.dat, bbs2.dat, ... as found (all of 1 to 255)
    std::optional<BbsFile> stringTable;    // STRS<n>.<node> of the caller that the run ends up with
};

// Looks at the file named (a DOS path) and, when it is a regular file, reads
// its first record.
BbsFile look(host::Host& host, FileKind kind, std::string name, int number);

// Reads what the run reads from the tree under HOME for NODE.
BbsTree readTree(host::Host& host, const std::string& home, int node);

// A single file named on its own: the layout follows from its name
// (CONFIG.<n>, TOLDOOR.<n>, SXDOOR.<n>, USERS.DAT, bbs<N>.dat,
// STRS<n>.<m>, in any letter case). nullopt when the name says none.
std::optional<BbsFile> readSingleFile(host::Host& host, const std::string& path);

// Gives every whole record of USERS.DAT to `each` (counted from 1), in file
// order, reading in batches. Returns no error or the error of the open or a
// read.
host::FileError forEachUser(const BbsFile& users,
                const std::function<void(std::uint64_t number, std::span<const std::uint8_t> record)>& each);

// The DOS name the run builds: directory + "\" + name.
std::string joinDos(const std::string& directory, const std::string& name);

}  // namespace inspect
