// The whole program in-process on a BBS tree built from the input: start-up,
// chart and shutdown against the emulated devices, with a host call failing
// when the input asks for it. After every run:
//   - the exit code is one of the documented set;
//   - the UART is closed, the controller mask and every vector as at power-on;
//   - no file of the tree changed except the chart and the capture file, and
//     no file appeared except those two (no temporary file left);
//   - a stopped run left the previous chart byte-identical;
//   - a finished chart is the header, one row per occupied slot and the
//     footer, CR LF after each line, the rank table ordered as the ranking
//     rules say, and each line of the width its format gives, no ranking row
//     holding a byte below 20h or 7Fh outside the colour codes;
//   - a start-up failure shows the error screen;
//   - a run without an injected failure ends with the exit code that
//     tallyrow-inspect --check predicted for it.
#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_file.h"
#include "chart/rank_rows.h"
#include "chart/colour_codes.h"
#include "chart/node_totals.h"
#include "chart/ranking.h"
#include "records/node_stats.h"
#include "records/user_record.h"
#include "door/kit.h"
#include "inspect/bbs_files.h"
#include "inspect/predicted_run.h"
#include "files/files.h"
#include "machine/machine.h"
#include "records/bytes.h"
#include "serial/uart.h"
#include "support/bbs_tree.h"
#include "support/check.h"
#include "support/in_process.h"
#include "support/reference.h"
#include "support/test_console.h"

namespace {

namespace fs = std::filesystem;
using fuzz::check;
using records::UserRecord;

struct Ranked {
    std::size_t index;
    std::int32_t upBytes;
};

// The ranking rules as a sort: positive keys only, largest first, earlier
// records ahead among equal keys, the first 20.
std::vector<Ranked> referenceRanking(const std::string& users) {
    std::vector<Ranked> ranked;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(users.data());
    for (std::size_t i = 0; i + UserRecord::recordSize <= users.size(); i += UserRecord::recordSize) {
        std::int32_t key = records::i32At(std::span(bytes + i, UserRecord::recordSize), 275);
        if (key > 0) ranked.push_back({i / UserRecord::recordSize, key});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.upBytes > b.upBytes; });
    if (ranked.size() > chart::RankTable::slotCount) ranked.resize(chart::RankTable::slotCount);
    return ranked;
}

void checkRankTable(const chart::RankTable& table, const std::string& users) {
    std::vector<Ranked> expected = referenceRanking(users);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(users.data());
    for (std::size_t s = 1; s <= chart::RankTable::slotCount; ++s) {
        const chart::RankEntry& entry = table.slot(s);
        check(entry.userName.size() <= 30 && entry.userLocation.size() <= 30, "a rank entry text beyond capacity");
        if (s > expected.size()) {
            check(entry.upBytes == 0 && entry.userName.empty() && entry.userLocation.empty() && entry.upFiles == 0 &&
                      entry.calls == 0,
                  "an empty slot is not empty");
            continue;
        }
        UserRecord record(std::span(bytes + expected[s - 1].index * UserRecord::recordSize, UserRecord::recordSize));
        check(entry.upBytes == expected[s - 1].upBytes, "slot order differs from the ranking rules");
        check(entry.userName == record.userName() && entry.userLocation == record.userLocation() &&
                  entry.upFiles == record.upFiles() && entry.calls == record.calls(),
              "a slot holds fields of another record than the rules place there");
    }
}

// The footer totals the node statistics files give: bbs1.dat, bbs2.dat, ...
// up to the first missing one.
std::optional<chart::NodeTotals> referenceTotals(const fuzz::BbsTree& tree) {
    if (tree.nodeStats.empty()) return std::nullopt;
    chart::NodeTotals totals;
    for (const std::string& file : tree.nodeStats) {
        if (file.size() < records::NodeStats::recordSize) return std::nullopt;  // stops with 100
        totals.add(records::decodeNodeStats(
            std::span(reinterpret_cast<const std::uint8_t*>(file.data()), records::NodeStats::recordSize)));
    }
    return totals;
}

chart::ColourCodes referenceCodes(const fuzz::BbsTree& tree) {
    if (!tree.colourFile) return chart::defaultColourCodes();
    chart::ColourCodes codes;
    std::vector<std::string> lines = fuzz::reference::textLines(*tree.colourFile);
    for (std::size_t k = 0; k < chart::ColourCodes::count && k < lines.size(); ++k) {
        // An end-of-file mark or a line end in a code is written as a blank.
        std::string code(std::string_view(lines[k]).substr(0, 4));
        for (char& byte : code)
            if (byte == '\x1A' || byte == '\r' || byte == '\n') byte = ' ';
        codes.codes[k].assign(code);
    }
    return codes;
}

