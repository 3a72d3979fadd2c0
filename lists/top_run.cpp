#include "lists/top_run.h"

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
#include "codec/cp437.h"
#include "codec/shown_name.h"
#include "files/files.h"
#include "files/path_mapping.h"
#include "host/local_time.h"
#include "host/run_files.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "process/terminal.h"
#include "records/bbs_config.h"
#include "text/dialects.h"
#include "text/kit_text.h"
#include "lists/period_window.h"
#include "lists/top_output.h"

namespace lists {
namespace {

constexpr std::int64_t secondsPerDay = 86400;
constexpr int defaultWaitMilliseconds = 10000;

// The history being written, for the exit hook: a run-time stop inside the
// transaction rolls it back and closes the file, so no journal is left for
// the next run. One per process because the stop paths reach it from
// anywhere; a signal leaves the journal instead (SQLite is not
// async-signal-safe), which the next opener rolls back, and removes a
// history this run made and filled with nothing.
history::HistoryFile* openHistory = nullptr;

void closeHistoryAtExit() {
    if (openHistory == nullptr) return;
    if (process::endingOnSignal()) {
        openHistory->removeMadeFileOnSignal();
    } else {
        openHistory->close();
    }
}

// Every failure ends with the failure line the chart's run writes:
// "tallyrow-top: node N: <message> (exit N)". The message is ASCII, or DOS
// names in CP437 as the shown names give them.
[[noreturn]] void stop(int status, const std::string& message) {
    if (openHistory != nullptr) openHistory->close();
    process::setExitFailure(message);
    process::exitProgram(status);
}

[[noreturn]] void historyStop(const history::HistoryProblem& p) {
    using Kind = history::HistoryProblem::Kind;
    stop(p.kind == Kind::busy ? exitBusy : p.kind == Kind::noMemory ? exitNoMemory : exitHistory,
         p.message + "; nothing written");
}

void check(const history::HistoryProblem& p) {
    if (p) historyStop(p);
}

constexpr std::int64_t longestWait = 2147483647;          // SQLite's busy timeout is an int
constexpr std::int64_t latestTime = 253402300799;        // 9999-12-31T23:59:59Z

// A setting of digits only, 0 to `limit`; none for anything else.
std::optional<std::int64_t> wholeSetting(const std::string& text, std::int64_t limit) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::int64_t n = std::stoll(text);
    if (n > limit) return std::nullopt;
    return n;
}

int waitMilliseconds(const std::string& text) {
    if (text.empty()) return defaultWaitMilliseconds;
    return static_cast<int>(wholeSetting(text, longestWait).value_or(defaultWaitMilliseconds));
}

// The time of the counters: TALLYROW_TOP_TIME (seconds since 1970, UTC) for
// tests and re-runs, else the clock.
std::int64_t runTime(const std::string& text, history::HistoryFile& history) {
    if (auto seconds = wholeSetting(text, latestTime)) return *seconds;
    std::int64_t now = 0;
    check(history.now(now));
    return now;
}

Exclusions readExclusions(host::Host& host, const std::string& name) {
    Exclusions exclusions;
    files::TextFile file;
    if (host::FileError error = file.openRead(host, name)) process::runtimeError(error, host::Operation::open, name);
    std::string line;
    host::FileError error;
    // A line is held up to the whole limit, so the bytes counted are the
    // file's (less a CR per line) until the limit is passed.
    std::size_t bytes = 0;
    while (file.readLine(line, error, Exclusions::largestFile + 1)) {
        bytes += line.size() + 1;
        if (bytes > Exclusions::largestFile + 1)
            stop(exitUsage, "--exclude " + codec::shownName(name) +
                                ": larger than 1 MiB (1048576 bytes), which no list of handles needs; nothing written");
        exclusions.addLine(line);
    }
    if (error) process::runtimeError(error, host::Operation::read, name);
    if (host::FileError e = file.close()) process::runtimeError(e, host::Operation::close, name);
    return exclusions;
}

// The rows of a period's starting snapshot, looked up in slot order as the
// pass goes through the users.
class Baseline {
public:
    Baseline() = default;
    Baseline(history::HistoryFile& history, std::int64_t snapshot) : active_(true) {
        check(history.rows(snapshot, rows_));
    }

