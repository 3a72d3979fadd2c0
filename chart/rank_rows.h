// The ranking rows of the chart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "chart/chart_file.h"
#include "chart/colour_codes.h"
#include "chart/ranking.h"

namespace chart {

// The row of slot s (1 to 11) for an occupied slot.
std::string rankRowLine(std::size_t s, const RankEntry& entry, const ColourCodes& codes);
// The same row with `lead` (two characters) in place of its two leading
// blanks and `numbers` (26 characters) after the location in place of the
// chart's three columns; rankRowLine(s, entry, codes) is
// rankRowLine("  ", s, entry, rankRowNumbers(entry), codes). A lead that is
// not all blanks follows the rank's colour code, so it is drawn in the row's
// colour. Places 1 to 99.
std::string rankRowLine(std::string_view lead, std::size_t s, const RankEntry& entry, std::string_view numbers,
                        const ColourCodes& codes);
// The chart's three number columns of an entry: bytes, files, calls.
std::string rankRowNumbers(const RankEntry& entry);
// A caller's name or location as the chart shows it: CR, LF and 1Ah as
// blanks, every "@" as 0xA6.
std::string shownText(std::string_view text);
// One row for each occupied slot among slots 1 to 11.
void writeRankRows(ChartFile& file, const RankTable& table, const ColourCodes& codes);

}  // namespace chart
