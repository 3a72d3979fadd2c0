#include "inspect/history.h"

#include <cstdint>
#include <string>

#include "chart/chart_text.h"
#include "platform/history_file.h"
#include "platform/terminal.h"

namespace inspect {
namespace {

constexpr int waitMilliseconds = 10000;
constexpr const char* totalNames[platform::historyCounters] = {"upBytes", "upFiles", "calls", "downFiles",
                                                               "downBytes"};

std::string textLine(const platform::SnapshotInfo& s) {
    std::string line = platform::utcTimeText(s.taken) + chart::padLeft(chart::numToText(s.users), 9);
    const std::size_t widths[platform::historyCounters] = {16, 10, 10, 10, 19};
    for (std::size_t i = 0; i < platform::historyCounters; ++i) {
        line += ' ';
        line += chart::padLeft(chart::numToText(s.totals[i]), widths[i]);
    }
    line += '\n';
    return line;
}

std::string jsonLine(const platform::SnapshotInfo& s) {
    std::string line = "{\"snapshot\":" + chart::numToText(s.id) + ",\"taken\":\"" + platform::utcTimeText(s.taken) +
                       "\",\"users\":" + chart::numToText(s.users);
    for (std::size_t i = 0; i < platform::historyCounters; ++i)
        line += ",\"" + std::string(totalNames[i]) + "\":" + chart::numToText(s.totals[i]);
    return line + "}\n";
}

}  // namespace

int showHistory(const std::string& file, bool json) {
    // The snapshots are written as they are read, a block at a time: memory
    // stays flat however long the history is.
    constexpr std::size_t block = 64 * 1024;
    platform::HistoryFile history;
    platform::HistoryProblem p = history.open(file, false, waitMilliseconds);
    if (!p) p = history.beginRead();
    std::string out;
    if (!json)
        out = "taken                    users          upBytes    upFiles      calls  downFiles           downBytes\n";
    bool written = true;
    std::int64_t count = 0;
    if (!p)
        p = history.eachSnapshot([&](const platform::SnapshotInfo& s) {
            out += json ? jsonLine(s) : textLine(s);
            ++count;
            if (out.size() >= block) {
                written = platform::terminal::writeAll(out);
                out.clear();
            }
            return written;
        });
    platform::HistorySize size;
    if (!p) p = history.size(size);
    history.close();
    if (p) {
        platform::terminal::writeError("tallyrow-inspect: " + p.message + "\n");
        return 1;
    }
    if (!json)
        out += chart::numToText(count) + (count == 1 ? " snapshot, " : " snapshots, ") + chart::numToText(size.bytes) +
               " bytes (" + chart::numToText(size.freeBytes) + " of them free for new snapshots)\n";
    return written && platform::terminal::writeAll(out) ? 0 : 1;
}

}  // namespace inspect
