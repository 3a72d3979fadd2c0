// The chart file and its writers: header, rows, single lines, close.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chart/colour_codes.h"
#include "chart/ranking.h"
#include "door/kit.h"
#include "files/files.h"

namespace chart {

// The chart file: open from writeChartHeader to closeChartFile, written beside
// its final name and put in place at close.
using ChartFile = files::TextFile;

// The chart's DOS name when the command line gives none: talrow.pcb in the
// data directory `dataPath`.
std::string defaultChartName(std::string_view dataPath);

// The five header lines of the chart for the given codes.
std::vector<std::string> chartHeaderLines(const ColourCodes& codes);
// Settles the colour codes, names (chartName, or the default chart name in the
// kit's data directory when it is empty) and creates the chart file, telling the console
// which, and writes the header lines.
void writeChartHeader(ChartFile& file, ColourCodes& codes, const door::DoorKit& kit, std::string_view chartName);

// Appends one line and its CR LF to the open chart file; a failed write stops
// the run with a run-time error.
void writeChartLine(ChartFile& file, std::string_view line);
// Hands the chart's buffered lines to the file now; a failed write stops
// the run with a run-time error.
void flushChartFile(ChartFile& file);
// Closes the chart file, which puts it in place under its final name; a failed
// close stops the run with a run-time error.
void closeChartFile(ChartFile& file);

}  // namespace chart
