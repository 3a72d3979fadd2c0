// The chart generator: ranking pass over the user base, then the chart file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/colour_codes.h"
#include "chart/ranking.h"
#include "door/kit.h"
#include "records/user_record.h"

namespace chart {

// What a finished chart was made from, and where it went.
struct ChartResult {
    RankTable rankTable;
    ColourCodes colourCodes;
    std::string chartName;      // the DOS name the chart was written under
    std::string chartHostPath;  // its host path
    std::size_t rows = 0;       // ranking rows written
    std::uint64_t bytes = 0;    // bytes of the chart file
    bool inPlace = false;       // written in place: its directory takes no new file
    bool footer = false;        // the footer with the nodes' totals is there
    std::string firstStats;     // bbs1.dat's DOS name, which a chart without footer lacks
};

// The summary of a finished chart for the log: "chart C:\TOLVEN\DATA\talrow.pcb
// (/srv/bbs/TOLVEN/DATA/talrow.pcb) written, 11 rows, 1700 bytes", as UTF-8;
// "written in place" for a chart its directory took no new file for, and
// ", no footer: no C:\TOLVEN\DATA\bbs1.dat" for a chart without totals.
std::string chartSummary(const ChartResult& result);

// Banner, ranking of USERS.DAT, header, rows, footer, chart file closed. The
// kit gives the data directory and the record open mode; chartName is the
// second command-line argument (empty: talrow.pcb in the data directory).
// Stops with a run-time error on a file failure.
ChartResult produceChart(const door::DoorKit& kit, std::string_view chartName);

// Every whole record of USERS.DAT in the kit's data directory ranked, in file
// order; a user base without one whole record stops the run with 100.
RankTable rankUserBase(const door::DoorKit& kit);

// Every whole record of USERS.DAT in the kit's data directory handed to
// `visit` with its slot (0 for the first record), in file order; the same
// reads and stops as rankUserBase. The record's bytes last only for the call.
using UserVisitor = std::function<void(std::size_t slot, const records::UserRecord& record)>;
void readUserBase(const door::DoorKit& kit, const UserVisitor& visit);
// The same, except that with allowEmpty a user base without one whole record
// reads as no users instead of stopping the run.
void readUserBase(const door::DoorKit& kit, const UserVisitor& visit, bool allowEmpty);

// The console banner's lines (CP437): empty line, six logo lines, empty line,
// the program and its makers.
std::vector<std::string> bannerLines();

}  // namespace chart
