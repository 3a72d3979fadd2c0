#include "inspect/predicted_run.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "chart/chart.h"
#include "codec/cp437.h"
#include "codec/shown_name.h"
#include "door/kit.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "files/path_mapping.h"
#include "files/read_only_file.h"
#include "files/text_file.h"
#include "history/history_file.h"
#include "host/host_path.h"
#include "host/predicting_host.h"
#include "lists/options.h"
#include "lists/top_run.h"
#include "machine/backends.h"
#include "machine/machine.h"
#include "process/heap.h"
#include "process/runtime.h"
#include "records/bbs_config.h"
#include "text/kit_text.h"

namespace inspect {
namespace {

std::string shown(std::string_view name) { return codec::shownName(name); }

// The FOSSIL as the run's settings give it, its lines answered without
// opening them (opening a serial line would raise its modem lines): a
// device behind a port opens when it is there and no file or directory.
class PredictedLines final : public machine::LineBackend {
public:
    PredictedLines(const host::Host& host, process::FossilSettings settings) : host_(host), settings_(std::move(settings)) {}
    bool fossilLoaded() const override { return !settings_.absent; }
    bool hasLine(std::uint16_t port) const override { return !settings_.device(port).empty(); }
    std::unique_ptr<machine::SerialLine> open(std::uint16_t port) override {
        if (files::pathInfo(host_, settings_.device(port)).kind != files::PathKind::other) return nullptr;
        return std::make_unique<Line>();
    }
    std::string failureDetail(std::uint16_t port) const override {
        return settings_.absent ? "TALLYROW_FOSSIL=absent" : settings_.device(port);
    }

private:
    struct Line final : machine::SerialLine {
        void setLine(const host::LineSettings&) override {}
    };
    const host::Host& host_;
    process::FossilSettings settings_;
};

// The screen's console: the text the run streams, kept, for the message of
// an error screen.
class ScreenText final : public machine::ConsoleBackend {
public:
    int start() override { return 25; }
    void streamText(std::string_view cp437, bool) override { text_.append(cp437); }
    void bell() override {}
    void clearTerminal() override {}
    void present(const machine::Frame&) override {}
    void flush() override {}
    void shutdown() override {}

    // The message of the error screen the run ended with: its lines that
    // start with the small square, joined.
    std::string message() const {
        constexpr char smallSquare = '\xFE';
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text_.size()) {
            std::size_t end = text_.find('\n', start);
            if (end == std::string::npos) end = text_.size();
            std::string line = text_.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            start = end + 1;
        }
        auto last = std::find_if(lines.rbegin(), lines.rend(),
                                 [](const std::string& l) { return !l.empty() && l[0] == smallSquare; });
        std::string message;
        for (auto it = last; it != lines.rend() && !it->empty() && (*it)[0] == smallSquare; ++it) {
            std::string part = it->substr(1);
            if (!part.empty() && part[0] == ' ') part.erase(0, 1);
            message = message.empty() ? part : part + " " + message;
        }
        return codec::cp437ToUtf8(message, true);
    }

private:
    std::string text_;
};

// A machine as the programs' mains make it, with the predicted lines, no
// trace file written and the screen kept here.
struct PredictedMachine {
    machine::Machine pc;
    ScreenText* screen = nullptr;
    PredictedMachine(const host::Host& host, const process::Settings& settings) {
        pc.configure(std::make_unique<PredictedLines>(host, settings.fossil), nullptr);
        auto console = std::make_unique<ScreenText>();
        screen = console.get();
        pc.screen.startup(std::move(console));
    }
};

// What a run that stopped says: its run-time error line, its error screen's
// message, or its failure line's text.
RunOutcome stopped(const process::CaughtRun::End& end, const ScreenText& screen, std::string_view program) {
    RunOutcome outcome;
    outcome.exitStatus = end.code;
    if (!end.runtimeLine.empty()) outcome.what = end.runtimeLine;
    else if (std::string message = screen.message(); !message.empty()) outcome.what = message;
    else outcome.what = std::string(program) + ": " + end.failure;
    return outcome;
}

// A record file the run skipped as it did not open. The damage list names
// one that is missing, no regular file or read-only for everyone (no write
// permission bit); this names what the running user's permissions refuse.
void noteRefused(const host::Host& host, const BbsTree& tree, const process::RunReportCapture& report,
                 std::vector<std::string>& notes) {
    for (const process::RunReportCapture::Refused& refused : report.refusedOpens) {
        const files::PathInfo info = files::pathInfo(host, refused.dosName);
        if (info.kind != files::PathKind::regularFile || !info.writable) continue;
        const std::string upper = text::upperCase(refused.dosName).str();
        std::string_view goesOn = "without this door record";
        if (refused.dosName == tree.config.name)
            goesOn = "without it: no data path, so every data file is looked for in the root directory";
        else if (upper.find("\\STRS") != std::string::npos)
            goesOn = "without the caller's string table";
        notes.push_back(shown(refused.dosName) + ": cannot be opened for reading and writing by this user (error " +
                        std::to_string(refused.error.number) + "); the run goes on " + std::string(goesOn));
    }
}

// TALROW.INI line by line: each code goes into the chart as it stands, but
// for a 1Ah, CR or LF, which the run writes as a blank.
void noteColourCode(std::vector<std::string>& notes, int k, const std::string& code) {
    const std::string where = "TALROW.INI line " + std::to_string(k) + ": ";
    const std::string as = "code " + std::to_string(k) + " " + shown(code);
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (k == 1 && code.starts_with(byteOrderMark)) {
        notes.push_back(where + "starts with a byte-order mark, which the run writes into the chart as " + as);
        return;
    }
    // A mark past the file's start: another file joined on, say.
    if (code.find(byteOrderMark) != std::string::npos) {
        notes.push_back(where + "holds a byte-order mark after the file's start, which the run writes into the "
                                "chart as " + as);
        return;
    }
    const bool outside = std::any_of(code.begin(), code.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte > 0x7E;
    });
    if (outside) {
        const bool blanked = code.find_first_of("\x1A\r\n") != std::string::npos;
        notes.push_back(where + as + " holds bytes outside 20h-7Eh" +
                        (blanked ? ": the run writes 1Ah, CR and LF as blanks, any other byte as it stands"
                                 : ", which the run writes as they stand"));
        return;
    }
    if (code.starts_with(";")) {
        notes.push_back(where + "a ';' comment is no comment here: the run writes its first four characters as " + as);
        return;
    }
    if (code.size() < 4) {
        notes.push_back(where + (code.empty() ? "empty, so " + as + " is empty"
                                              : as + " is shorter than four characters; written as it stands"));
        return;
    }
    const bool colourCode = code.starts_with("@X") || code.starts_with("@x");
    if (colourCode && code.find_first_of("abcdef", 2) != std::string::npos) {
        notes.push_back(where + as +
                        " has a lower-case hex digit: written as it stands, and tallyrow-view --png "
                        "(libansilove) refuses to draw the chart");
        return;
    }
    if (code == "@X00")
        notes.push_back(where + as +
                        " is black on black here, but some BBS software reads @X00 as \"save the colour\"");
}

