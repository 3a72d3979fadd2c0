#include "inspect/top_outcome.h"

#include <cstdint>
#include <optional>

#include "boards/board_users.h"
#include "codec/shown_name.h"
#include "host/host_path.h"
#include "files/open_outcome.h"
#include "files/read_only_file.h"
#include "history/history_file.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "records/bbs_config.h"
#include "text/kit_text.h"

namespace inspect {
namespace {

constexpr int waitMilliseconds = 10000;
constexpr std::int64_t secondsPerDay = 86400;
// A snapshot up to two hours younger than the period still starts it, as
// tallyrow-top counts it (a DST step plus the jitter of the runs).
constexpr std::int64_t periodSlackSeconds = 7200;
// tallyrow-top's exit statuses besides the run-time errors.
constexpr int exitStartup = 1, exitUsage = 64, exitNoBaseline = 65, exitUserBase = 66, exitHistory = 74;

// What the prediction needs of tallyrow-top's command line. The run's own
// parser decides what is wrong with one; the prediction takes the words it
// knows and leaves the rest to the run (a case the tests compare with it).
struct TopArguments {
    std::string excludeFile, historyFile, node, out;
    std::string board = "tolven", users;  // --board, --users
    bool record = false, json = false;
    std::string periodName;  // "" for the lifetime
    std::int64_t periodDays = 0;
};

std::optional<std::int64_t> periodDays(const std::string& text) {
    if (text == "week") return 7;
    if (text == "month") return 30;
    if (text.size() < 2 || text.size() > 5 || text.back() != 'd') return std::nullopt;
    const std::string digits = text.substr(0, text.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::int64_t days = std::stoll(digits);
    if (days < 1) return std::nullopt;
    return days;
}

std::optional<TopArguments> parseTop(const std::vector<std::string>& arguments, std::string& error) {
    TopArguments a;
    std::vector<std::string> operands;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string word = arguments[i];
        if (!options || word == "-" || word.empty() || word[0] != '-') {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            options = false;
            continue;
        }
        std::string value;
        bool hasValue = false;
        if (const auto eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = word.substr(eq + 1);
            word.resize(eq);
            hasValue = true;
        }
        const bool takesValue = word == "--by" || word == "--top" || word == "--exclude" || word == "--history" ||
                                word == "--period" || word == "--board" || word == "--users";
        if (takesValue && !hasValue) {
            if (i + 1 >= arguments.size()) {
                error = "option " + codec::shownWord(word) + " needs a value";
                return std::nullopt;
            }
            value = arguments[++i];
        }
        if (word == "--exclude") a.excludeFile = value;
        else if (word == "--history") a.historyFile = value;
        else if (word == "--record") a.record = true;
        else if (word == "--json") a.json = true;
        else if (word == "--board") {
            if (!boards::kindNamed(value)) {
                error = "--board takes " + boards::kindNameList() + ", not " + codec::shownWord(value);
                return std::nullopt;
            }
            a.board = value;
        } else if (word == "--users") a.users = value;
        else if (word == "--period") {
            const auto days = periodDays(value);
            if (!days) {
                error = "--period takes week, month or a number of days such as 30d, not " + codec::shownWord(value);
                return std::nullopt;
            }
            a.periodName = value;
            a.periodDays = *days;
        } else if (!takesValue && word != "--hide-zero" && word != "--hide-sysop" && word != "--hide-guests") {
            error = "option " + codec::shownWord(word) + " is not one the prediction follows";
            return std::nullopt;
        }
    }
    if (operands.size() != 2) {
        error = operands.size() < 2 ? "NODE and OUT expected" : "too many operands";
        return std::nullopt;
    }
    if ((a.record || !a.periodName.empty()) && a.historyFile.empty()) {
        error = std::string(a.record ? "--record" : "--period") + " needs --history FILE";
        return std::nullopt;
    }
    if (a.board != "tolven" && a.users.empty()) {
        error = "--board " + a.board + " needs --users PATH";
        return std::nullopt;
    }
    if (a.board == "tolven" && !a.users.empty()) {
        error = "--users names another board's user base";
        return std::nullopt;
    }
    a.node = operands[0];
    a.out = operands[1];
    return a;
}

// The latest time a snapshot may be taken and still start a period of
// `days` days (less the slack) ending at `now`; none before 1970.
std::optional<std::int64_t> latestStart(std::int64_t now, std::int64_t days) {
    std::int64_t latest = 0;
    if (__builtin_sub_overflow(now, days * secondsPerDay - periodSlackSeconds, &latest) || latest < 0) return std::nullopt;
    return latest;
}

std::string shown(std::string_view name) { return codec::shownName(name); }

RunOutcome stopped(int status, std::string what, std::vector<std::string> notes) {
    RunOutcome outcome;
    outcome.exitStatus = status;
    outcome.what = std::move(what);
    outcome.notes = std::move(notes);
    return outcome;
}

}  // namespace

// The run's working directory, where it reads TALROW.INI.
std::string currentDirectory() {
    std::string path = host::absoluteHostPath("TALROW.INI");
    path.resize(path.size() - std::string_view("/TALROW.INI").size());
    return path.empty() ? "/" : path;
}

namespace {

std::string runtimeText(int error, const std::string& place) {
    return "Runtime error " + std::to_string(error) + " at " + place;
}

// A run on another board's user base: the user base read as the run reads
// it, the history that board's, OUT creatable. No tree of ours is looked at.
RunOutcome predictBoardRun(host::Host& host, const TopArguments& o, std::vector<std::string>& notes) {
    if (!o.excludeFile.empty())
        if (host::FileError e = files::textReadOutcome(host, o.excludeFile))
            return stopped(e.number, runtimeText(e.number, process::placeText(host::Operation::open, shown(o.excludeFile))), notes);
    if (!o.historyFile.empty() && files::pathInfo(host, o.historyFile).kind != files::PathKind::missing) {
        history::HistoryFile history;
        history::HistoryProblem p = history.open(o.historyFile, false, waitMilliseconds);
        if (!p) p = history.beginRead();
        std::optional<history::SnapshotInfo> other;
        if (!p) p = history.otherBoard(o.board, other);
        history.close();
        if (p) return stopped(exitHistory, "tallyrow-top: " + p.message + "; nothing written", notes);
        if (other)
            return stopped(exitHistory,
                           "tallyrow-top: " + shown(o.historyFile) + ": the history of a " + other->source.board +
                               " board, not of this run's " + o.board,
                           notes);
    }
    boards::ReadNotes read;
    std::int64_t users = 0;
    const boards::ReadFailure failure =
        boards::readUsers(host, *boards::kindNamed(o.board), o.users, [&users](const boards::User&) { ++users; }, read);
    if (failure.error)
        return stopped(failure.error.number,
                       runtimeText(failure.error.number, process::placeText(host::Operation::read, shown(o.users))), notes);
    if (failure) return stopped(exitUserBase, "tallyrow-top: " + host::hostPathText(o.users) + ": " + failure.damage, notes);
    if (read.skipped > 0)
        notes.push_back(host::hostPathText(o.users) + ": " + std::to_string(read.skipped) + " damaged record(s) skipped" +
                        (read.firstSkip.empty() ? "" : " (" + read.firstSkip + ")"));
    if (users == 0 && o.record) notes.push_back(host::hostPathText(o.users) + " holds no user: no snapshot recorded");
    RunOutcome outcome;
    if (o.out == "-") {
        outcome.what = "list written to standard output";
    } else {
        std::string hostPath;
        bool inPlace = false;
        if (host::FileError e = files::chartCreateOutcome(host, o.out, hostPath, inPlace))
            return stopped(e.number, runtimeText(e.number, process::placeText(host::Operation::create, shown(o.out))), notes);
        outcome.what = "list " + shown(hostPath) + (inPlace ? " written in place" : " written");
    }
    outcome.what += o.record && users > 0 ? ", snapshot recorded" : ", no snapshot recorded";
    outcome.notes = std::move(notes);
    return outcome;
}

}  // namespace

RunOutcome predictTopRun(host::Host& host, const std::string& home, const std::vector<std::string>& arguments,
                         const process::Settings& settings) {
    std::vector<std::string> notes;
    std::string error;
    const std::optional<TopArguments> parsed = parseTop(arguments, error);
    if (!parsed) return stopped(exitUsage, "tallyrow-top: " + error, notes);
    const TopArguments& o = *parsed;

    // The start-up and the configuration, as tallyrow-top checks them.
    const std::int16_t node = text::textToNumber(o.node);
    if (node < 1 || node > 225 || o.node.size() > 3)
        return stopped(exitStartup, "tallyrow-top: NODE is a number from 1 to 225: " + codec::shownWord(o.node), notes);
    if (o.board != "tolven") return predictBoardRun(host, o, notes);
    const BbsTree tree = readTree(host, home, node);
    const std::string config = records::configFilePath(home, o.node);
    if (tree.config.info.kind != files::PathKind::regularFile)
        return stopped(exitStartup, "tallyrow-top: " + shown(config) + " does not exist", notes);
    if (host::FileError e = files::recordOpenOutcome(host, tree.config.name))
        return stopped(e.number, runtimeText(e.number, process::placeText(host::Operation::open, shown(config))), notes);
    if (!tree.users) return stopped(100, runtimeText(100, process::placeText(host::Operation::open, shown(config))), notes);
    const std::string data = records::decodeBbsConfig(tree.config.record).dataPath.str();

    if (!o.excludeFile.empty())
        if (host::FileError e = files::textReadOutcome(host, o.excludeFile))
            return stopped(e.number, runtimeText(e.number, process::placeText(host::Operation::open, shown(o.excludeFile))), notes);
    if (!o.json && files::pathInfo(host, "TALROW.INI").kind == files::PathKind::missing)
        notes.push_back("default colours: no TALROW.INI in " + shown(currentDirectory()));

    // The history: usable, writable with --record, and old enough for --period.
    if (!o.historyFile.empty()) {
        const files::PathInfo info = files::pathInfo(host, o.historyFile);
        history::HistoryFile history;
        if (info.kind != files::PathKind::missing || !o.record) {
            history::HistoryProblem p = history.open(o.historyFile, false, waitMilliseconds);
            if (!p) p = history.beginRead();
            std::int64_t now = 0;
            const bool fixedTime = !settings.topTime.empty() && settings.topTime.size() <= 12 &&
                                   settings.topTime.find_first_not_of("0123456789") == std::string::npos;
            if (fixedTime) now = std::stoll(settings.topTime);
            else if (!p) p = history.now(now);
            // One look-up for the period's start, as the run makes it.
            bool starts = true;
            if (!p && !o.periodName.empty()) {
                std::optional<history::SnapshotInfo> start;
                if (const auto latest = latestStart(now, o.periodDays)) p = history.newestAtMost(*latest, start);
                starts = start.has_value();
            }
            history.close();
            if (p) return stopped(exitHistory, "tallyrow-top: " + p.message + "; nothing written", notes);
            if (o.record && !info.writable)
                return stopped(exitHistory,
                               "tallyrow-top: " + shown(o.historyFile) + ": read-only (no write permission), nothing "
                                                                         "recorded; nothing written",
                               notes);
            // A recording run ranks a history too young since its oldest
            // snapshot, or writes the history's first list: it never stops here.
            if (!o.record && !starts)
                return stopped(exitNoBaseline,
                               "tallyrow-top: " + shown(o.historyFile) + ": no snapshot " +
                                   std::to_string(o.periodDays) + " days old yet for --period " + o.periodName,
                               notes);
        }
        if (o.record) {
            // SQLite writes a journal beside the history (and makes the
            // file itself the first time): its directory must take new files.
            std::string hostPath;
            bool inPlace = false;
            const host::FileError e = files::chartCreateOutcome(host, o.historyFile, hostPath, inPlace);
            if (e.number == host::errPathNotFound)
                return stopped(exitHistory,
                               "tallyrow-top: " + shown(o.historyFile) + ": its directory is not there; nothing written",
                               notes);
            if (e || inPlace)
                return stopped(exitHistory,
                               "tallyrow-top: " + shown(o.historyFile) +
                                   ": its directory takes no new file from this user, so no journal; nothing written",
                               notes);
        }
    }

    if (host::FileError e = files::recordOpenOutcome(host, tree.users->name))
        return stopped(e.number, runtimeText(e.number, process::placeText(host::Operation::open, shown(data + "\\USERS.DAT"))), notes);

    RunOutcome outcome;
    if (o.out == "-") {
        outcome.what = "list written to standard output";
    } else {
        std::string hostPath;
        bool inPlace = false;
        if (host::FileError e = files::chartCreateOutcome(host, o.out, hostPath, inPlace))
            return stopped(e.number, runtimeText(e.number, process::placeText(host::Operation::create, shown(o.out))), notes);
        outcome.what = "list " + shown(hostPath) + (inPlace ? " written in place" : " written");
    }
    outcome.what += o.record ? ", snapshot recorded" : ", no snapshot recorded";
    outcome.notes = std::move(notes);
    return outcome;
}

}  // namespace inspect
