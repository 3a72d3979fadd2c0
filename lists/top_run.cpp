#include "lists/top_run.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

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
#include "host/host_path.h"
#include "host/run_files.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "process/terminal.h"
#include "records/bbs_config.h"
#include "text/kit_text.h"
#include "lists/board_rows.h"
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

// The same with text that is printable already (a host path).
[[noreturn]] void stopText(int status, const std::string& text) {
    if (openHistory != nullptr) openHistory->close();
    process::setExitFailureText(text);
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

// A snapshot's board and user base for a message: "tolven C:\TOLVEN\...";
// the path of a history of an earlier schema is not known.
std::string sourceText(const history::SnapshotSource& s) {
    std::string text = boards::kindNamed(s.board) ? s.board : codec::shownWord(s.board);
    if (!s.usersPath.empty()) text += " " + codec::shownName(s.usersPath);
    return text;
}

// The name an exclusion is compared with: the record's CP437 bytes, or
// another board's name in CP437.
std::string shownName(const TopOptions& o, std::string_view name) {
    if (o.board == boards::Kind::tolven) return std::string(name);
    return cp437Of(name, boards::traitsOf(o.board).charset);
}

// The list as it stood at snapshot `at`, as the run that recorded it wrote
// it: the same rules over that snapshot's counters and its own period start.
// None when that run's list had no rows because the history started there.
std::optional<TopList> listAt(history::HistoryFile& history, const history::SnapshotInfo& at, const TopOptions& o,
                              const ListRules& rules, const std::set<std::pair<std::int64_t, std::string>>& hidden) {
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
        if (!hidden.empty() && hidden.contains({row.slot, row.name})) continue;
        if (o.board == boards::Kind::tolven ? !list.wouldEnter(value, row.name)
                                            : !list.wouldEnter(value, shownName(o, row.name)))
            continue;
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
    const bool tolven = o.board == boards::Kind::tolven;
    const std::string& home = settings.tolven;
    if (tolven && home.empty()) stop(exitStartup, "TOLVEN is not set (the BBS home directory, e.g. TOLVEN='C:\\TOLVEN')");
    const std::int16_t node = text::textToNumber(o.node);
    if (node < 1 || node > 225 || o.node.size() > 3)
        stop(exitStartup, "NODE is a number from 1 to 225, not " + codec::shownWord(o.node));
    process::setRunNode(node);
    kit.setNode(static_cast<std::uint8_t>(node));
    // Another board's user base is named by --users: no BBS tree of ours.
    if (!tolven) return;
    const std::string config = records::configFilePath(home, o.node);
    if (!door::fileFound(kit.host, config))
        stop(exitStartup, codec::shownName(config, codec::NameText::cp437) + " does not exist: " +
                              files::describeMissingFile(kit.host, config));
    kit.home = home;
    if (host::FileError error = door::loadBbsConfig(kit)) process::runtimeError(error, host::Operation::open, config);
}

ComputedList::ComputedList()
    : history_(std::make_unique<history::HistoryFile>()), exclusions_(std::make_unique<Exclusions>()) {}

ComputedList::ComputedList(ComputedList&& other) noexcept
    : view(std::move(other.view)),
      codes(other.codes),
      users(other.users),
      recorded(other.recorded),
      history_(std::move(other.history_)),
      exclusions_(std::move(other.exclusions_)),
      usersName_(std::move(other.usersName_)) {}

ComputedList::~ComputedList() {
    if (!history_) return;
    if (openHistory == history_.get()) openHistory = nullptr;
    history_->close();
}

ComputedList computeTopList(const TopOptions& o, const process::Settings& settings, door::DoorKit& kit,
                            const UserSource& source) {
    const bool tolven = o.board == boards::Kind::tolven;
    ComputedList computed;
    if (!o.excludeFile.empty()) *computed.exclusions_ = readExclusions(kit.host, o.excludeFile);
    const Exclusions& exclusions = *computed.exclusions_;
    // Another board's display file takes the built-in colour codes: its
    // sysop keeps no TALROW.INI.
    computed.codes = o.json || !tolven ? chart::defaultColourCodes() : chart::loadColourCodes(kit.host);
    computed.usersName_ = tolven ? kit.bbsConfig.dataPath.str() + "\\USERS.DAT" : o.usersFile;
    history::SnapshotSource taken;
    taken.board = boards::kindName(o.board);
    taken.usersPath = tolven ? computed.usersName_ : host::absoluteHostPath(o.usersFile);
    ListRules rules{o.key, o.top, o.hideZero, &exclusions};
    TopView& view = computed.view;
    view.rules = rules;
    view.period = o.period;

    // The history: the period's start as the history stood before this run
    // and, with --record, the new snapshot opened at the first user.
    history::HistoryFile& history = *computed.history_;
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
        const bool outMapped = !o.out.empty() && o.out != "-" && !files::mapPath(kit.host, o.out, outHost);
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
        static bool hooked = false;
        if (!hooked) process::addExitHook(closeHistoryAtExit);
        hooked = true;
        check(o.record ? history.beginWrite() : history.beginRead());
        // A history this run made is there only now: OUT may name it too
        // (the stop removes it again).
        refuseOutThatIsTheHistory();
        // A history is one board's: another board's users compared with its
        // snapshots would be strangers ranked by their differences.
        std::optional<history::SnapshotInfo> other;
        check(history.otherBoard(taken.board, other));
        if (other)
            historyStop({history::HistoryProblem::Kind::unusable,
                         codec::shownName(o.historyFile) + ": the history of a " + sourceText(other->source) +
                             " board, not of this run's " + sourceText(taken)});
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
    std::int64_t& users = computed.users;
    history::CounterRow row;
    auto record = [&](std::int64_t slot, std::string_view name, const Counters& counters) {
        ++users;
        if (!o.record) return;
        if (users == 1) check(history.addSnapshot(now, recording, taken));
        row.slot = slot;
        row.name.assign(name);
        row.counters = counters.asArray();
        totals = history::addTotals(totals, row.counters);
        check(history.addRow(recording, row));
    };
    // Users the hide options leave out of this list are left out of the
    // previous one too, which is drawn from the history's counters alone.
    std::set<std::pair<std::int64_t, std::string>> hidden;
    if (tolven) {
        chart::readUserBase(kit, [&](std::size_t slot, const records::UserRecord& user) {
            const Counters counters = countersOf(user);
            const CountedString<30> name = user.userName();
            record(static_cast<std::int64_t>(slot), name.view(), counters);
            if (!ranking) return;
            const Counters figures =
                start.snapshot ? increase(counters, baseline.at(static_cast<std::int64_t>(slot), name.view()))
                               : counters;
            const Value value = valueOf(o.key, figures);
            if (!list.wouldEnter(value, name.view())) return;
            TopRow top;
            top.user = {static_cast<std::int64_t>(slot), std::string(name.view())};
            top.entry = chart::rankEntryFrom(user);
            // The columns and JSON show the period's increase, or the
            // record's own figures as the chart shows them (a damaged
            // negative one too); only the value ranked takes a negative
            // counter as 0.
            if (start.snapshot) {
                top.entry.upBytes = static_cast<std::int32_t>(figures.upBytes);
                top.entry.upFiles = static_cast<std::int32_t>(figures.upFiles);
                top.entry.calls = static_cast<std::int32_t>(figures.calls);
                top.figures = figures;
            } else {
                top.figures = recordFigures(user);
            }
            top.value = value;
            list.offer(std::move(top));
        }, /*allowEmpty=*/true);
    } else {
        // The history's baseline and a snapshot's chunks go through the
        // users in ascending numbers: a reader giving them otherwise is a
        // fault in the reader, stopped before it corrupts a snapshot.
        std::optional<std::int64_t> last;
        auto each = [&](const boards::User& user) {
            if (last && user.number <= *last)
                stopText(exitUserBase, host::hostPathText(o.usersFile) + ": user " + std::to_string(user.number) +
                                           " after user " + std::to_string(*last) + ", not in ascending order");
            last = user.number;
            const Counters counters = countersOf(user);
            record(user.number, user.name, counters);
            if ((o.hideSysop && user.sysop) || (o.hideGuests && user.guest)) {
                hidden.insert({user.number, user.name});
                return;
            }
            if (!ranking) return;
            const Counters figures = start.snapshot ? increase(counters, baseline.at(user.number, user.name)) : counters;
            const Value value = valueOf(o.key, figures);
            if (!list.wouldEnter(value, cp437Of(user.name, user.charset))) return;
            list.offer(rowOf(user, figures, value));
        };
        boards::ReadNotes notes;
        const boards::ReadFailure failure =
            source ? source(each) : boards::readUsers(kit.host, o.board, o.usersFile, each, notes);
        if (failure.error) process::runtimeError(failure.error, host::Operation::read, o.usersFile);
        if (failure) stopText(exitUserBase, host::hostPathText(o.usersFile) + ": " + failure.damage + "; nothing written");
        // Records passed over for damage are the sysop's to know of; the
        // list and the snapshot hold the users read whole.
        if (notes.skipped > 0)
            process::noteForRun(host::hostPathText(o.usersFile) + ": " + std::to_string(notes.skipped) +
                                (notes.skipped == 1 ? " damaged record" : " damaged records") + " skipped" +
                                (notes.firstSkip.empty() ? std::string() : " (" + notes.firstSkip + ")"));
    }
    // A user base without a user is no state of the board (a file being
    // rewritten, a wrong data path): it is not recorded, so it never becomes
    // a period's start.
    if (o.record && users == 0)
        process::noteForRun((tolven ? codec::shownName(computed.usersName_) : host::hostPathText(o.usersFile)) +
                            " holds no user: no snapshot recorded");
    if (o.record && users > 0) {
        check(history.finishSnapshot(recording, users, totals));
        computed.recorded = true;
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
            if (const auto before = listAt(history, *previous, o, rules, hidden)) {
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

    // The footer's totals are the tolven node's bbs1.dat; another board has
    // none.
    chart::NodeTotals nodeTotals;
    if (tolven && chart::readNodeTotals(kit, nodeTotals)) view.totals = nodeTotals;
    return computed;
}

std::string listText(const ComputedList& list, const TopOptions& o) {
    return o.json ? jsonText(list.view) : joinedLines(displayLines(list.view, list.codes));
}

void writeTopList(ComputedList& computed, const TopOptions& o, door::DoorKit& kit) {
    history::HistoryFile& history = *computed.history_;
    const TopView& view = computed.view;
    const std::string text = listText(computed, o);
    const bool recorded = computed.recorded;

    // The log's summary: what was written, and whether the snapshot was.
    std::string summary;
    const std::size_t rows = view.rows.size();
    auto finishSummary = [&]() {
        summary += std::to_string(rows) + (rows == 1 ? " row, " : " rows, ");
        summary += std::to_string(text.size()) + (text.size() == 1 ? " byte" : " bytes");
        if (!o.json && !view.totals && o.board == boards::Kind::tolven)
            summary += ", no footer: no " + codec::cp437ToUtf8(kit.bbsConfig.dataPath.str() + "\\bbs1.dat", true);
        summary += recorded ? ", snapshot recorded" : ", no snapshot recorded";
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

void produceTopList(const TopOptions& o, const process::Settings& settings, door::DoorKit& kit) {
    ComputedList computed = computeTopList(o, settings, kit);
    writeTopList(computed, o, kit);
}

}  // namespace lists