    // The user's counters at the start, zero for a user who was not there.
    Counters at(std::int64_t slot, std::string_view name) {
        if (!active_) return {};
        while (!done_ && (!has_ || row_.slot < slot)) {
            history::HistoryProblem p;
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
    history::SnapshotRows rows_;
    history::CounterRow row_;
};

std::string snapshotText(const history::SnapshotInfo& s) { return isoTime(s.taken); }

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).append("\r\n");
    return text;
}

// The display file: the @X lines as they stand, or written in the board's
// codes and character set asked for (the ANSI art's SAUCE record with the
// list's title and the date of the counters ranked, or today's).
std::string displayText(const TopOptions& o, const TopView& view, const chart::ColourCodes& codes) {
    std::string pcboard = joinedLines(displayLines(view, codes));
    if (o.codes == text::Codes::pcboard && o.charset == text::Charset::cp437) return pcboard;
    text::WriteOptions options{o.codes, o.charset, {}};
    options.sauce.title = titleText(view);
    process::CalendarDate date = process::today();
    if (view.until) {
        const std::string day = host::localDateText(*view.until);
        if (day.size() == 10) {
            date.year = static_cast<unsigned>(std::stoi(day.substr(0, 4)));
            date.month = static_cast<unsigned>(std::stoi(day.substr(5, 2)));
            date.day = static_cast<unsigned>(std::stoi(day.substr(8, 2)));
        }
    }
    options.sauce.year = date.year;
    options.sauce.month = date.month;
    options.sauce.day = date.day;
    return text::writeDisplay(text::readPcboardText(pcboard), options);
}

std::optional<history::SnapshotInfo> newestAtMost(history::HistoryFile& history, std::int64_t latest) {
    std::optional<history::SnapshotInfo> found;
    check(history.newestAtMost(latest, found));
    return found;
}

// Where a list of the counters at `reference` starts: the newest snapshot at
// least the period old; else, for a list that must be written all the same,
// the oldest snapshot that is not the present (a history younger than the
// period). None: the history starts at `reference`.
struct Start {
    std::optional<history::SnapshotInfo> snapshot;
    bool partial = false;
};

Start periodStartAt(history::HistoryFile& history, const Period& period, std::int64_t reference, bool orOldest) {
    Start start;
    start.snapshot = newestAtMost(history, latestStart(period, reference));
    if (start.snapshot || !orOldest) return start;
    std::optional<history::SnapshotInfo> oldest;
    check(history.oldest(oldest));
    if (oldest && oldest->taken <= latestPast(reference)) start.snapshot = oldest;
    start.partial = true;
    return start;
}

std::string ageText(const Period& period) {
    if (period.name == "week") return "a week";
    if (period.months > 0) return "a month";
    return chart::numToText(period.days) + (period.days == 1 ? " day" : " days");
}

// The list as it stood at snapshot `at`, as the run that recorded it wrote
// it: the same rules over that snapshot's counters and its own period start.
// None when that run's list had no rows because the history started there.
std::optional<TopList> listAt(history::HistoryFile& history, const history::SnapshotInfo& at, const TopOptions& o,
                              const ListRules& rules) {
    Baseline baseline;
    if (!o.period.lifetime()) {
        const Start start = periodStartAt(history, o.period, at.taken, /*orOldest=*/true);
        if (!start.snapshot) return std::nullopt;
        baseline = Baseline(history, start.snapshot->id);
    }
    TopList list(rules);
    history::SnapshotRows rows;
    check(history.rows(at.id, rows));
    history::CounterRow row;
    history::HistoryProblem p;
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

void checkTopSettings(const process::Settings& settings) {
    if (!settings.historyWait.empty() && !wholeSetting(settings.historyWait, longestWait))
        stop(exitUsage, "TALLYROW_HISTORY_WAIT is a number of milliseconds from 0 to 2147483647, not " +
                            codec::shownWord(settings.historyWait));
    if (!settings.topTime.empty() && !wholeSetting(settings.topTime, latestTime))
        stop(exitUsage, "TALLYROW_TOP_TIME is a number of seconds since 1970 from 0 to 253402300799, not " +
                            codec::shownWord(settings.topTime));
}

void topStartup(const TopOptions& o, const process::Settings& settings, door::DoorKit& kit) {
    const std::string& home = settings.tolven;
    if (home.empty()) stop(exitStartup, "TOLVEN is not set (the BBS home directory, e.g. TOLVEN='C:\\TOLVEN')");
    const std::int16_t node = text::textToNumber(o.node);
    if (node < 1 || node > 225 || o.node.size() > 3)
        stop(exitStartup, "NODE is a number from 1 to 225, not " + codec::shownWord(o.node));
    process::setRunNode(node);
    const std::string config = records::configFilePath(home, o.node);
    if (!door::fileFound(kit.host, config))
        stop(exitStartup, codec::shownName(config, codec::NameText::cp437) + " does not exist: " +
                              files::describeMissingFile(kit.host, config));
    kit.home = home;
    kit.setNode(static_cast<std::uint8_t>(node));
    if (host::FileError error = door::loadBbsConfig(kit)) process::runtimeError(error, host::Operation::open, config);
}

void produceTopList(const TopOptions& o, const process::Settings& settings, door::DoorKit& kit) {
    const Exclusions exclusions = o.excludeFile.empty() ? Exclusions() : readExclusions(kit.host, o.excludeFile);
    const chart::ColourCodes codes = o.json ? chart::defaultColourCodes() : chart::loadColourCodes(kit.host);
    ListRules rules{o.key, o.top, o.hideZero, &exclusions};
    TopView view;
    view.rules = rules;
    view.period = o.period;

    // The history: the period's start as the history stood before this run
    // and, with --record, the new snapshot opened at the first user.
    history::HistoryFile history;
    Start start;
    std::int64_t recording = 0;
    std::int64_t now = 0;
    if (!o.historyFile.empty()) {
        // OUT over the history would be the history lost, and so would
        // standard output written over it: refused before SQLite opens it,
        // also a history a recording run would make under OUT's name. OUT
        // over any other file the run reads is refused as the chart is.
        if (o.out == "-" && history::HistoryFile::isStandardOutput(o.historyFile))
            stop(exitUsage, "OUT - is standard output, which is the history " + codec::shownName(o.historyFile) +
                                "; nothing written");
        std::string outHost;
        const bool outMapped = o.out != "-" && !files::mapPath(kit.host, o.out, outHost);
        auto refuseOutThatIsTheHistory = [&]() {
            if (outMapped && (history::HistoryFile::isSameFile(o.historyFile, outHost) ||
                              host::sameTarget(outHost, o.historyFile)))
                stop(exitUsage, "OUT " + codec::shownName(o.out) + " is the history " +
                                    codec::shownName(o.historyFile) + "; nothing written");
        };
        refuseOutThatIsTheHistory();
        if (outMapped)
            if (host::FileError error = kit.host.runFiles().claimOutput(nullptr, outHost))
                process::runtimeError(error, host::Operation::create, o.out);
        check(history.open(o.historyFile, o.record, waitMilliseconds(settings.historyWait)));
        openHistory = &history;
        process::addExitHook(closeHistoryAtExit);
        check(o.record ? history.beginWrite() : history.beginRead());
        // A history this run made is there only now: OUT may name it too
        // (the stop removes it again).
        refuseOutThatIsTheHistory();
        now = runTime(settings.topTime, history);
        view.until = now;
        if (!o.period.lifetime()) {
            if (o.period.months > 0)
                view.period.days = (now - periodCutoff(o.period, now) + secondsPerDay / 2) / secondsPerDay;
            // A recording run writes its list whatever the history holds; a
            // run that only reads stops when the period cannot be ranked.
            start = periodStartAt(history, o.period, now, /*orOldest=*/o.record);
            if (!o.record && !start.snapshot) {
                std::optional<history::SnapshotInfo> oldest;
                check(history.oldest(oldest));
                const std::string why = !oldest ? "the history holds no snapshot yet"
                                                : "no snapshot " + ageText(o.period) + " old yet (the oldest is from " +
                                                      snapshotText(*oldest) + ")";
                stop(exitNoBaseline, codec::shownName(o.historyFile) + ": " + why + " for --period " + o.period.name +
                                         "; nothing written");
            }
            view.partial = start.partial;
            view.since = start.snapshot ? start.snapshot->taken : now;
        }
    }
    // A period whose history starts with this run has no rows yet.
    const bool ranking = o.period.lifetime() || start.snapshot.has_value();

    // One pass over the user base: recorded, compared with the period's
    // start, ranked.
    TopList list(rules);
    Baseline baseline = start.snapshot ? Baseline(history, start.snapshot->id) : Baseline();
    history::CounterSet totals{};
    std::int64_t users = 0;
    history::CounterRow row;
    chart::readUserBase(kit, [&](std::size_t slot, const records::UserRecord& record) {
        const Counters counters = countersOf(record);
        const CountedString<30> name = record.userName();
        ++users;
        if (o.record) {
            if (users == 1) check(history.addSnapshot(now, recording));
            row.slot = static_cast<std::int64_t>(slot);
            row.name.assign(name.view());
            row.counters = counters.asArray();
            totals = history::addTotals(totals, row.counters);
            check(history.addRow(recording, row));
        }
        if (!ranking) return;
        const Counters figures = start.snapshot
                                     ? increase(counters, baseline.at(static_cast<std::int64_t>(slot), name.view()))
                                     : counters;
        const Value value = valueOf(o.key, figures);
        if (!list.wouldEnter(value, name.view())) return;
        TopRow top;
        top.user = {static_cast<std::int64_t>(slot), std::string(name.view())};
        top.entry = chart::rankEntryFrom(record);
        // The columns and JSON show the period's increase, or the record's
        // own figures as the chart shows them (a damaged negative one too);
        // only the value ranked takes a negative counter as 0.
        if (start.snapshot) {
            top.entry.upBytes = static_cast<std::int32_t>(figures.upBytes);
            top.entry.upFiles = static_cast<std::int32_t>(figures.upFiles);
            top.entry.calls = static_cast<std::int32_t>(figures.calls);
            top.figures = figures;
        } else {
            top.figures = recordFigures(record);
        }
        top.value = value;
        list.offer(std::move(top));
    }, /*allowEmpty=*/true);
    // A user base without a user is no state of the board (a file being
    // rewritten, a wrong data path): it is not recorded, so it never becomes
    // a period's start.
    if (o.record && users == 0)
        process::noteForRun(codec::shownName(kit.bbsConfig.dataPath.str() + "\\USERS.DAT") +
                             " holds no user: no snapshot recorded");
    if (o.record && users > 0) {
        check(history.finishSnapshot(recording, users, totals));
        // Pruning keeps what the next runs compare with: the snapshots of the
        // last N weeks and the newest one before them, and at least this
        // run's period start, which the next run's marks start from, and the
        // start of the previous snapshot's period, which this run's marks
        // and those of a query right after it are drawn from.
        if (o.keepWeeks > 0) {
            auto first = newestAtMost(history, latestStartWeeks(o.keepWeeks, now));
            auto keep = [&first](const std::optional<history::SnapshotInfo>& s) {
                if (first && s && (s->taken < first->taken || (s->taken == first->taken && s->id < first->id)))
                    first = s;
            };
            keep(start.snapshot);
            if (!o.period.lifetime())
                if (const auto previous = newestAtMost(history, latestPast(now)))
                    keep(periodStartAt(history, o.period, previous->taken, /*orOldest=*/true).snapshot);
            std::int64_t removed = 0;
            check(history.prune(first, removed));
        }
    }
    view.rows = list.rows();

    // Movement: against the list as it stood at the newest snapshot before
    // this one; a snapshot within the slack of now is this run's present (a
    // query right after the recording run shows that run's marks).
    if (history.isOpen() && ranking) {
        if (const auto previous = newestAtMost(history, latestPast(now))) {
            if (const auto before = listAt(history, *previous, o, rules)) {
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
    const std::string text = o.json ? jsonText(view) : displayText(o, view, codes);

    // The log's summary: what was written, and whether the snapshot was.
    std::string summary;
    const std::size_t rows = view.rows.size();
    auto finishSummary = [&]() {
        summary += std::to_string(rows) + (rows == 1 ? " row, " : " rows, ");
        summary += std::to_string(text.size()) + (text.size() == 1 ? " byte" : " bytes");
        if (!o.json && !view.totals)
            summary += ", no footer: no " + codec::cp437ToUtf8(kit.bbsConfig.dataPath.str() + "\\bbs1.dat", true);
        summary += o.record && users > 0 ? ", snapshot recorded" : ", no snapshot recorded";
        process::setRunSummary(summary);
    };

    // Everything that can fail comes before the commit: a new OUT standing
    // apart is written and flushed to disk first, and only put in place
    // (linked or renamed, its directory flushed) after it. OUT written in
    // place or directly (standard output, a device, a FIFO, a target whose
    // directory takes no new file) is written only once the snapshot is
    // committed, so a failed commit has touched none of it.
    if (o.out == "-") {
        if (host::FileError error = host::claimStandardOutput(kit.host))
            process::runtimeError(error, host::Operation::create, o.out);
        summary = "list written to standard output, ";
        check(history.commit());
        if (!process::terminal::writeAll(text)) process::runtimeError(host::errWriteFailure, "write standard output");
    } else {
        chart::ChartFile file;
        if (host::FileError error = file.create(kit.host, o.out, /*replaceAtClose=*/true))
            process::runtimeError(error, host::Operation::create, o.out);
        const bool apart = file.standsApart();
        if (!apart) {
            if (history::HistoryProblem p = history.commit()) {
                file.abandon();
                historyStop(p);
            }
        }
        if (host::FileError error = file.write(text)) {
            file.abandon();
            process::runtimeError(error, host::Operation::write, o.out);
        }
        if (apart) {
            if (host::FileError error = file.flushToDisk()) {
                file.abandon();
                process::runtimeError(error, host::Operation::write, o.out);
            }
            if (history::HistoryProblem p = history.commit()) {
                file.abandon();
                historyStop(p);
            }
        }
        summary = "list " + codec::shownName(o.out);
        if (!file.hostPath().empty())
            summary += " (" + host::hostPathText(host::absoluteHostPath(file.hostPath())) + ")";
        summary += file.writtenInPlace() ? " written in place, " : " written, ";
        chart::closeChartFile(file);
    }
    finishSummary();
    history.close();
    openHistory = nullptr;
}

}  // namespace lists
