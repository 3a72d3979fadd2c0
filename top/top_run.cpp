#include "top/top_run.h"

#include <string>
#include <string_view>

#include "chart/chart.h"
#include "chart/chart_file.h"
#include "chart/chart_text.h"
#include "chart/colour_codes.h"
#include "chart/node_totals.h"
#include "chart/ranking.h"
#include "door/bbs_config_loader.h"
#include "door/startup.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/run_report.h"
#include "platform/shown_name.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "text/kit_text.h"
#include "top/top_output.h"

namespace top {
namespace {

constexpr std::string_view program = "tallyrow-top: ";
constexpr std::int64_t secondsPerDay = 86400;
constexpr int defaultWaitMilliseconds = 10000;

// The history being written, for the exit hook: a run-time stop inside the
// transaction rolls it back and closes the file, so no journal is left for
// the next run. One per process because the stop paths reach it from
// anywhere; a signal leaves the journal instead (SQLite is not
// async-signal-safe), which the next opener rolls back.
platform::HistoryFile* openHistory = nullptr;

void closeHistoryAtExit() {
    if (openHistory != nullptr && !platform::endingOnSignal()) openHistory->close();
}

[[noreturn]] void stop(int status, const std::string& message) {
    if (openHistory != nullptr) openHistory->close();
    // Logging a summary, the line is the dated failure line every program
    // of the log ends with: "<date> tallyrow-top: node N: ... (exit N)".
    if (platform::summaryLogging()) {
        platform::setExitFailureText(message);
    } else {
        platform::terminal::writeError(std::string(program) + message + "\n");
    }
    platform::exitProgram(status);
}

[[noreturn]] void historyStop(const platform::HistoryProblem& p) {
    stop(p.kind == platform::HistoryProblem::Kind::busy ? exitBusy : exitHistory, p.message + "; nothing written");
}

void check(const platform::HistoryProblem& p) {
    if (p) historyStop(p);
}

int waitMilliseconds(const std::string& text) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return defaultWaitMilliseconds;
    return std::stoi(text);
}

// The time of the counters: TALLYROW_TOP_TIME (seconds since 1970, UTC) for
// tests and re-runs, else the clock.
std::int64_t runTime(const std::string& text, platform::HistoryFile& history) {
    if (!text.empty() && text.size() <= 12 && text.find_first_not_of("0123456789") == std::string::npos)
        return std::stoll(text);
    std::int64_t now = 0;
    check(history.now(now));
    return now;
}

Exclusions readExclusions(platform::Host& host, const std::string& name) {
    Exclusions exclusions;
    platform::TextFile file;
    if (platform::FileError error = file.openRead(host, name)) platform::runtimeError(error, "open " + name);
    std::string line;
    platform::FileError error;
    while (file.readLine(line, error, 1024)) exclusions.addLine(line);
    if (error) platform::runtimeError(error, "read " + name);
    if (platform::FileError e = file.close()) platform::runtimeError(e, "close " + name);
    return exclusions;
}

// The rows of a period's starting snapshot, looked up in slot order as the
// pass goes through the users.
class Baseline {
public:
    Baseline() = default;
    Baseline(platform::HistoryFile& history, std::int64_t snapshot) : active_(true) {
        check(history.rows(snapshot, rows_));
    }

    // The user's counters at the start, zero for a user who was not there.
    Counters at(std::int64_t slot, std::string_view name) {
        if (!active_) return {};
        while (!done_ && (!has_ || row_.slot < slot)) {
            platform::HistoryProblem p;
            has_ = rows_.next(row_, p);
            check(p);
            done_ = !has_;
        }
        if (has_ && row_.slot == slot && row_.name == name) return Counters::fromArray(row_.counters);
        return {};
    }

private:
    bool active_ = false;
    bool has_ = false;
    bool done_ = false;
    platform::SnapshotRows rows_;
    platform::CounterRow row_;
};

std::string snapshotText(const platform::SnapshotInfo& s) { return isoTime(s.taken); }

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).append("\r\n");
    return text;
}

