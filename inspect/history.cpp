#include "inspect/history.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "chart/chart_text.h"
#include "codec/cp437.h"
#include "codec/json_text.h"
#include "codec/shown_name.h"
#include "history/history_file.h"
#include "inspect/report.h"
#include "process/terminal.h"

namespace inspect {
namespace {

constexpr int waitMilliseconds = 10000;
constexpr const char* totalNames[history::historyCounters] = {"upBytes", "upFiles", "calls", "downFiles",
                                                               "downBytes"};

constexpr std::size_t columns = history::historyCounters + 2;
using Widths = std::array<std::size_t, columns>;
constexpr const char* headings[columns] = {"taken", "users", "upBytes", "upFiles", "calls", "downFiles", "downBytes"};

// The columns after the time: the users and the five totals.
std::array<std::string, columns - 1> figures(const history::SnapshotInfo& s) {
    std::array<std::string, columns - 1> f;
    f[0] = chart::numToText(s.users);
    for (std::size_t i = 0; i < history::historyCounters; ++i) f[i + 1] = chart::numToText(s.totals[i]);
    return f;
}

// Each value whole: a column is as wide as its widest value needs, at least
// as wide as the usual figures.
constexpr Widths usualWidths = {20, 8, 16, 10, 10, 10, 19};

void widen(Widths& w, const history::SnapshotInfo& s) {
    w[0] = std::max(w[0], history::utcTimeText(s.taken).size());
    const auto f = figures(s);
    for (std::size_t i = 0; i < f.size(); ++i) w[i + 1] = std::max(w[i + 1], f[i].size());
}

std::string headerLine(const Widths& w) {
    std::string line = chart::padRight(headings[0], w[0]);
    for (std::size_t i = 1; i < columns; ++i) line += ' ' + std::string(w[i] - std::string_view(headings[i]).size(), ' ') + headings[i];
    return line + '\n';
}

std::string textLine(const history::SnapshotInfo& s, const Widths& w) {
    std::string text = history::utcTimeText(s.taken);
    std::string line = text + std::string(w[0] - text.size(), ' ');
    const auto f = figures(s);
    for (std::size_t i = 0; i < f.size(); ++i) line += ' ' + std::string(w[i + 1] - f[i].size(), ' ') + f[i];
    line += '\n';
    return line;
}

std::string jsonLine(const history::SnapshotInfo& s) {
    std::string line = "{\"snapshot\":" + chart::numToText(s.id) + ",\"taken\":\"" + history::utcTimeText(s.taken) +
                       "\",\"users\":" + chart::numToText(s.users);
    for (std::size_t i = 0; i < history::historyCounters; ++i)
        line += ",\"" + std::string(totalNames[i]) + "\":" + chart::numToText(s.totals[i]);
    // Another board's snapshot says whose it is; tolven's stay as they were.
    if (s.source.board != "tolven")
        line += ",\"board\":" + codec::jsonString(codec::cp437ToUtf8(s.source.board, true)) +
                ",\"usersPath\":" + jsonBytes(s.source.usersPath);
    return line + "}\n";
}

}  // namespace

int showHistory(const std::string& file, bool json) {
    // The snapshots are written as they are read, a block at a time: memory
    // stays flat however long the history is.
    constexpr std::size_t block = 64 * 1024;
    history::HistoryFile history;
    history::HistoryProblem p = history.open(file, false, waitMilliseconds);
    if (!p) p = history.beginRead();
    // A first pass finds the widths, so no value is cut and none is kept.
    Widths widths = usualWidths;
    if (!p && !json) p = history.eachSnapshot([&](const history::SnapshotInfo& s) {
        widen(widths, s);
        return true;
    });
    std::string out;
    if (!json) out = headerLine(widths);
    bool written = true;
    std::int64_t count = 0;
    history::SnapshotSource newest;
    if (!p)
        p = history.eachSnapshot([&](const history::SnapshotInfo& s) {
            out += json ? jsonLine(s) : textLine(s, widths);
            newest = s.source;
            ++count;
            if (out.size() >= block) {
                written = process::terminal::writeAll(out);
                out.clear();
            }
            return written;
        });
    history::HistorySize size;
    if (!p) p = history.size(size);
    history.close();
    if (p) {
        process::terminal::writeError("tallyrow-inspect: " + p.message + "\n");
        return p.kind == history::HistoryProblem::Kind::noMemory ? 203 : 1;
    }
    if (!json)
        out += chart::numToText(count) + (count == 1 ? " snapshot, " : " snapshots, ") + chart::numToText(size.bytes) +
               " bytes (" + chart::numToText(size.freeBytes) + " of them free for new snapshots)\n";
    // The board of another board's history, and its user base as the
    // newest snapshot names it.
    if (!json && count > 0 && newest.board != "tolven")
        out += "board " + codec::shownName(newest.board) + ", user base " + codec::shownName(newest.usersPath) + "\n";
    return written && process::terminal::writeAll(out) ? 0 : 1;
}

}  // namespace inspect
