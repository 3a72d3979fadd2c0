// The chart file as a whole: its state, its header, and its line writer.
#include <string>

#include "chart/chart_state.h"
#include "chart/chart_text.h"
#include "door/kit.h"
#include "machine/console.h"
#include "platform/runtime.h"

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
[[noreturn]] void chartFileFailed(int error, std::string_view what) {
    chartState().chartFile.abandon();
    platform::runtimeError(error, std::string(what) + " chart file");
}

}  // namespace

ChartState& chartState() {
    static ChartState state;
    return state;
}

void resetChartState() {
    ChartState& s = chartState();
    s.chartFile.abandon();
    s.rankTable = RankTable{};
    s.colourCodes = ColourCodes{};
}

std::vector<std::string> chartHeaderLines(const ColourCodes& c) {
    std::string title;
    title.append(c(1)).append(padRight(titleText, titleWidth)).append("\xDD\xB0");
    title.append(titleCredit).append(c(2));
    std::string header = std::string(columnHeader) + std::string(c(3)) + " ";
    return {"@CLS@", title, "", header, std::string(79, '=')};
}

void writeChartHeader() {
    ChartState& s = chartState();
    s.colourCodes = loadColourCodes();

    std::string name = platform::argument(2);
    machine::console::writeLine();
    if (!name.empty()) {
        machine::console::writeText("Trying To Create " + name + " ...");
    } else {
        name = door::kit().bbsConfig.dataPath.str() + "\\talrow.pcb";
        machine::console::writeLine("No Output File Specified.");
        // Fixed text: it names the usual place, not the actual data path.
        machine::console::writeText("Using %TOLVEN% \\DATA\\TALROW.PCB ...");
    }

    // Written beside its final name and put in place at close.
    if (int error = s.chartFile.create(name, /*replaceAtClose=*/true); error != 0)
        platform::runtimeError(error, "create " + name);
    for (const std::string& line : chartHeaderLines(s.colourCodes)) writeChartLine(line);
}

void writeChartLine(std::string_view line) {
    platform::TextFile& file = chartState().chartFile;
    std::string text(line);
    text += "\r\n";
    if (int error = file.write(text); error != 0) chartFileFailed(error, "write");
}

void closeChartFile() {
    if (int error = chartState().chartFile.close(); error != 0) chartFileFailed(error, "close");
}

}  // namespace chart
