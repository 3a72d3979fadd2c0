// The chart generator's program-wide state and the chart file's writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/colour_codes.h"
#include "chart/ranking.h"
#include "platform/files.h"

namespace chart {

struct ChartState {
    RankTable rankTable;        // filled by rankUser during the user base pass
    ColourCodes colourCodes;    // settled by writeChartHeader
    platform::TextFile chartFile;  // open from writeChartHeader to closeChartFile
};

ChartState& chartState();
// A fresh state (tests): empty table, empty codes, an open chart file dropped
// without touching its final name.
void resetChartState();

// The five header lines of the chart for the given codes.
std::vector<std::string> chartHeaderLines(const ColourCodes& codes);
// Settles the colour codes, names and creates the chart file (telling the
// console which), writes the header lines.
void writeChartHeader();

// The row of slot s (1 to 11) for an occupied slot.
std::string rankRowLine(std::size_t s, const RankEntry& entry, const ColourCodes& codes);
// One row for each occupied slot among slots 1 to 11.
void writeRankRows();

// Appends one line and its CR LF to the open chart file; a failed write stops
// the run with a run-time error.
void writeChartLine(std::string_view line);
// Closes the chart file, which puts it in place under its final name; a failed
// close stops the run with a run-time error.
void closeChartFile();

}  // namespace chart
