// The footer of the chart: the week's upload and download totals and the calls
// of the week and month, summed over the node statistics files bbs1.dat,
// bbs2.dat, ... in the data directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/colour_codes.h"
#include "door/kit.h"
#include "records/node_stats.h"

namespace chart {

// The six totals, in 64 bits: a BBS whose week passes 2 GiB shows its true
// figure instead of a wrapped, negative one.
struct NodeTotals {
    std::int64_t weekCalls = 0;
    std::int64_t weekUpFiles = 0;
    std::int64_t weekDnFiles = 0;
    std::int64_t weekUpBytes = 0;
    std::int64_t weekDnBytes = 0;
    std::int64_t monthCalls = 0;

    void add(const records::NodeStats& stats);
};

// The five footer lines for the given totals and codes.
std::vector<std::string> footerLines(const NodeTotals& totals, const ColourCodes& codes);

// False without bbs1.dat. Otherwise sums bbs1.dat, bbs2.dat, ... up to the
// first missing number (255 at most) into `totals`; a file that is there but
// fails to open or is shorter than one record stops the run with a run-time
// error.
bool readNodeTotals(const door::DoorKit& kit, NodeTotals& totals);

// Looks up bbs1.dat, bbs2.dat, ... as readNodeTotals will (a directory
// search, nothing opened or counted), so that they are among the run's own
// files before the chart is settled. A failed search is left for
// readNodeTotals to report.
void noteNodeStatsFiles(const door::DoorKit& kit);

// Without bbs1.dat nothing happens (false). Otherwise sums bbs1.dat, bbs2.dat, ... up
// to the first missing number (255 at most), writes the footer and ends the
// console line with "done!". A file that is there but fails to open or is
// shorter than one record stops the run with a run-time error.
bool writeNodeTotals(ChartFile& file, const ColourCodes& codes, const door::DoorKit& kit);

}  // namespace chart