// What the run does with the colour codes, once it has looked for them.
void noteColourCodes(host::Host& host, std::vector<std::string>& notes, bool json = false) {
    files::TextFile ini;
    if (ini.openRead(host, "TALROW.INI")) {
        if (files::pathInfo(host, "TALROW.INI").kind != files::PathKind::missing)
            notes.push_back("TALROW.INI: cannot be read by this user; the run uses the default colour codes");
        else
            notes.push_back("default colours: no TALROW.INI in " + shown(currentDirectory()));
        return;
    }
    if (json) return;
    std::string line;
    for (int k = 1; k <= 9; ++k) {
        host::FileError error;
        if (!ini.readLine(line, error, 4)) {
            if (!error)
                notes.push_back("TALROW.INI: " + std::to_string(k - 1) + " lines, so codes " + std::to_string(k) +
                                " to 9 are empty");
            break;
        }
        noteColourCode(notes, k, line);
    }
    (void)ini.close();
}

// Whether the run looked for TALROW.INI before it ended.
bool lookedForColourCodes(const host::PredictingHost& predicting, const host::Host& host) {
    std::string hostPath;
    if (files::mapPath(host, "TALROW.INI", hostPath)) return false;
    return predicting.triedToOpen(host::absoluteHostPath(hostPath));
}

}  // namespace

