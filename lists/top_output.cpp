#include "lists/top_output.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "chart/chart_file.h"
#include "chart/chart_text.h"
#include "chart/rank_rows.h"
#include "codec/cp437.h"
#include "history/history_file.h"
#include "codec/json_text.h"
#include "host/local_time.h"

namespace lists {
namespace {

constexpr std::size_t titleWidth = 46;
constexpr std::string_view titleCredit = "Tallyrow Authors - Top List";
constexpr std::size_t creditWidth = 31;
// Where the number columns start on a row and in the column header: after
// "  ", the rank, ". ", the name (21) and a blank, the location (22) and a
// blank.
constexpr std::size_t numbersStart = 51;
constexpr std::size_t numbersWidth = 26;

struct Layout {
    std::string_view label;    // in the title
    std::string_view heading;  // the number columns' heading, 26 characters
};

Layout layoutOf(Key key) {
    switch (key) {
        case Key::upBytes: return {"Uploaded Bytes", "    Up!Bytes   Files Calls"};
        case Key::upFiles: return {"Uploaded Files", "     Up!Files     Up!Bytes"};
        case Key::calls: return {"Calls", "        Calls     Up!Bytes"};
        case Key::downFiles: return {"Downloaded Files", "     Dn!Files     Dn!Bytes"};
        case Key::downBytes: return {"Downloaded Bytes", "          Dn!Bytes   Files"};
        case Key::ratio: return {"Upload/Download Ratio", "        Ratio     Up!Bytes"};
    }
    return {};
}

// The whole number, grouped with "." (a sign in front of the groups).
std::string grouped(std::int64_t n) {
    if (n >= 0) return chart::groupThousands(chart::numToText(n), chart::maxTextLength);
    // The magnitude of -2^63 is one more than the largest int64.
    // The sign is put in front in place: GCC 12 warns falsely (-Wrestrict)
    // of "-" + the grouped text at -O3.
    std::string text = chart::groupThousands(chart::numToText(n).substr(1), chart::maxTextLength);
    text.insert(text.begin(), '-');
    return text;
}

// The figure in a column `width` wide: whole and grouped when it fits, else
// in whole thousands (K), millions (M), thousand millions (G), 10^12 (T),
// 10^15 (P) or 10^18 (E), cut toward zero: the first that fits. Never cut
// to its last digits.
std::string fitted(std::int64_t n, std::size_t width) {
    std::string text = grouped(n);
    constexpr std::string_view suffixes = "KMGTPE";
    std::int64_t scaled = n;
    for (std::size_t i = 0; text.size() > width && i < suffixes.size(); ++i) {
        scaled /= 1000;
        text = grouped(scaled) + suffixes[i];
    }
    return chart::padLeft(text, std::max(width, text.size()));
}

// A ratio with two decimals, cut, not rounded: 1.234,56; a ratio too wide
// for its column in whole units with a suffix, as fitted.
std::string ratioText(const Value& v, std::size_t width) {
    const std::int64_t whole = v.numerator / v.denominator;
    const std::int64_t rest = v.numerator % v.denominator;
    __extension__ typedef unsigned __int128 Wide;
    const auto hundredths = static_cast<int>(static_cast<Wide>(rest) * 100 / static_cast<Wide>(v.denominator));
    std::string text = grouped(whole) + ",";
    text += static_cast<char>('0' + hundredths / 10);
    text += static_cast<char>('0' + hundredths % 10);
    if (text.size() > width) return fitted(whole, width);
    return chart::padLeft(text, width);
}

std::string periodLabel(const Period& p) {
    if (p.lifetime()) return "All Time";
    if (p.name == "week") return "This Week";
    if (p.name == "month") return "This Month";
    if (p.days == 1) return "Last Day";
    return "Last " + chart::numToText(p.days) + " Days";
}

void appendJsonString(std::string& out, std::string_view cp437) {
    codec::appendJsonString(out, codec::cp437ToUtf8(chart::shownText(cp437), true));
}

std::string jsonValue(const Value& v) {
    if (v.denominator == 1) return chart::numToText(v.numerator);
    char buffer[64];
    const double ratio = static_cast<double>(v.numerator) / static_cast<double>(v.denominator);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, ratio);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string titleText(const TopView& view) {
    const std::string what =
        "Top " + chart::numToText(static_cast<std::int64_t>(view.rules.top)) + " " + std::string(layoutOf(view.rules.key).label);
    // A history younger than the period: the window it has, by the local date.
    if (view.partial && view.since) return what + " Since " + host::localDateText(*view.since);
    return what + " - " + periodLabel(view.period);
}

std::string movementMark(const Movement& m) {
    switch (m.kind) {
        case Movement::Kind::unknown: return "  ";
        case Movement::Kind::fresh: return "* ";
        case Movement::Kind::moved: break;
    }
    if (m.places == 0) return "  ";
    std::string mark(1, m.places > 0 ? '+' : '-');
    const int places = m.places > 0 ? m.places : -m.places;
    mark += places <= 9 ? static_cast<char>('0' + places) : ' ';
    return mark;
}

std::string numberColumns(const TopView& view, const TopRow& row) {
    const Counters& f = row.figures;
    switch (view.rules.key) {
        case Key::upBytes:
            if (row.chartRecord) return chart::rankRowNumbers(row.entry);
            return fitted(f.upBytes, 12) + " " + fitted(f.upFiles, 7) + " " + fitted(f.calls, 5);
        case Key::upFiles: return fitted(f.upFiles, 13) + " " + fitted(f.upBytes, 12);
        case Key::calls: return fitted(f.calls, 13) + " " + fitted(f.upBytes, 12);
        case Key::downFiles: return fitted(f.downFiles, 13) + " " + fitted(f.downBytes, 12);
        case Key::downBytes: return fitted(f.downBytes, 18) + " " + fitted(f.downFiles, 7);
        case Key::ratio: return ratioText(row.value, 13) + " " + fitted(f.upBytes, 12);
    }
    return std::string(numbersWidth, ' ');
}

std::vector<std::string> displayLines(const TopView& view, const chart::ColourCodes& c) {
    std::vector<std::string> lines = chart::chartHeaderLines(c);
    std::string title;
    title.append(c(1)).append(chart::padRight(titleText(view), titleWidth)).append("\xDD\xB0");
    title.append(chart::padRight(titleCredit, creditWidth)).append(c(2));
    lines[1] = title;
    // The chart's column header up to the number columns, then this key's.
    std::string& header = lines[3];
    header = header.substr(0, numbersStart) + std::string(layoutOf(view.rules.key).heading) + " " +
             std::string(c(3)) + " ";
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const Movement m = i < view.movement.size() ? view.movement[i] : Movement{};
        lines.push_back(chart::rankRowLine(movementMark(m), i + 1, view.rows[i].entry,
                                           numberColumns(view, view.rows[i]), c));
    }
    if (view.totals)
        for (std::string& line : chart::footerLines(*view.totals, c)) lines.push_back(std::move(line));
    return lines;
}

std::string isoTime(std::int64_t seconds) { return history::utcTimeText(seconds); }

std::string jsonText(const TopView& view) {
    std::string out = "{\"key\":\"" + std::string(keyName(view.rules.key)) + "\",\"period\":{\"name\":\"";
    out += view.period.lifetime() ? "lifetime" : view.period.name;
    out += "\",\"days\":" + (view.period.lifetime() ? std::string("null") : chart::numToText(view.period.days));
    out += ",\"since\":" + (view.since ? "\"" + isoTime(*view.since) + "\"" : std::string("null"));
    out += ",\"until\":" + (view.until ? "\"" + isoTime(*view.until) + "\"" : std::string("null"));
    if (!view.period.lifetime()) out += std::string(",\"partial\":") + (view.partial ? "true" : "false");
    out += "},\"rows\":[";
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const TopRow& row = view.rows[i];
        out += i == 0 ? "\n" : ",\n";
        out += "{\"rank\":" + chart::numToText(static_cast<std::int64_t>(i + 1)) + ",\"name\":";
        if (row.chartRecord) appendJsonString(out, row.entry.userName.view());
        else codec::appendJsonString(out, row.jsonName);
        out += ",\"location\":";
        if (row.chartRecord) appendJsonString(out, row.entry.userLocation.view());
        else codec::appendJsonString(out, row.jsonLocation);
        out += ",\"value\":" + jsonValue(row.value);
        out += ",\"upBytes\":" + chart::numToText(row.figures.upBytes);
        out += ",\"upFiles\":" + chart::numToText(row.figures.upFiles);
        out += ",\"calls\":" + chart::numToText(row.figures.calls);
        out += ",\"downFiles\":" + chart::numToText(row.figures.downFiles);
        out += ",\"downBytes\":" + chart::numToText(row.figures.downBytes);
        const Movement m = i < view.movement.size() ? view.movement[i] : Movement{};
        out += ",\"movement\":" +
               (m.kind == Movement::Kind::moved   ? chart::numToText(m.places)
                : m.kind == Movement::Kind::fresh ? std::string("\"new\"")
                                                  : std::string("null")) +
               "}";
    }
    out += view.rows.empty() ? "]}\n" : "\n]}\n";
    return out;
}

}  // namespace lists