// The list as it stood at snapshot `index`: the same rules over that
// snapshot's counters (and its own period start). None when the period has
// no start there.
std::optional<TopList> listAt(platform::HistoryFile& history, const std::vector<platform::SnapshotInfo>& snapshots,
                              std::size_t index, const TopOptions& o, const ListRules& rules) {
    const platform::SnapshotInfo& at = snapshots[index];
    Baseline baseline;
    if (!o.period.lifetime()) {
        const auto start = periodStart(snapshots, index, at.taken, o.period.days);
        if (!start) return std::nullopt;
        baseline = Baseline(history, start->id);
    }
    TopList list(rules);
    platform::SnapshotRows rows;
    check(history.rows(at.id, rows));
    platform::CounterRow row;
    platform::HistoryProblem p;
    while (rows.next(row, p)) {
        const Counters counters = Counters::fromArray(row.counters);
        const Counters figures = o.period.lifetime() ? counters : increase(counters, baseline.at(row.slot, row.name));
        const Value value = valueOf(rules.key, figures);
        if (!list.wouldEnter(value, row.name)) continue;
        TopRow entry;
        entry.user = {row.slot, row.name};
        entry.figures = figures;
        entry.value = value;
        list.offer(std::move(entry));
    }
    check(p);
    return list;
}

}  // namespace

std::optional<platform::SnapshotInfo> periodStart(const std::vector<platform::SnapshotInfo>& snapshots,
                                                  std::size_t count, std::int64_t reference, std::int64_t days) {
    std::optional<platform::SnapshotInfo> start;
    // A damaged history's time stamp can be anything: no time before the
    // earliest one there is has a start.
    std::int64_t latest = 0;
    if (__builtin_sub_overflow(reference, days * secondsPerDay - periodSlackSeconds, &latest)) return start;
    for (std::size_t i = 0; i < count && i < snapshots.size(); ++i)
        if (snapshots[i].taken <= latest) start = snapshots[i];
    return start;
}

void topStartup(const TopOptions& o, const platform::Settings& settings, door::DoorKit& kit) {
    const std::string& home = settings.tolven;
    if (home.empty()) stop(exitStartup, "TOLVEN is not set (the BBS home directory, e.g. TOLVEN='C:\\TOLVEN')");
    const std::int16_t node = text::textToNumber(o.node);
    if (node < 1 || node > 225 || o.node.size() > 3) stop(exitStartup, "NODE is a number from 1 to 225: '" + o.node + "'");
    const std::string config = home + "\\CONFIG." + o.node;
    if (!door::fileFound(kit.host, config)) stop(exitStartup, config + " does not exist");
    kit.home = home;
    kit.setNode(static_cast<std::uint8_t>(node));
    if (std::uint8_t error = door::loadBbsConfig(kit); error != 0) platform::runtimeError(error, "open " + config);
}

