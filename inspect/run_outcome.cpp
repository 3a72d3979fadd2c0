#include "inspect/run_outcome.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "chart/chart_file.h"
#include "codec/shown_name.h"
#include "files/open_outcome.h"
#include "files/path_mapping.h"
#include "files/read_only_file.h"
#include "files/text_file.h"
#include "files/tree_bounds.h"
#include "host/run_files.h"
#include "inspect/top_outcome.h"
#include "process/heap.h"
#include "process/runtime.h"
#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"
#include "records/node_stats.h"
#include "records/string_table.h"
#include "records/user_record.h"
#include "text/kit_text.h"

namespace inspect {
namespace {

// What the run holds as it goes: the records it has loaded (all zeros until
// then, as in the run) and what it will do with the chart.
struct RunState {
    host::Host& host;                // the host the run's files are on
    const BbsTree& tree;
    const process::Settings& settings;  // the run's heap and FOSSIL
    std::string node;
    std::string chartArgument;  // the run's second argument, as given
    records::BbsConfig config{};
    records::DoorInfo caller{};
    std::optional<std::uint32_t> foreignConfigOwner;  // CONFIG.<node>'s owner, when not this user
    // Filled by chartCreate together with inPlace; predictRun reads both for its closing message,
    // which it reaches only after that step has passed.
    std::string chartHost;
    bool inPlace = false;
    bool footer = false;
    std::vector<std::string> notes;

