// The ranking rows of the chart.
#pragma once

#include <cstddef>
#include <string>

#include "chart/chart_file.h"
#include "chart/colour_codes.h"
#include "chart/ranking.h"

namespace chart {

// The row of slot s (1 to 11) for an occupied slot.
std::string rankRowLine(std::size_t s, const RankEntry& entry, const ColourCodes& codes);
// One row for each occupied slot among slots 1 to 11.
void writeRankRows(ChartFile& file, const RankTable& table, const ColourCodes& codes);

}  // namespace chart
