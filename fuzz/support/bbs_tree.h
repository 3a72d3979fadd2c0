// The whole-run fuzz input: a BBS tree described as tagged chunks, and the
// files and settings it becomes in a scratch directory.
//
// Input bytes: a sequence of chunks, each a tag byte, a 16-bit little-endian
// length and that many payload bytes (a chunk cut short by the end of the
// input takes what is there). Records of 10000 and 1453 bytes are carried
// sparse: a 16-bit file size, then patches of (16-bit offset, 8-bit length,
// bytes) over an all-zero file. The path fields of the configuration are
// always set by the harness, so a run reads and writes only inside the
// scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/settings.h"

namespace fuzz {

namespace tag {
constexpr char options = 'O';        // the choices of BbsTree, 8 bytes
constexpr char nodeArgument = 'A';   // first argument as typed (filtered)
constexpr char config = 'C';         // CONFIG.<node>, sparse
constexpr char doorInfo = 'D';       // TOLDOOR.<node>, sparse
constexpr char sxDoor = 'X';         // SXDOOR.<node>, sparse
constexpr char users = 'U';          // USERS.DAT, raw
constexpr char nodeStats = 'N';      // the next bbs<N>.dat, raw
constexpr char colourFile = 'I';     // TALROW.INI, raw
constexpr char stringTable = 'T';    // STRS<n>.<node>: 8-bit record count, 8-bit extra bytes
constexpr char previousChart = 'P';  // the chart file left by an earlier run, raw
constexpr char captureFile = 'K';    // TOLCAP.<node> already there, raw
}  // namespace tag

// The second command-line argument, by BbsTree::chartArgument.
inline constexpr std::string_view chartArguments[] = {
    "",                 // none
    "C:\\OUT.PCB",      // a file in the BBS home
    "QUICK",            // also skips the string table; a file in the current directory
    "quick",
    "C:\\NODIR\\X.PCB", // a missing directory
    "C:\\DATA",         // a directory
    "\x01",             // stands for an empty second argument
};
// The data path the configuration names, by BbsTree::dataPathForm.
inline constexpr std::string_view dataPaths[] = {
    "C:\\DATA", "C:\\DATA\\", "C:\\data", "C:\\MISSING", "C:\\DATA\\USERS.DAT",
};
// Heap sizes, by BbsTree::heapChoice: the default, the kit's blocks exactly,
// one byte short of them, almost nothing.
inline constexpr std::size_t heapSizes[] = {0, 52494, 52493, 1024};
// Errors a failure seam may inject, by BbsTree::failError (0: none).
inline constexpr int injectedErrors[] = {0, 2, 3, 5, 100, 101};

struct BbsTree {
    std::uint8_t tolvenForm = 0;     // 0 "C:", 1 "C:\", 2 the host path of the home
    std::uint8_t chartArgument = 0;  // index into chartArguments
    std::uint8_t dataPathForm = 0;   // index into dataPaths
    std::uint8_t flags = 0;          // see the flag constants
    std::uint8_t heapChoice = 0;     // index into heapSizes
    std::uint8_t failError = 0;      // index into injectedErrors
    std::uint16_t failCall = 0;      // the host call that fails, from 1
    std::optional<std::string> nodeArgument;  // nullopt: "1"; "" : no argument at all
    std::optional<std::string> config, doorInfo, sxDoor, users, colourFile, previousChart, captureFile;
    std::vector<std::string> nodeStats;
    std::optional<std::string> stringTable;  // the file's bytes

    static constexpr std::uint8_t fossilAbsent = 0x01;
    static constexpr std::uint8_t tallScreen = 0x02;      // a 50-row console
    static constexpr std::uint8_t configAsTyped = 0x04;   // CONFIG.<argument as typed> as well
    static constexpr std::uint8_t noTolven = 0x08;        // TOLVEN unset
};

BbsTree decodeTree(const std::uint8_t* data, std::size_t size);
std::string encodeTree(const BbsTree& tree);

// The decimal node number the argument stands for under the kit's rules
// (leading blanks, a sign, digits or "$" and hex digits), or nullopt outside
// 1 to 225 or when it is no number.
std::optional<int> nodeNumberOf(std::string_view argument);

// The tree laid out under `root` (emptied first), the settings made for it
// and the current directory changed to root/WORK.
struct LaidOutTree {
    std::string home;  // the TOLVEN value the run is given; empty: unset
    std::vector<std::string> arguments;
    std::optional<int> node;                         // the node the files are for
    std::optional<std::filesystem::path> chartFile;  // where a finished chart must be
    std::filesystem::path dataDirectory;
    bool hasColourFile = false;
    // The run's settings: drive C: on the tree, TOLVEN, the FOSSIL's presence.
    process::Settings settings;
};
LaidOutTree layOut(const BbsTree& tree, const std::filesystem::path& root);

}  // namespace fuzz
