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

// The description text of the tree's files (sample/bbs.txt form).
void printText(const BbsTree& tree, const Sink& out, Problems& problems);
void printText(const BbsFile& file, const Sink& out, Problems& problems);

// One JSON object per line and record.
void printJson(const BbsTree& tree, const Sink& out, Problems& problems);
void printJson(const BbsFile& file, const Sink& out, Problems& problems);

// One user's place in the ranking.
struct RankedUser {
    std::uint64_t record = 0;  // number in USERS.DAT, from 1
    std::int32_t upBytes = 0;
    int place = 0;             // 1, 2, ...; 0 for a user without positive upBytes, who never ranks
    bool onChart = false;      // among the rows the chart shows
    std::string userName;
};

// Every user of the file with their place: the chart's own ranking decides
// slots 1 to 20 and which of them the chart shows; later places follow the
// same rule (a larger key first, file order among equal keys).
std::vector<RankedUser> rankUsers(const BbsFile& users, int& error);
void printRank(const std::vector<RankedUser>& ranked, bool json, const Sink& out);

// What the chart run will meet in the tree, one line each, and how it reads
// it. Empty when the tree is clean.
std::vector<std::string> checkTree(const BbsTree& tree);
std::vector<std::string> checkFile(const BbsFile& file);

}  // namespace inspect
