// The chart file as a whole: its state, its header, and its line writer.
#include <string>

#include "chart/chart_file.h"

#include "chart/chart_text.h"
#include "chart/node_totals.h"
#include "machine/screen.h"
#include "process/runtime.h"

namespace chart {
namespace {

constexpr std::string_view titleText = "Tallyrow v1.0";
constexpr std::size_t titleWidth = 46;
// The makers' credit of the title line, after the half block and shade.
constexpr std::string_view titleCredit = "Tallyrow Authors - Upload Chart";
static_assert(titleCredit.size() == 31);
constexpr std::string_view columnHeader =
    "  No# Name/Handle           Home/Group                 Up!Bytes   Files Calls ";
static_assert(columnHeader.size() == 78);

// A failed chart write or close stops the run. The half-written chart is
// dropped first, so the previous chart stays as it was.
[[noreturn]] void chartFileFailed(ChartFile& file, const host::FileError& error, host::Operation step) {
    file.abandon();
    process::runtimeError(error, step, "chart file");
}

}  // namespace

std::string defaultChartName(std::string_view dataPath) {
    std::string name(dataPath);
    name += "\\talrow.pcb";
    return name;
}

std::vector<std::string> chartHeaderLines(const ColourCodes& c) {
    std::string title;
    title.append(c(1)).append(padRight(titleText, titleWidth)).append("\xDD\xB0");
    title.append(titleCredit).append(c(2));
    std::string header = std::string(columnHeader) + std::string(c(3)) + " ";
    return {"@CLS@", title, "", header, std::string(79, '=')};
}

void writeChartHeader(ChartFile& file, ColourCodes& codes, const door::DoorKit& kit, std::string_view chartName) {
    codes = loadColourCodes(kit.host);

    std::string name(chartName);
    kit.pc.screen.writeLine();
    if (!name.empty()) {
        // The name is the caller's: its control bytes are shown, not obeyed.
        kit.pc.screen.writeText("Trying To Create ");
        kit.pc.screen.writeGlyphs(name);
        kit.pc.screen.writeText(" ...");
    } else {
        name = defaultChartName(kit.bbsConfig.dataPath.str());
        kit.pc.screen.writeLine("No Output File Specified.");
        // Fixed text: it names the usual place, not the actual data path.
        kit.pc.screen.writeText("Using %TOLVEN% \\DATA\\TALROW.PCB ...");
    }

    // The node statistics the footer reads are among the run's files before
    // the chart is settled, so a chart named after one stops here.
    noteNodeStatsFiles(kit);
    // Written beside its final name and put in place at close; "-" is
    // standard output, written as it goes.
    host::FileError error = name == "-" ? file.createOnStandardOutput(kit.host)
                                            : file.create(kit.host, name, /*replaceAtClose=*/true);
    if (error) process::runtimeError(error, host::Operation::create, name);
    for (const std::string& line : chartHeaderLines(codes)) writeChartLine(file, line);
}

void writeChartLine(ChartFile& file, std::string_view line) {
    std::string text(line);
    text += "\r\n";
    if (host::FileError error = file.write(text)) chartFileFailed(file, error, host::Operation::write);
}

void flushChartFile(ChartFile& file) {
    if (host::FileError error = file.flush()) chartFileFailed(file, error, host::Operation::write);
}

void closeChartFile(ChartFile& file) {
    host::FileError error = file.close();
    if (!error) return;
    // Only the folder's flush comes after the rename: the chart is new then.
    if (file.newFileInPlace())
        error.reason = "the new chart is in place but its folder could not be flushed: " + host::describe(error);
    chartFileFailed(file, error, host::Operation::close);
}

}  // namespace chart
