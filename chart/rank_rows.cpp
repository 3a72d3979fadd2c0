// The ranking rows: one line per occupied slot among the first 11.
#include "chart/chart_state.h"
#include "chart/chart_text.h"

namespace chart {
namespace {

constexpr std::size_t shownSlots = 11;

// A name or location is shown on one line of the display file: a CR or LF in
// it would split the row, and a 1Ah would end the file for the BBS, so those
// bytes show as blanks.
std::string oneLine(std::string_view text) {
    std::string shown(text);
    for (char& ch : shown) {
        if (ch == '\r' || ch == '\n' || ch == '\x1A') ch = ' ';
    }
    return shown;
}

}  // namespace

std::string rankRowLine(std::size_t s, const RankEntry& e, const ColourCodes& c) {
    std::string rank = s < 10 ? " " : "";
    rank += numToText(static_cast<std::int64_t>(s));
    std::string bytes = groupThousands(cutTo(numToText(e.upBytes), 14), 14);
    // The files text is cut before grouping, so a mark pushes its last digit
    // out; the calls text is cut to three digits and never grouped.
    std::string files = groupThousands(cutTo(numToText(e.upFiles), 6), 6);
    std::string calls = cutTo(numToText(e.calls), 3);

    std::string line = "  ";
    line.append(c(4)).append(rank).append(c(9)).append(". ").append(c(5));
    line.append(padRight(oneLine(e.userName.view()), 21)).append(" ");
    line.append(padRight(oneLine(e.userLocation.view()), 22)).append(" ");
    line.append(padLeft(bytes, 12)).append(" ");
    line.append(padLeft(files, 7)).append(" ");
    line.append(padLeft(calls, 5));
    return line;
}

void writeRankRows() {
    const ChartState& state = chartState();
    for (std::size_t s = 1; s <= shownSlots; ++s) {
        const RankEntry& entry = state.rankTable.slot(s);
        if (entry.upBytes == 0) continue;
        writeChartLine(rankRowLine(s, entry, state.colourCodes));
    }
}

}  // namespace chart
