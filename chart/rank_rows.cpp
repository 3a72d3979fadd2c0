// The ranking rows: one line per occupied slot among the first 11.
#include "chart/rank_rows.h"

#include "chart/chart_file.h"
#include "chart/chart_text.h"

namespace chart {
namespace {

constexpr std::size_t shownSlots = RankTable::chartSlots;

// The CP437 feminine ordinal, a small underlined "a": what an "@" of a
// caller's text is shown as.
constexpr char shownAt = '\xA6';

// Names and locations are what callers typed, and the BBS and the caller's
// terminal act on the codes of a display file for everyone shown the chart:
// a CR or LF would split the row, a 1Ah end the file, and ESC, BEL, BS, TAB,
// FF or the BBS's ^V/^Y codes would move the cursor, clear the screen or
// rename a window, so every byte below 20h and DEL show as blanks (80h-9Fh
// are CP437 letters and stay); an "@" could open a colour code ("@X1F") or a
// command ("@CLS@"), so it shows as 0xA6, which opens none. The chart's own
// codes stay as they are.
std::string shownAsText(std::string_view text) {
    std::string shown(text);
    for (char& ch : shown) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) ch = ' ';
        else if (ch == '@') ch = shownAt;
    }
    return shown;
}

}  // namespace

std::string rankRowNumbers(const RankEntry& e) {
    std::string bytes = groupThousands(cutTo(numToText(e.upBytes), 14), 14);
    // The files text is cut before grouping, so a mark pushes its last digit
    // out; the calls text is cut to three digits and never grouped.
    std::string files = groupThousands(cutTo(numToText(e.upFiles), 6), 6);
    std::string calls = cutTo(numToText(e.calls), 3);
    std::string numbers = padLeft(bytes, 12);
    numbers.append(" ").append(padLeft(files, 7)).append(" ").append(padLeft(calls, 5));
    return numbers;
}

std::string rankRowLine(std::string_view lead, std::size_t s, const RankEntry& e, std::string_view numbers,
                        const ColourCodes& c) {
    std::string rank = s < 10 ? " " : "";
    rank += numToText(static_cast<std::int64_t>(s));
    // A lead that is not blank (a list's movement mark) is drawn in the
    // rank's colour, not in whatever the line above left set; blanks stay
    // where the chart has them.
    std::string line;
    if (lead.find_first_not_of(' ') == std::string_view::npos) line.append(lead).append(c(4));
    else line.append(c(4)).append(lead);
    line.append(rank).append(c(9)).append(". ").append(c(5));
    line.append(padRight(shownAsText(e.userName.view()), 21)).append(" ");
    line.append(padRight(shownAsText(e.userLocation.view()), 22)).append(" ");
    line.append(numbers);
    return line;
}

std::string rankRowLine(std::size_t s, const RankEntry& e, const ColourCodes& c) {
    return rankRowLine("  ", s, e, rankRowNumbers(e), c);
}

std::string shownText(std::string_view text) { return shownAsText(text); }

void writeRankRows(ChartFile& file, const RankTable& table, const ColourCodes& codes) {
    for (std::size_t s = 1; s <= shownSlots; ++s) {
        const RankEntry& entry = table.slot(s);
        if (entry.upBytes == 0) continue;
        writeChartLine(file, rankRowLine(s, entry, codes));
    }
}

}  // namespace chart