    RunState(host::Host& h, const BbsTree& t, const process::Settings& given, const std::string& chart)
        : host(h), tree(t), settings(given), node(std::to_string(t.node)), chartArgument(chart) {}
    std::string inData(const std::string& name) const { return config.dataPath.str() + "\\" + name; }
};

// Ends the prediction: status becomes the exit status and message the text after it. An empty
// StepResult means go on, whether the step succeeded, skipped its file or had nothing to do.
struct Stop {
    int status;
    std::string message;
};
using StepResult = std::optional<Stop>;

std::string shown(std::string_view name) { return codec::shownName(name); }

// The error number serves twice, as exit status and in the text: error 3 gives status 3 and
// "Runtime error 3 at ...".
Stop runtimeStop(int error, const std::string& place) {
    return {error, "Runtime error " + std::to_string(error) + " at " + place};
}

bool regularFile(const host::Host& host, const std::string& dosName) {
    return files::pathInfo(host, dosName).kind == files::PathKind::regularFile;
}

// A record file the run skips when it does not open. The damage list names
// one that is missing, no regular file or read-only for everyone (no write
// permission bit); this names what the running user's permissions refuse.
void noteSkipped(RunState& s, const std::string& name, const host::FileError& error, std::string_view goesOn) {
    const files::PathInfo info = files::pathInfo(s.host, name);
    if (info.kind != files::PathKind::regularFile || !info.writable) return;
    s.notes.push_back(shown(name) + ": cannot be opened for reading and writing by this user (error " +
                      std::to_string(error.number) + "); the run goes on " + std::string(goesOn));
}

// --- the run's steps, in its order ---------------------------------------------

// Another account's configuration: the run stops with 3 at a folder of it
// that leaves the BBS tree.
StepResult confined(const RunState& s, const std::string& folder, std::string_view what) {
    if (!s.foreignConfigOwner) return {};
    const host::FileError e = files::checkInsideTree(s.host, s.tree.home, folder);
    if (!e) return {};
    const std::string config = records::configFilePath(text::withoutTrailingBackslash(s.tree.home).view(), s.node);
    return runtimeStop(e.number, process::placeText(host::Operation::none, std::string(what) + " " +
                                                                  shown(folder.empty() ? "\"\"" : folder) + " of " +
                                                                  shown(config)));
}

StepResult startupCheck(RunState& s) {
    if (s.tree.config.info.kind == files::PathKind::regularFile) return {};
    const std::string name = records::configFilePath(text::withoutTrailingBackslash(s.tree.home).view(), s.node);
    return Stop{1, shown(name) + " does not exist!"};
}

StepResult heapBlocks(RunState& s) {
    const std::size_t blocks[] = {records::DoorBlocks::blockSize, records::DoorState::blockSize,
                                  records::stringBlock1Size,      records::stringBlock2Size,
                                  records::stringBlock3Size,      records::stringBlock4Size};
    std::size_t free = std::min(process::HeapArena::capacityFromSetting(s.settings.heap), process::HeapArena::maximumCapacity);
    for (std::size_t size : blocks) {
        if (size > free)
            return runtimeStop(host::errHeapExhausted, "heap allocation of " + std::to_string(size) + " bytes");
        free -= size;
    }
    return {};
}

StepResult loadConfig(RunState& s) {
    const BbsFile& f = s.tree.config;
    if (host::FileError e = files::recordOpenOutcome(s.host, f.name)) {
        noteSkipped(s, f.name, e, "without it: no data path, so every data file is looked for in the root directory");
        return {};
    }
    if (f.record.empty()) return runtimeStop(host::errReadPastEnd, process::placeText(host::Operation::read, shown(f.name)));
    s.config = records::decodeBbsConfig(f.record);
    if (!f.info.ownedByRunner) s.foreignConfigOwner = f.info.owner;
    return confined(s, s.config.dataPath.str(), "data path");
}

// Reads a door record over the caller's; false when the file does not open.
StepResult loadDoorRecord(RunState& s, FileKind kind, const std::string& name) {
    if (host::FileError e = files::recordOpenOutcome(s.host, name)) {
        noteSkipped(s, name, e, "without this door record");
        return {};
    }
    const BbsFile f = look(s.host, kind, name, 0);
    if (f.record.empty()) return runtimeStop(host::errReadPastEnd, process::placeText(host::Operation::read, shown(name)));
    s.caller = records::decodeDoorInfo(f.record);
    return {};
}

StepResult loadCaller(RunState& s) {
    // A stop in the first file ends the step before the second is looked at; a first file that was
    // merely skipped does not.
    if (StepResult stop = loadDoorRecord(s, FileKind::caller, s.inData("TOLDOOR." + s.node))) return stop;
    const std::string second = s.inData("SXDOOR." + s.node);
    // The run takes the second file over when the search finds it: no stamp
    // is remembered before the first load.
    if (s.config.useSxDoor && regularFile(s.host, second)) return loadDoorRecord(s, FileKind::sxDoor, second);
    return {};
}

StepResult loadStrings(RunState& s) {
    if (text::upperCase(s.chartArgument).view() == "QUICK") return {};
    if (StepResult stop = confined(s, s.config.stringTablePath.str(), "string table path")) return stop;
    const std::string name =
        s.config.stringTablePath.str() + "\\STRS" + std::to_string(s.caller.stringTableNumber) + "." + s.node;
    if (host::FileError e = files::recordOpenOutcome(s.host, name)) {
        noteSkipped(s, name, e, "without the caller's string table");
        return {};
    }
    const std::uint64_t records = files::pathInfo(s.host, name).size / records::StringRecord::recordSize;
    if (records < static_cast<std::uint64_t>(records::stringTableRequiredRecords))
        return runtimeStop(host::errReadPastEnd,
                           process::placeText(host::Operation::read, "record " + std::to_string(records + 1) + " of " + shown(name)));
    return {};
}

StepResult fossilCheck(RunState& s) {
    constexpr std::uint8_t fossilDriver = 1;
    if (s.config.comBaudRate == 0 || s.config.comDriver != fossilDriver) return {};
    const Stop closed{1, "BBS closed with errors. Fossil driver is not loaded."};
    if (s.settings.fossil.absent) return closed;
    // The FOSSIL numbers ports from 0; port 0 of the configuration is FFFFh.
    const auto port = static_cast<std::uint16_t>(s.config.comPort - 1);
    const std::string& device = s.settings.fossil.device(port);
    if (!device.empty() && files::pathInfo(s.host, device).kind != files::PathKind::other) return closed;
    return {};
}

StepResult captureFile(RunState& s) {
    if (!s.caller.captureOn) return {};
    if (StepResult stop = confined(s, s.config.capturePath.str(), "capture path")) return stop;
    const std::string name = s.config.capturePath.str() + "\\TOLCAP." + s.node;
    if (host::FileError e = files::appendOrCreateOutcome(s.host, name, regularFile(s.host, name)))
        return runtimeStop(e.number, process::placeText(host::Operation::open, "capture file " + shown(name)));
    return {};
}

StepResult userBase(RunState& s) {
    const std::string name = s.inData("USERS.DAT");
    if (host::FileError e = files::recordOpenOutcome(s.host, name)) return runtimeStop(e.number, process::placeText(host::Operation::open, shown(name)));
    if (files::pathInfo(s.host, name).size < records::UserRecord::recordSize)
        return runtimeStop(host::errReadPastEnd, process::placeText(host::Operation::read, shown(name)));
    return {};
}

// TALROW.INI line by line: each code goes into the chart as it stands, but
// for a 1Ah, CR or LF, which the run writes as a blank.
void noteColourCode(RunState& s, int k, const std::string& code) {
    const std::string where = "TALROW.INI line " + std::to_string(k) + ": ";
    const std::string as = "code " + std::to_string(k) + " " + shown(code);
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (k == 1 && code.starts_with(byteOrderMark)) {
        s.notes.push_back(where + "starts with a byte-order mark, which the run writes into the chart as " + as);
        return;
    }
    // A mark past the file's start: another file joined on, say.
    if (code.find(byteOrderMark) != std::string::npos) {
        s.notes.push_back(where + "holds a byte-order mark after the file's start, which the run writes into the "
                                  "chart as " + as);
        return;
    }
    const bool outside = std::any_of(code.begin(), code.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte > 0x7E;
    });
    if (outside) {
        const bool blanked = code.find_first_of("\x1A\r\n") != std::string::npos;
        s.notes.push_back(where + as + " holds bytes outside 20h-7Eh" +
                          (blanked ? ": the run writes 1Ah, CR and LF as blanks, any other byte as it stands"
                                   : ", which the run writes as they stand"));
        return;
    }
    if (code.starts_with(";")) {
        s.notes.push_back(where + "a ';' comment is no comment here: the run writes its first four characters as " +
                          as);
        return;
    }
    if (code.size() < 4) {
        s.notes.push_back(where + (code.empty() ? "empty, so " + as + " is empty"
                                                : as + " is shorter than four characters; written as it stands"));
        return;
    }
    const bool colourCode = code.starts_with("@X") || code.starts_with("@x");
    if (colourCode && code.find_first_of("abcdef", 2) != std::string::npos) {
        s.notes.push_back(where + as +
                          " has a lower-case hex digit: written as it stands, and tallyrow-view --png "
                          "(libansilove) refuses to draw the chart");
        return;
    }
    if (code == "@X00")
        s.notes.push_back(where + as +
                          " is black on black here, but some BBS software reads @X00 as "
                          "\"save the colour\"");
}

StepResult colourCodes(RunState& s) {
    if (files::textReadOutcome(s.host, "TALROW.INI")) {
        if (files::pathInfo(s.host, "TALROW.INI").kind != files::PathKind::missing)
            s.notes.push_back("TALROW.INI: cannot be read by this user; the run uses the default colour codes");
        else
            s.notes.push_back("default colours: no TALROW.INI in " + shown(currentDirectory()));
        return {};
    }
    files::TextFile ini;
    if (host::FileError e = ini.openRead(s.host, "talrow.ini")) return runtimeStop(e.number, process::placeText(host::Operation::open, "TALROW.INI"));
    std::string line;
    for (int k = 1; k <= 9; ++k) {
        host::FileError error;
        if (!ini.readLine(line, error, 4)) {
            if (error) return runtimeStop(error.number, process::placeText(host::Operation::read, "TALROW.INI"));
            s.notes.push_back("TALROW.INI: " + std::to_string(k - 1) + " lines, so codes " + std::to_string(k) +
                              " to 9 are empty");
            break;
        }
        noteColourCode(s, k, line);
    }
    (void)ini.close();
    return {};
}

// Whether the chart the run writes is one of the files it reads, which the
// run refuses with 5 (host/run_files.h): the DOS names of those files as
// the run meets them, and the I/O trace.
bool chartIsAnInput(const RunState& s, const std::string& chartHost) {
    std::vector<std::string> inputs{s.tree.config.name, s.inData("TOLDOOR." + s.node), s.inData("USERS.DAT"),
                                    "TALROW.INI"};
    if (s.config.useSxDoor) inputs.push_back(s.inData("SXDOOR." + s.node));
    if (text::upperCase(s.chartArgument).view() != "QUICK")
        inputs.push_back(s.config.stringTablePath.str() + "\\STRS" + std::to_string(s.caller.stringTableNumber) +
                         "." + s.node);
    if (s.caller.captureOn) inputs.push_back(s.config.capturePath.str() + "\\TOLCAP." + s.node);
    for (int n = 1; n <= 255; ++n) {
        const std::string stats = s.inData("bbs" + std::to_string(n) + ".dat");
        inputs.push_back(stats);
        if (!regularFile(s.host, stats)) break;
    }
    // One of them that is not there counts by its name, in any letter case,
    // as the next run reads it once it is there; a missing CONFIG or
    // USERS.DAT stops the run before the chart.
    host::RunFiles absent;
    for (const std::string& name : inputs) {
        std::string hostPath;
        if (files::mapPath(s.host, name, hostPath)) continue;
        if (files::pathInfo(s.host, name).kind != files::PathKind::missing) {
            if (host::sameTarget(hostPath, chartHost)) return true;
        } else if (name != s.tree.config.name && name != s.inData("USERS.DAT")) {
            absent.noteAbsentInput(hostPath);
        }
    }
    if (absent.claimOutput(nullptr, chartHost)) return true;
    return !s.settings.ioTrace.empty() && host::sameTarget(s.settings.ioTrace, chartHost);
}

StepResult chartCreate(RunState& s) {
    const std::string name = s.chartArgument.empty() ? chart::defaultChartName(s.config.dataPath.str()) : s.chartArgument;
    if (name == "-") {
        s.chartHost = "standard output";
        return {};
    }
    if (host::FileError e = files::chartCreateOutcome(s.host, name, s.chartHost, s.inPlace))
        return runtimeStop(e.number, process::placeText(host::Operation::create, shown(name)));
    if (chartIsAnInput(s, s.chartHost)) return runtimeStop(host::errAccessDenied, process::placeText(host::Operation::create, shown(name)));
    if (s.inPlace)
        s.notes.push_back(shown(s.chartHost) +
                          ": its directory takes no new file from this user, so the run writes the chart in place "
                          "(a failed run leaves a partial chart)");
    return {};
}

StepResult nodeTotals(RunState& s) {
    auto statsName = [&s](int n) { return s.inData("bbs" + std::to_string(n) + ".dat"); };
    if (files::textReadOutcome(s.host, statsName(1))) {
        s.notes.push_back(shown(statsName(1)) + ": not there, so the chart has no footer");
        return {};
    }
    constexpr int lastNode = 255;
    for (int n = 1; n <= lastNode; ++n) {
        const std::string name = statsName(n);
        if (n > 1 && files::textReadOutcome(s.host, name)) break;
        if (host::FileError e = files::recordOpenOutcome(s.host, name)) return runtimeStop(e.number, process::placeText(host::Operation::open, shown(name)));
        if (files::pathInfo(s.host, name).size < records::NodeStats::recordSize)
            return runtimeStop(host::errReadPastEnd, process::placeText(host::Operation::read, shown(name)));
    }
    s.footer = true;
    return {};
}

// The run's steps in its order; the first that stops decides the outcome.
// A new way for the run to stop is a line in its step, a new step a row here.
using Step = StepResult (*)(RunState&);
// Rows must keep the run's order: loadConfig has to precede the steps that build names from
// config, and loadCaller those that read s.caller. Moving a row also changes which of two problems
// is reported.
constexpr std::array<Step, 11> steps{
    startupCheck,  // the start-up: CONFIG.<node> found
    heapBlocks,    // the set-up: the kit's heap blocks
    loadConfig,    // CONFIG.<node> read, or skipped
    loadCaller,    // TOLDOOR.<node>, SXDOOR.<node>
    loadStrings,   // STRS<n>.<node>
    fossilCheck,   // the port
    captureFile,   // TOLCAP.<node>
    userBase,      // the chart: USERS.DAT ranked
    colourCodes,   // TALROW.INI
    chartCreate,   // the chart file
    nodeTotals,    // bbs1.dat, bbs2.dat, ...: the footer
};

}  // namespace

RunOutcome predictRun(host::Host& host, const BbsTree& tree, const process::Settings& settings,
                      const std::string& chartArgument) {
    RunState s(host, tree, settings, chartArgument);
    RunOutcome outcome;
    for (Step step : steps) {
        if (StepResult stop = step(s)) {
            outcome.exitStatus = stop->status;
            outcome.what = stop->message;
            outcome.notes = std::move(s.notes);
            return outcome;
        }
    }
    outcome.what = "chart " + shown(s.chartHost) + (s.inPlace ? " written in place" : " written") +
                   (s.footer ? " with its footer" : " without a footer");
    outcome.notes = std::move(s.notes);
    return outcome;
}

std::string runLine(const RunOutcome& outcome) {
    return "run: exit " + std::to_string(outcome.exitStatus) + ", " + outcome.what;
}

}  // namespace inspect
