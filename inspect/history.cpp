#include "inspect/history.h"

#include <string>
#include <vector>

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
    platform::HistoryFile history;
    std::vector<platform::SnapshotInfo> snapshots;
    platform::HistoryProblem p = history.open(file, false, waitMilliseconds);
    if (!p) p = history.beginRead();
    if (!p) p = history.snapshots(snapshots);
    history.close();
    if (p) {
        platform::terminal::writeError("tallyrow-inspect: " + p.message + "\n");
        return p.kind == platform::HistoryProblem::Kind::noMemory ? 203 : 1;
    }
    std::string out;
    if (!json)
        out = "taken                    users          upBytes    upFiles      calls  downFiles           downBytes\n";
    for (const platform::SnapshotInfo& s : snapshots) out += json ? jsonLine(s) : textLine(s);
    return platform::terminal::writeAll(out) ? 0 : 1;
}

}  // namespace inspect
