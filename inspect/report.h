// What the inspector prints about a tree or a single file: the readable text
// the sample maker reads back, one JSON object per record, the ranking as
// the chart run computes it, and the damage the chart run would meet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/bbs_files.h"

namespace inspect {

using Sink = std::function<void(std::string_view)>;

// A file that could not be read as its layout asks: one line each, for
// standard error. Printing goes on with the other files.
using Problems = std::vector<std::string>;

// A host path in JSON, byte for byte: each character of the string is one
// byte of the path (U+0000-U+00FF).
std::string jsonBytes(std::string_view bytes);

// A failed open or read in the inspector's messages: "error 5: Permission
// denied", with the host's reason the error carries.
std::string errorText(const host::FileError& error);

// The description text of the tree's files (sample/bbs.txt form).
void printText(const BbsTree& tree, const Sink& out, Problems& problems);
void printText(const BbsFile& file, const Sink& out, Problems& problems);

// One JSON object per line and record.
void printJson(const BbsTree& tree, const Sink& out, Problems& problems);
void printJson(const BbsFile& file, const Sink& out, Problems& problems);

// The ranking of a user base, 8 bytes a user: the key and the record number
// of every user in the order of their places, the names left in the file.
struct RankKey {
    std::int32_t upBytes = 0;
    std::uint32_t record = 0;  // number in USERS.DAT, from 1
};
struct Ranking {
    std::vector<RankKey> order;
    std::size_t placed = 0;  // order[i] has place i + 1 for i < placed; the rest never rank (no upload)

    int place(std::size_t i) const { return i < placed ? static_cast<int>(i + 1) : 0; }
    // Among the rows the chart shows.
    bool onChart(std::size_t i) const;
};

// Every user of the file with their place: the chart's own ranking decides
// slots 1 to 20 and which of them the chart shows; later places follow the
// same rule (a larger key first, file order among equal keys). A user base of
// more records than 32 bits count gives error 100.
Ranking rankUsers(const BbsFile& users, host::FileError& error);
// The ranking as lines, the names read back from the file in batches; error
// is 0 or that of a read.
void printRank(const Ranking& ranking, const BbsFile& users, bool json, const Sink& out, host::FileError& error);

// What the chart run will meet in the tree, one line each, and how it reads
// it. Empty when the tree is clean.
std::vector<std::string> checkTree(const BbsTree& tree);
std::vector<std::string> checkFile(const BbsFile& file);

}  // namespace inspect