std::vector<std::string> splitCrLf(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find("\r\n", start);
        check(end != std::string::npos, "a chart line without CR LF");
        lines.push_back(file.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void checkChart(const std::string& file, const fuzz::BbsTree& tree, bool injected, const chart::RankTable& table,
                const chart::ColourCodes& codes) {
    for (const auto& code : codes.codes) check(code.size() <= 4, "a colour code beyond four characters");
    if (!injected) check(codes.codes == referenceCodes(tree).codes, "colour codes differ from TALROW.INI or defaults");

    std::vector<std::string> lines = splitCrLf(file);
    // Nothing a run writes ends the display file early.
    check(file.find('\x1A') == std::string::npos, "the chart holds an end-of-file mark");
    std::vector<std::string> expected = chart::chartHeaderLines(codes);
    const chart::ColourCodes none;
    std::vector<std::string> bare = chart::chartHeaderLines(none);
    check(bare.size() == 5 && bare[1].size() == 79 && bare[3].size() == 79 && bare[4].size() == 79,
          "a header line is not 79 columns wide");
    std::size_t occupied = 0;
    for (std::size_t s = 1; s <= 11; ++s) {
        const chart::RankEntry& entry = table.slot(s);
        if (entry.upBytes == 0) break;
        ++occupied;
        expected.push_back(chart::rankRowLine(s, entry, codes));
        // The row without the colour codes (the sysop's, written as they
        // stand but for end-of-file marks and line ends): what is left comes
        // from the user's texts and the chart.
        const std::string bareRow = chart::rankRowLine(s, entry, none);
        check(bareRow.find_first_of("\r\n\x1A") == std::string::npos,
              "a ranking row carries a line end or an end-of-file mark from a user's texts");
        check(bareRow.size() == 77, "a ranking row is not 77 columns wide");
        check(std::none_of(bareRow.begin(), bareRow.end(),
                           [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == '\x7F'; }),
              "a ranking row carries a control byte from a user's texts: " + fuzz::printable(bareRow));
    }
    std::optional<chart::NodeTotals> totals = referenceTotals(tree);
    if (!injected) {
        if (totals) {
            std::vector<std::string> footer = chart::footerLines(*totals, codes);
            expected.insert(expected.end(), footer.begin(), footer.end());
            std::vector<std::string> bareFooter = chart::footerLines(*totals, none);
            check(bareFooter.size() == 5, "the footer is not five lines");
            for (std::size_t i = 0; i < 4; ++i) check(bareFooter[i].size() == 79, "a footer line is not 79 columns wide");
        }
        if (lines != expected) fuzz::fail("the chart differs from header, rows and footer: " + fuzz::printable(file));
    } else {
        check(lines.size() == expected.size() || lines.size() == expected.size() + 5, "the chart has a wrong line count");
        check(std::equal(expected.begin(), expected.end(), lines.begin()), "the chart's header or rows differ");
    }
    check(occupied == std::min<std::size_t>(11, referenceRanking(*tree.users).size()), "wrong number of rows");
}

bool screenHas(std::string_view text) {
    for (int row = 1; row <= testkit::console::screenRows(); ++row)
        if (testkit::console::rowText(row).find(text) != std::string::npos) return true;
    return false;
}

// The loaded records' texts never hold more than their capacity, and a drawn
// status bar keeps its first row's layout.
void checkKitRecords(const door::DoorKit& k, int code) {
    const records::BbsConfig& c = k.bbsConfig;
    check(c.stringTablePath.size() <= 60 && c.comVector.size() <= 3 && c.comBaseAddress.size() <= 5 &&
              c.systemPassword1.size() <= 15 && c.vipPassword.size() <= 15,
          "a configuration text beyond its capacity");
    const records::DoorInfo& d = k.doorInfo;
    check(d.userName.size() <= 30 && d.userLocation.size() <= 92 && d.userPassword.size() <= 77 &&
              d.conferenceAccess.size() <= 7 && d.graphicsMode.size() <= 3,
          "a door information text beyond its capacity");
    if (code == 0 && d.statusBarOn) {
        const std::string row1 = testkit::console::rowText(1);
        check(row1.substr(0, 6) == " User:" && row1.substr(36, 10) == "     Time:" && row1.substr(56, 16) == "        Flags: [" &&
                  row1.substr(77, 3) == "-] ",
              "the status bar's first row lost its layout: " + fuzz::printable(row1));
        const std::string row2 = testkit::console::rowText(2);
        check(row2.substr(0, 10) == " Location:" && row2.substr(40, 14) == " Heap memory: ",
              "the status bar's page 1 lost its layout: " + fuzz::printable(row2));
    }
}

void checkDevicesAtRest(const door::DoorKit& kit) {
    check(!kit.uart.isOpen, "the UART is still open after the run");
    check(kit.pc.pic.imr() == machine::Pic8259::biosMask, "the controller mask was not restored");
    for (int v = 0; v < 256; ++v) {
        auto n = static_cast<std::uint8_t>(v);
        if (!(kit.pc.interrupts.vector(n) == machine::defaultVector(n)))
            fuzz::fail("interrupt vector " + std::to_string(v) + " was not restored");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::BbsTree tree = fuzz::decodeTree(data, size);
    const fs::path& root = fuzz::scratchDirectory();
    fuzz::LaidOutTree laid = fuzz::layOut(tree, root);
    const auto before = fuzz::snapshotFiles(root);

    fuzz::RunSetup setup;
    setup.arguments = laid.arguments;
    setup.heapBytes = fuzz::heapSizes[tree.heapChoice];
    setup.screenRows = (tree.flags & fuzz::BbsTree::tallScreen) ? 50 : 25;
    setup.settings = laid.settings;
    machine::Machine& pc = fuzz::freshProgram(setup);
    const int error = fuzz::injectedErrors[tree.failError];
    const bool injected = error != 0;
    // What tallyrow-inspect --check says this run will do, for a run it can
    // foresee: no injected failure, the default heap, the node
    // number as the inspector spells it.
    std::optional<inspect::RunOutcome> predicted;
    if (!injected && tree.heapChoice == 0 && !laid.home.empty() && laid.node && !setup.arguments.empty() &&
        setup.arguments.size() <= 2 && setup.arguments[0] == std::to_string(*laid.node))
        predicted = inspect::predictRun(fuzz::programHost(), inspect::readTree(fuzz::programHost(), laid.home, *laid.node),
                                        laid.settings,
                                        setup.arguments.size() > 1 ? setup.arguments[1] : std::string());
    if (injected) fuzz::programHost().failCall(tree.failCall % 64 + 1, error);

    door::DoorKit kit(pc, fuzz::programHost(), setup.heapBytes != 0 ? setup.heapBytes : process::HeapArena::defaultCapacity);
    chart::ChartResult made;
    const int code = fuzz::runWholeProgram(door::Invocation{laid.home, setup.arguments}, kit, made);
    static const bool verbose = std::getenv("TALLYROW_FUZZ_VERBOSE") != nullptr;
    if (verbose) {
        std::string line = "exit code " + std::to_string(code) + "\n";
        if (::write(fuzz::reportDescriptor, line.data(), line.size()) < 0) return 0;
    }
    if (!fuzz::documentedExitCode(code)) fuzz::fail("undocumented exit code " + std::to_string(code));
    if (predicted && predicted->exitStatus != code)
        fuzz::fail("--check predicted " + inspect::runLine(*predicted) + ", the run ended with exit code " +
                   std::to_string(code));
    checkDevicesAtRest(kit);
    checkKitRecords(kit, code);

    // Files: the tree's own unchanged, nothing new but the chart and the
    // capture file.
    const auto after = fuzz::snapshotFiles(root);
    const std::string chartName =
        laid.chartFile ? fs::relative(*laid.chartFile, root).string() : std::string("\x01none");
    std::set<std::string> seen;
    for (const auto& file : before) {
        const std::string& name = file.first;
        const std::string& bytes = file.second;
        auto it = std::find_if(after.begin(), after.end(), [&](const auto& f) { return f.first == name; });
        bool isCapture = name.rfind("CAP/TOLCAP.", 0) == 0;
        if (name == chartName && code == 0) continue;
        if (it == after.end()) fuzz::fail("a file of the tree vanished: " + name);
        if (isCapture) check(bytes.rfind(it->second, 0) == 0, "the capture file lost more than its end mark");
        else if (it->second != bytes) fuzz::fail("a file was changed: " + name);
    }
    for (const auto& file : after) {
        const std::string& name = file.first;
        bool existed = std::any_of(before.begin(), before.end(), [&](const auto& f) { return f.first == name; });
        if (existed) continue;
        bool allowed = (name == chartName && code == 0) || name.rfind("CAP/TOLCAP.", 0) == 0;
        if (!allowed) fuzz::fail("a file was left behind: " + name + " (exit code " + std::to_string(code) + ")");
    }

    if (code == 0) {
        check(laid.chartFile.has_value(), "a finished run without a place for the chart");
        check(tree.users.has_value(), "a finished run without a user base");
        std::optional<std::string> chartBytes = fuzz::readFile(*laid.chartFile);
        check(chartBytes.has_value(), "a finished run left no chart");
        checkRankTable(made.rankTable, *tree.users);
        checkChart(*chartBytes, tree, injected, made.rankTable, made.colourCodes);
        check(screenHas("Tallyrow v1.0 By "), "the banner is not on the console");
        if (!injected && !tree.nodeStats.empty()) check(screenHas("done!"), "no \"done!\" after the footer");
    } else if (code == 1) {
        check(screenHas(std::string(76, '\xC4') + "    "), "a start-up failure without the error screen's line");
        check(screenHas("\xFE "), "a start-up failure without its message line");
    }
    return 0;
}