RunOutcome predictRun(host::Host& host, const BbsTree& tree, const process::Settings& settings,
                      const std::string& chartArgument) {
    // The run's own host, as tallyrow's main makes it: the I/O trace is one
    // of its files from the start.
    host::PredictingHost predicting(host);
    const host::ProcessHostStandIn standIn(predicting);
    predicting.runFiles().noteInputName(settings.ioTrace);
    PredictedMachine machine(predicting, settings);
    door::Invocation invocation{tree.home, {std::to_string(tree.node)},
                                process::HeapArena::capacityFromSetting(settings.heap)};
    if (!chartArgument.empty()) invocation.arguments.push_back(chartArgument);
    door::DoorKit kit(machine.pc, predicting, invocation.heapBytes);

    chart::ChartResult result;
    std::optional<process::CaughtRun::End> end;
    std::vector<std::string> notes;
    {
        process::CaughtRun caught;
        end = caught.run([&] {
            door::doorStartup(invocation, kit);
            result = chart::produceChart(kit, invocation.argument(2));
            door::doorShutdown(kit);
            process::exitProgram(0);
        });
        noteRefused(host, tree, caught.report(), notes);
    }
    if (lookedForColourCodes(predicting, host)) noteColourCodes(host, notes);

    RunOutcome outcome;
    if (end && end->code != 0) {
        outcome = stopped(*end, *machine.screen, "tallyrow");
        outcome.notes = std::move(notes);
        return outcome;
    }
    const bool toStandardOutput = result.chartName == "-";
    const std::string chartHost = toStandardOutput ? "standard output" : host::linkTarget(result.chartHostPath);
    if (result.inPlace)
        notes.push_back(shown(chartHost) +
                        ": its directory takes no new file from this user, so the run writes the chart in place "
                        "(a failed run leaves a partial chart)");
    if (!result.footer) notes.push_back(shown(result.firstStats) + ": not there, so the chart has no footer");
    outcome.what = "chart " + shown(chartHost) + (result.inPlace ? " written in place" : " written") +
                   (result.footer ? " with its footer" : " without a footer");
    outcome.notes = std::move(notes);
    return outcome;
}

RunOutcome predictTopRun(host::Host& host, const std::string& home, const std::vector<std::string>& arguments,
                         const process::Settings& settings) {
    std::string error;
    std::optional<lists::TopOptions> options = lists::parseOptions(arguments, error);
    // The board and its user base as tallyrow-top's main settles them from
    // the command line and the settings.
    if (options && !options->help && !options->version &&
        !lists::settleBoard(*options, settings.board, settings.users, error))
        options.reset();
    RunOutcome outcome;
    if (!options) {
        outcome.exitStatus = lists::exitUsage;
        outcome.what = "tallyrow-top: " + error;
        return outcome;
    }
    if (options->help || options->version) {
        outcome.what = options->help ? "help written to standard output" : "version written to standard output";
        return outcome;
    }
    process::Settings run = settings;
    run.tolven = home;
    // tallyrow-top's host, as its main makes it: the history is one of its
    // files by its name.
    host::PredictingHost predicting(host);
    const host::ProcessHostStandIn standIn(predicting);
    predicting.runFiles().noteInputName(options->historyFile);
    PredictedMachine machine(predicting, run);
    door::DoorKit kit(machine.pc, predicting);

    std::optional<process::CaughtRun::End> end;
    std::vector<std::string> notes;
    std::string summary;
    {
        // A history is read as it is and a recording run's snapshot made in
        // a copy of it in memory.
        history::PredictedHistories histories;
        process::CaughtRun caught;
        end = caught.run([&] {
            lists::checkTopSettings(run);
            lists::topStartup(*options, run, kit);
            lists::produceTopList(*options, run, kit);
            process::exitProgram(0);
        });
        notes = caught.report().notes;
        summary = caught.report().summary;
    }
    if (!options->json && lookedForColourCodes(predicting, host)) {
        std::vector<std::string> colours;
        noteColourCodes(host, colours, /*json=*/true);
        notes.insert(notes.begin(), colours.begin(), colours.end());
    }
    if (end && end->code != 0) {
        outcome = stopped(*end, *machine.screen, "tallyrow-top");
        outcome.notes = std::move(notes);
        return outcome;
    }
    // The run's summary ("list OUT (host path) written[ in place], N rows,
    // B bytes, ..., snapshot recorded") tells whether OUT was written in
    // place and the snapshot recorded; OUT is named by the host file its
    // name leads to.
    if (options->out == "-") {
        outcome.what = "list written to standard output";
    } else {
        std::string outHost = options->out;
        if (std::string mapped; !files::mapPath(host, options->out, mapped)) outHost = host::absoluteHostPath(mapped);
        const bool inPlace = summary.find(") written in place, ") != std::string::npos;
        outcome.what = "list " + shown(host::linkTarget(outHost)) + (inPlace ? " written in place" : " written");
    }
    outcome.what += summary.ends_with(", no snapshot recorded") || summary.empty() ? ", no snapshot recorded"
                                                                                  : ", snapshot recorded";
    outcome.notes = std::move(notes);
    return outcome;
}

std::string runLine(const RunOutcome& outcome) {
    return "run: exit " + std::to_string(outcome.exitStatus) + ", " + outcome.what;
}

// The run's working directory, where it reads TALROW.INI.
std::string currentDirectory() {
    std::string path = host::absoluteHostPath("TALROW.INI");
    path.resize(path.size() - std::string_view("/TALROW.INI").size());
    return path.empty() ? "/" : path;
}

}  // namespace inspect
