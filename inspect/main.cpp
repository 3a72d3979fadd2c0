// tallyrow-inspect [OPTIONS] HOME [NODE]: the BBS data the chart is made from,
// as readable text, JSON, the ranking or a list of damage. Reads only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_users.h"
#include "inspect/bbs_files.h"
#include "inspect/board_users.h"
#include "inspect/history.h"
#include "inspect/report.h"
#include "inspect/run_outcome.h"
#include "inspect/top_outcome.h"
#include "codec/shown_name.h"
#include "files/files.h"
#include "files/read_only_file.h"
#include "process/runtime.h"
#include "process/settings.h"
#include "process/terminal.h"
#include "process/version.h"
#include "records/bbs_config.h"

namespace {

constexpr const char* program = "tallyrow-inspect";
constexpr int lastNode = 225;

constexpr const char* helpText =
    "Usage: tallyrow-inspect [OPTION]... HOME [NODE]\n"
    "  or:  tallyrow-inspect --check HOME NODE CHARTFILE\n"
    "  or:  tallyrow-inspect --check HOME --top [TOP-OPTION]... NODE OUT\n"
    "  or:  tallyrow-inspect [OPTION]... FILE\n"
    "  or:  tallyrow-inspect [--json | --check] --board KIND --users PATH\n"
    "Show the BBS data a Tallyrow chart is made from, without changing it.\n"
    "\n"
    "HOME is the BBS home directory, as TOLVEN names it for the chart run (a\n"
    "host path or a DOS path such as C:\\TOLVEN); NODE is the node whose\n"
    "CONFIG.NODE is read (default: the lowest one there). The files are found\n"
    "as the run finds them: CONFIG.NODE in HOME, and TOLDOOR.NODE, SXDOOR.NODE,\n"
    "USERS.DAT and bbs1.dat, bbs2.dat, ... in its data directory. FILE is one of\n"
    "those files named on its own; its name tells its layout.\n"
    "\n"
    "The output is the text tallyrow-sample-bbs reads ([config], [caller], [users],\n"
    "[nodes], every field by its name, texts in UTF-8), so it rebuilds the same\n"
    "tree. Passwords are never shown, only whether one is set. File names are\n"
    "shown as field values are: as they are, or quoted with \\xHH for bytes\n"
    "outside 20h-7Eh.\n"
    "\n"
    "  -j, --json     one JSON object per record instead (field names as keys)\n"
    "  -r, --rank     every user with their place in the ranking, as the chart\n"
    "                 run computes it, and whether they make the chart's rows\n"
    "  -c, --check    list what is damaged and how the chart run will read it, and\n"
    "                 what 'tallyrow NODE' with TOLVEN=HOME will do when run by\n"
    "                 you from this directory: its last line is always\n"
    "                 'run: exit N, WHAT' (the chart's host path, or the\n"
    "                 message the run stops with); with CHARTFILE, of\n"
    "                 'tallyrow NODE CHARTFILE' (QUICK included)\n"
    "      --top ARGS     with --check: the run of 'tallyrow-top ARGS' instead\n"
    "                 (the rest of the line): its start-up, exclusion file,\n"
    "                 history (there, writable for --record, a snapshot old\n"
    "                 enough for --period), user base and OUT\n"
    "      --board KIND, --users PATH  another board's user base as\n"
    "                 tallyrow-top reads it (KIND synchronet, wwiv, mystic or\n"
    "                 enigma; TALLYROW_BOARD and TALLYROW_USERS when not\n"
    "                 given): a line per user, then the users counted and the\n"
    "                 records skipped for damage; with --check only what was\n"
    "                 skipped\n"
    "      --history FILE  the snapshots of a tallyrow-top history instead: time,\n"
    "                 users and the five totals of each, then their number\n"
    "                 and the file's size\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "Environment:\n"
    "  TALLYROW_DRIVE_X  host directory of DOS drive X: (e.g. TALLYROW_DRIVE_C)\n"
    "  TALLYROW_BOARD, TALLYROW_USERS  the board and its user base, as for\n"
    "                    tallyrow-top\n"
    "  TALLYROW_HEAP, TALLYROW_FOSSIL, TALLYROW_FOSSIL_PORTn\n"
    "                    read by --check as the run reads them\n"
    "\n"
    "Exit status:\n"
    "  0  the data was shown; with --check: nothing found and the run will\n"
    "     succeed (only the run line)\n"
    "  1  a file is missing or cannot be read as its layout asks (an empty\n"
    "     USERS.DAT for --rank, a damaged user base of another board), or the\n"
    "     output failed; with --check: something was reported, or the run will\n"
    "     fail\n"
    "  2  wrong command line\n"
    "  203  out of memory (one line: \"Runtime error 203 at allocating host memory\")\n"
    "\n"
    "Examples:\n"
    "  tallyrow-inspect 'C:\\TOLVEN' 1 > bbs.txt   the tree as text\n"
    "  tallyrow-sample-bbs bbs.txt COPY           ... and back into a tree\n"
    "  tallyrow-inspect --rank /srv/bbs/TOLVEN    why is someone missing?\n"
    "  tallyrow-inspect --json USERS.DAT | jq .userName\n"
    "                                             one field of every user\n";

struct Options {
    bool json = false;
    bool rank = false;
    bool check = false;
    std::string history;  // --history FILE
    std::string board;    // --board KIND
    std::string users;    // --users PATH
    std::vector<std::string> operands;
    std::optional<std::vector<std::string>> top;  // --top ARGS: tallyrow-top's command line
};

int usageError(const std::string& message) {
    process::terminal::writeError(std::string(program) + ": " + message + "\nTry '" + program +
                                   " --help' for more information.\n");
    return 2;
}

void problem(const std::string& message) { process::terminal::writeError(std::string(program) + ": " + message + "\n"); }

// Output in large pieces; a failed write (a closed pipe) ends the output.
struct StandardOutput {
    bool failed = false;
    void operator()(std::string_view text) {
        if (!failed && !text.empty() && !process::terminal::writeAll(text)) failed = true;
    }
};

int nodeNumber(const std::string& text) {
    if (text.empty() || text.size() > 3) return 0;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= lastNode ? n : 0;
}

// The lowest node with a CONFIG file, or 1 when there is none.
int firstNode(host::Host& host, const std::string& home) {
    for (int n = 1; n <= lastNode; ++n)
        if (files::pathInfo(host, records::configFilePath(home, std::to_string(n))).kind ==
            files::PathKind::regularFile)
            return n;
    return 1;
}

int report(const std::vector<std::string>& found, StandardOutput& out) {
    for (const std::string& line : found) out(line + "\n");
    return found.empty() ? 0 : 1;
}

// The damage found, what the run meets and goes on with, and last the run's
// outcome for the user who asks.
int checkReport(host::Host& host, const inspect::BbsTree& tree, const process::Settings& settings, const std::string& chartArgument,
                const std::optional<std::vector<std::string>>& topArguments, StandardOutput& out) {
    std::vector<std::string> found = inspect::checkTree(tree);
    const inspect::RunOutcome outcome = topArguments
                                            ? inspect::predictTopRun(host, tree.home, *topArguments, settings)
                                            : inspect::predictRun(host, tree, settings, chartArgument);
    found.insert(found.end(), outcome.notes.begin(), outcome.notes.end());
    int status = report(found, out);
    out(inspect::runLine(outcome) + "\n");
    // A run that will fail is something to report, even with nothing before it.
    if (outcome.exitStatus != 0) status = 1;
    return out.failed ? 1 : status;
}

int rank(const inspect::BbsFile& users, bool json, StandardOutput& out) {
    if (!users.readable() || users.info.kind != files::PathKind::regularFile) {
        const std::string name = codec::shownName(users.name);
        problem(name + (users.openError ? ": cannot be read (" + inspect::errorText(users.openError) + ")"
                        : users.present() ? ": cannot be read"
                                          : ": not there"));
        return 1;
    }
    // The chart run stops with run-time error 100 on a user base shorter than
    // one record; there is nothing to rank.
    if (users.wholeRecords() == 0) {
        problem(codec::shownName(users.name) + ": no whole record (" + std::to_string(users.info.size) + " bytes)");
        return 1;
    }
    host::FileError error;
    const inspect::Ranking ranking = inspect::rankUsers(users, error);
    host::FileError printError;
    inspect::printRank(ranking, users, json, [&out](std::string_view text) { out(text); }, printError);
    if (!error) error = printError;
    if (error) {
        problem(codec::shownName(users.name) + ": read failed (" + inspect::errorText(error) + ")");
        return 1;
    }
    return 0;
}

int run(const Options& o, const process::Settings& settings, host::Host& host) {
    StandardOutput out;
    const inspect::Sink sink = [&out](std::string_view text) { out(text); };
    const std::string& home = o.operands[0];
    const files::PathInfo info = files::pathInfo(host, home);
    inspect::Problems problems;
    int status = 0;

    if (info.kind == files::PathKind::missing || info.kind == files::PathKind::other) {
        const std::string why = codec::shownName(home) + (info.kind == files::PathKind::missing
                                                                 ? ": not there"
                                                                 : ": not a directory or regular file");
        if (!o.check) {
            problem(why);
            return 1;
        }
        // The run with this TOLVEN stops at its start-up check; --check
        // says so as it says every run's end.
        const int node = o.operands.size() > 1 ? nodeNumber(o.operands[1]) : 1;
        if (node == 0) return usageError("NODE is a number from 1 to 225: " + codec::shownWord(o.operands[1]));
        const inspect::BbsTree tree = inspect::readTree(host, home, node);
        out(why + "\n");
        checkReport(host, tree, settings, o.operands.size() > 2 ? o.operands[2] : std::string(), o.top, out);
        return 1;
    }
    if (info.kind == files::PathKind::regularFile) {
        if (o.operands.size() > 1) return usageError("a NODE goes with a HOME directory, not with a file");
        const auto file = inspect::readSingleFile(host, home);
        if (!file)
            return usageError(codec::shownName(home) + ": the name tells no layout (CONFIG.n, TOLDOOR.n, "
                                                           "SXDOOR.n, USERS.DAT, bbsN.dat, STRSn.m)");
        if (o.check) return report(inspect::checkFile(*file), out);
        if (o.rank) {
            if (file->kind != inspect::FileKind::users) return usageError("--rank reads a USERS.DAT");
            return rank(*file, o.json, out);
        }
        if (o.json) inspect::printJson(*file, sink, problems);
        else inspect::printText(*file, sink, problems);
    } else {
        int node = 0;
        if (o.operands.size() > 1) {
            node = nodeNumber(o.operands[1]);
            if (node == 0) return usageError("NODE is a number from 1 to 225: " + codec::shownWord(o.operands[1]));
        } else {
            node = firstNode(host, home);
        }
        const inspect::BbsTree tree = inspect::readTree(host, home, node);
        if (o.check)
            return checkReport(host, tree, settings, o.operands.size() > 2 ? o.operands[2] : std::string(), o.top, out);
        if (o.rank) {
            if (!tree.users) {
                problem(codec::shownName(tree.config.name) + ": no configuration record, so no data directory");
                return 1;
            }
            return rank(*tree.users, o.json, out);
        }
        if (o.json) inspect::printJson(tree, sink, problems);
        else inspect::printText(tree, sink, problems);
    }
    for (const std::string& p : problems) problem(p);
    if (!problems.empty()) status = 1;
    return out.failed ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
    process::openClosedStandardDescriptors();
    process::installAllocationFailureStop();
    // Every setting of the run, read here once and handed down in parts.
    const process::Settings settings = process::readSettings();
    // The host the files are looked at on: its drive map and failure seam.
    host::Host host(settings.drives, settings.failCall);
    Options o;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-h" || a == "--help")) {
            return process::terminal::writeAll(helpText) ? 0 : 1;
        } else if (options && (a == "-V" || a == "--version")) {
            return process::terminal::writeAll(process::versionText("tallyrow-inspect")) ? 0 : 1;
        } else if (options && (a == "-j" || a == "--json")) {
            o.json = true;
        } else if (options && (a == "-r" || a == "--rank")) {
            o.rank = true;
        } else if (options && (a == "-c" || a == "--check")) {
            o.check = true;
        } else if (options && a == "--top") {
            // The rest is tallyrow-top's command line, for --check.
            o.top.emplace(argv + i + 1, argv + argc);
            break;
        } else if (options && (a == "--board" || a == "--users")) {
            if (++i >= argc || argv[i][0] == '\0') return usageError(std::string(a) + (a == "--board" ? " needs a KIND" : " needs a PATH"));
            (a == "--board" ? o.board : o.users) = argv[i];
        } else if (options && a == "--history") {
            if (++i >= argc || argv[i][0] == '\0') return usageError("--history needs a FILE");
            o.history = argv[i];
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usageError("unknown option " + codec::shownWord(a));
        } else {
            o.operands.emplace_back(a);
        }
    }
    if (!o.history.empty()) {
        if (!o.operands.empty() || o.rank || o.check) return usageError("--history FILE goes alone (or with --json)");
        return inspect::showHistory(o.history, o.json);
    }
    // Another board's user base: the pair from the command line, else the
    // settings', as tallyrow-top takes them.
    if (!o.board.empty() || !o.users.empty() || (o.operands.empty() && !settings.board.empty())) {
        if (!o.operands.empty() || o.rank || o.top)
            return usageError("--board KIND --users PATH goes alone (or with --json or --check)");
        if (o.check && o.json) return usageError("--check reports as text only");
        const std::string kindName = o.board.empty() ? settings.board : o.board;
        const auto kind = boards::kindNamed(kindName);
        if (!kind || *kind == boards::Kind::tolven)
            return usageError("--board takes synchronet, wwiv, mystic or enigma, not " + codec::shownWord(kindName) +
                              " (a tolven tree is inspected as HOME)");
        std::string users = o.users;
        if (users.empty() && kindName == settings.board) users = settings.users;
        if (users.empty()) return usageError("--board " + kindName + " needs --users PATH");
        return inspect::showBoardUsers(host, *kind, users, o.json, o.check);
    }
    if (o.operands.empty()) return usageError("no HOME or FILE given");
    // --check takes the run's chart argument too: HOME NODE CHARTFILE.
    if (o.operands.size() > (o.check ? 3 : 2)) return usageError("too many operands");
    if (o.rank && o.check) return usageError("--rank and --check go one at a time");
    if (o.check && o.json) return usageError("--check reports as text only");
    if (o.top && !o.check) return usageError("--top ARGS goes with --check");
    if (o.top && o.operands.size() > 1) return usageError("--check HOME --top ARGS: the node is in ARGS");
    return run(o, settings, host);
}
