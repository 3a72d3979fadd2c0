#include "chart/node_totals.h"

#include <array>

#include "chart/chart_file.h"
#include "chart/chart_text.h"
#include "machine/screen.h"
#include "files/files.h"
#include "process/runtime.h"

namespace chart {
namespace {

constexpr std::string_view boxTop =
    "|-------------------------------------------------------------- - -- -  ------|";
constexpr std::string_view boxBottom =
    "|------  - -- - --------------------------------------------------------------'";
static_assert(boxTop.size() == 79 && boxBottom.size() == 79);

constexpr int lastNode = 255;

// A total's decimal text cut to its capacity, then grouped within it.
std::string totalText(std::int64_t total, std::size_t capacity) {
    return groupThousands(cutTo(numToText(total), capacity), capacity);
}

std::string statsFileName(const door::DoorKit& kit, int node) {
    return kit.bbsConfig.dataPath.str() + "\\bbs" + numToText(node) + ".dat";
}

records::NodeStats readNodeStats(host::Host& host, const std::string& name, std::uint8_t openMode) {
    files::RecordFile file;
    if (host::FileError error = file.open(host, name, records::NodeStats::recordSize, openMode))
        process::runtimeError(error, host::Operation::open, name);
    std::array<std::uint8_t, records::NodeStats::recordSize> record{};
    if (host::FileError error = file.read(record)) process::runtimeError(error, host::Operation::read, name);
    if (host::FileError error = file.close()) process::runtimeError(error, host::Operation::close, name);
    return records::decodeNodeStats(record);
}

}  // namespace

void NodeTotals::add(const records::NodeStats& s) {
    weekCalls += s.weekCalls;
    weekUpFiles += s.weekUpFiles;
    weekDnFiles += s.weekDnFiles;
    weekUpBytes += s.weekUpBytes;
    weekDnBytes += s.weekDnBytes;
    monthCalls += s.monthCalls;
}

std::vector<std::string> footerLines(const NodeTotals& t, const ColourCodes& c) {
    // Every number stands after a "<" mark, right-aligned; a number that fills
    // the whole width pushes the mark out.
    auto marked = [](std::int64_t total, std::size_t capacity, std::size_t width) {
        std::string text = "<";
        text += totalText(total, capacity);
        return padLeft(text, width);
    };
    std::string upload;
    upload.append(c(3)).append("| ").append(c(6)).append("Total Upload/Week").append(c(7)).append(": ");
    upload.append(c(8)).append(marked(t.weekUpBytes, 14, 13)).append(c(6)).append(" Bytes");
    upload.append(c(7)).append(" / ").append(c(8)).append(marked(t.weekUpFiles, 8, 6));
    upload.append(c(6)).append(" Files").append(c(6)).append("    Calls/Week").append(c(7)).append(": ");
    upload.append(c(8)).append(marked(t.weekCalls, 8, 6)).append(c(3)).append(" |");
    std::string download;
    download.append(c(3)).append("| ").append(c(6)).append("Total Dnload/Week").append(c(7)).append(": ");
    download.append(c(8)).append(marked(t.weekDnBytes, 14, 13)).append(c(6)).append(" Bytes");
    download.append(c(7)).append(" / ").append(c(8)).append(marked(t.weekDnFiles, 8, 6));
    download.append(c(6)).append(" Files").append(c(6)).append("   Calls/Month").append(c(7)).append(": ");
    download.append(c(8)).append(marked(t.monthCalls, 8, 6)).append(c(3)).append(" |");
    return {
        std::string(c(3)) + std::string(boxTop),
        upload,
        download,
        std::string(c(3)) + std::string(boxBottom),
        // 0xA7 is the CP437 masculine ordinal; the colour after it is fixed
        // text, not one of the nine codes.
        "\xA7@X07",
    };
}

void noteNodeStatsFiles(const door::DoorKit& kit) {
    constexpr std::uint8_t ordinaryFiles = 0x20;
    for (int node = 1; node <= lastNode; ++node) {
        std::uint32_t stamp = 0;
        host::FileError failure;
        if (!files::findFirst(kit.host, statsFileName(kit, node), ordinaryFiles, stamp, failure)) {
            // A search the host could not make is no absence: the name it
            // would have noted might be the one this run writes.
            if (failure) process::runtimeError(failure, host::Operation::list, statsFileName(kit, node));
            // The first missing number is read by the next run once a file
            // of that name is there.
            files::noteAbsentFile(kit.host, statsFileName(kit, node));
            break;
        }
    }
}

bool readNodeTotals(const door::DoorKit& kit, NodeTotals& totals) {
    if (!fileExists(kit.host, statsFileName(kit, 1))) {
        files::noteAbsentFile(kit.host, statsFileName(kit, 1));
        return false;
    }
    // A missing number ends the search: files after a gap are not read.
    for (int node = 1; node <= lastNode; ++node) {
        std::string name = statsFileName(kit, node);
        if (node > 1 && !fileExists(kit.host, name)) {
            files::noteAbsentFile(kit.host, name);
            break;
        }
        totals.add(readNodeStats(kit.host, name, kit.recordOpenMode));
    }
    return true;
}

bool writeNodeTotals(ChartFile& file, const ColourCodes& codes, const door::DoorKit& kit) {
    NodeTotals totals;
    if (!readNodeTotals(kit, totals)) return false;
    for (const std::string& line : footerLines(totals, codes)) writeChartLine(file, line);
    // "done!" only once the footer is in the file: a full disk or a dead
    // pipe stops the run here instead.
    flushChartFile(file);
    kit.pc.screen.writeText("done!");
    return true;
}

}  // namespace chart