void produceTopList(const TopOptions& o, const platform::Settings& settings, door::DoorKit& kit) {
    const Exclusions exclusions = o.excludeFile.empty() ? Exclusions() : readExclusions(kit.host, o.excludeFile);
    const chart::ColourCodes codes = o.json ? chart::defaultColourCodes() : chart::loadColourCodes(kit.host);
    ListRules rules{o.key, o.top, o.hideZero, &exclusions};
    TopView view;
    view.rules = rules;
    view.period = o.period;

    // The history: its snapshots as they stood before this run, the period's
    // start and, with --record, the new snapshot opened.
    platform::HistoryFile history;
    std::vector<platform::SnapshotInfo> snapshots;
    std::optional<platform::SnapshotInfo> start;
    std::int64_t recording = 0;
    std::int64_t now = 0;
    if (!o.historyFile.empty()) {
        check(history.open(o.historyFile, o.record, waitMilliseconds(settings.historyWait)));
        openHistory = &history;
        platform::addExitHook(closeHistoryAtExit);
        check(o.record ? history.beginWrite() : history.beginRead());
        check(history.snapshots(snapshots));
        now = runTime(settings.topTime, history);
        view.until = now;
        if (!o.period.lifetime()) {
            start = periodStart(snapshots, snapshots.size(), now, o.period.days);
            if (!start) {
                std::string why = snapshots.empty() ? "the history holds no snapshot yet"
                                                    : "no snapshot " + chart::numToText(o.period.days) +
                                                          " days old yet (the oldest is from " +
                                                          snapshotText(snapshots.front()) + ")";
                stop(exitNoBaseline, o.historyFile + ": " + why + " for --period " + o.period.name +
                                         "; nothing written");
            }
            view.since = start->taken;
        }
        if (o.record) check(history.addSnapshot(now, recording));
    }

    // One pass over the user base: recorded, compared with the period's
    // start, ranked.
    TopList list(rules);
    Baseline baseline = start ? Baseline(history, start->id) : Baseline();
    platform::CounterSet totals{};
    std::int64_t users = 0;
    platform::CounterRow row;
    chart::readUserBase(kit, [&](std::size_t slot, const records::UserRecord& record) {
        const Counters counters = countersOf(record);
        const CountedString<30> name = record.userName();
        ++users;
        if (o.record) {
            row.slot = static_cast<std::int64_t>(slot);
            row.name.assign(name.view());
            row.counters = counters.asArray();
            totals = platform::addTotals(totals, row.counters);
            check(history.addRow(recording, row));
        }
        const Counters figures =
            start ? increase(counters, baseline.at(static_cast<std::int64_t>(slot), name.view())) : counters;
        const Value value = valueOf(o.key, figures);
        if (!list.wouldEnter(value, name.view())) return;
        TopRow top;
        top.user = {static_cast<std::int64_t>(slot), std::string(name.view())};
        top.entry = chart::rankEntryFrom(record);
        // The chart's columns show what is ranked: the period's increase, or
        // the lifetime figure (a damaged negative one as 0).
        top.entry.upBytes = static_cast<std::int32_t>(figures.upBytes);
        if (start) {
            top.entry.upFiles = static_cast<std::int32_t>(figures.upFiles);
            top.entry.calls = static_cast<std::int32_t>(figures.calls);
        }
        top.figures = figures;
        top.value = value;
        list.offer(std::move(top));
    }, /*allowEmpty=*/true);
    if (o.record) check(history.finishSnapshot(recording, users, totals));
    view.rows = list.rows();

    // Movement: against the list as it stood at the newest earlier snapshot.
    if (history.isOpen()) {
        std::size_t previous = snapshots.size();
        for (std::size_t i = 0; i < snapshots.size(); ++i)
            if (snapshots[i].taken <= now) previous = i;
        if (previous < snapshots.size()) {
            if (const auto before = listAt(history, snapshots, previous, o, rules)) {
                for (std::size_t i = 0; i < view.rows.size(); ++i) {
                    const std::size_t place = before->placeOf(view.rows[i].user);
                    Movement m;
                    m.kind = place == 0 ? Movement::Kind::fresh : Movement::Kind::moved;
                    m.places = place == 0 ? 0 : static_cast<int>(place) - static_cast<int>(i + 1);
                    view.movement.push_back(m);
                }
            }
        }
    }

    chart::NodeTotals nodeTotals;
    if (chart::readNodeTotals(kit, nodeTotals)) view.totals = nodeTotals;
    const std::string text = o.json ? jsonText(view) : joinedLines(displayLines(view, codes));

    // The log's summary: what was written, and whether the snapshot was.
    std::string summary;
    const std::size_t rows = view.rows.size();
    auto finishSummary = [&]() {
        summary += std::to_string(rows) + (rows == 1 ? " row, " : " rows, ");
        summary += std::to_string(text.size()) + (text.size() == 1 ? " byte" : " bytes");
        if (!o.json && !view.totals)
            summary += ", no footer: no " + platform::cp437ToUtf8(kit.bbsConfig.dataPath.str() + "\\bbs1.dat", true);
        summary += o.record ? ", snapshot recorded" : ", no snapshot recorded";
        platform::setRunSummary(summary);
    };

    // The snapshot commits before OUT is put in place; a failure before the
    // commit leaves both as they were.
    if (o.out == "-") {
        summary = "list written to standard output, ";
        check(history.commit());
        if (!platform::terminal::writeAll(text)) platform::runtimeError(platform::errWriteFailure, "write standard output");
    } else {
        chart::ChartFile file;
        if (platform::FileError error = file.create(kit.host, o.out, /*replaceAtClose=*/true))
            platform::runtimeError(error, "create " + o.out);
        if (platform::FileError error = file.write(text)) {
            file.abandon();
            platform::runtimeError(error, "write " + o.out);
        }
        chart::flushChartFile(file);
        if (platform::HistoryProblem p = history.commit()) {
            file.abandon();
            historyStop(p);
        }
        summary = "list " + platform::shownName(o.out);
        if (!file.hostPath().empty())
            summary += " (" + platform::hostPathText(platform::absoluteHostPath(file.hostPath())) + ")";
        summary += file.writtenInPlace() ? " written in place, " : " written, ";
        chart::closeChartFile(file);
    }
    finishSummary();
    history.close();
    openHistory = nullptr;
}

}  // namespace top
