// What a top list looks like: the display file in the chart's layout, or
// JSON for web pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/colour_codes.h"
#include "chart/node_totals.h"
#include "lists/top_list.h"

namespace lists {

// The window a list ranks over: the lifetime counters, or their increase over
// a week, a month or the last `days` days.
struct Period {
    std::string name;        // "" lifetime, else "week", "month" or "<N>d"
    std::int64_t days = 0;   // the period's days (a month's: those of the window ranked)
    std::int64_t months = 0;  // 1 for a month

    bool lifetime() const { return name.empty(); }
};

// A row's change of place since the previous list.
struct Movement {
    enum class Kind : std::uint8_t { unknown, fresh, moved };
    Kind kind = Kind::unknown;  // unknown: there is no previous list
    int places = 0;             // moved: up (positive) or down (negative)
};

struct TopView {
    ListRules rules;
    Period period;
    std::vector<TopRow> rows;
    std::vector<Movement> movement;     // one per row, or empty
    std::optional<std::int64_t> since;  // the baseline snapshot's time (seconds since 1970, UTC)
    std::optional<std::int64_t> until;  // the time of the counters ranked, when known
    bool partial = false;  // the history is younger than the period: ranked since its oldest snapshot
    std::optional<chart::NodeTotals> totals;  // the chart's footer, when bbs1.dat is there
};

// The title text: what is ranked and over which period (at most 46 characters).
std::string titleText(const TopView& view);
// The display file's lines (CP437, without line ends): the chart's header
// with this list's title and column heading, a row per user, the footer.
std::vector<std::string> displayLines(const TopView& view, const chart::ColourCodes& codes);
// The two characters before a row's rank, printable ASCII whatever shows
// them: "+" (up) or "-" (down) with the places when they fit in one digit
// (the sign alone for 10 or more), "* " for a new row, blanks when unchanged
// or unknown.
std::string movementMark(const Movement& movement);
// The 26 characters after the location: the value column and its companion.
std::string numberColumns(const TopView& view, const TopRow& row);
// A figure in a column `width` wide as the number columns show it: whole
// and grouped, else in K, M, G, T, P or E units, never cut to its last digits.
std::string fittedFigure(std::int64_t n, std::size_t width);
// A row's ranked value in a column `width` wide: fitted, a ratio with its two
// decimals when they fit.
std::string valueText(const TopView& view, const TopRow& row, std::size_t width);
// The heading of the value column for the view's key ("Up!Bytes", ...).
std::string valueHeading(const TopView& view);
// The heading of the 26 number columns for the view's key.
std::string numberHeading(const TopView& view);
// The list as one JSON object (UTF-8, LF line ends).
std::string jsonText(const TopView& view);
// Seconds since 1970 as 2026-12-24T05:00:00Z.
std::string isoTime(std::int64_t seconds);

}  // namespace lists
