// The program driver: banner, ranking pass over the user base, chart.
#include "chart/chart.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_file.h"
#include "chart/rank_rows.h"
#include "chart/node_totals.h"
#include "chart/ranking.h"
#include "door/kit.h"
#include "machine/screen.h"
#include "codec/cp437.h"
#include "files/files.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "records/user_record.h"

namespace chart {
namespace {

using records::UserRecord;

// The logo, drawn with stand-ins that read as the shapes they become:
// '#' full block, '^' upper half, '_' lower half, '[' left half, ']' right
// half, '.' light shade, '%' dark shade.
constexpr std::array<std::string_view, 6> logoDrawing = {
    "^#^ _^_ #   #   # # %%%%%   ",
    " #  #^# #   #   ^_^ %%%%   ",
    " #  ^ ^ ^^^ ^^^  ^  %%%   ",
    "................... %%   ",
    " ]##[ ]##[ ]##[ ]##[ .  ",
    " ^^^^ ^^^^ ^^^^ ^^^^ . ",
};
constexpr std::string_view bannerCredit = "Tallyrow Authors";
static_assert(bannerCredit.size() == 16);

// Records per read of the user base: 128000 bytes, one host read each.
constexpr std::size_t readBatch = 128;

// The read buffer starts on a page boundary: the kernel's copy out of the
// page cache is fast only into a well-aligned buffer; with a plain heap block
// the pass took 2.5 times as long as cat on the same file.
struct alignas(4096) ReadBuffer {
    std::array<std::uint8_t, readBatch * UserRecord::recordSize> bytes;
};

std::string logoLine(std::string_view drawing) {
    std::string line;
    for (char ch : drawing) {
        switch (ch) {
            case '#': line += '\xDB'; break;
            case '^': line += '\xDF'; break;
            case '_': line += '\xDC'; break;
            case '[': line += '\xDD'; break;
            case ']': line += '\xDE'; break;
            case '.': line += '\xB0'; break;
            case '%': line += '\xB2'; break;
            default: line += ch; break;
        }
    }
    return line;
}

}  // namespace

std::vector<std::string> bannerLines() {
    std::vector<std::string> lines{""};
    for (std::string_view drawing : logoDrawing) lines.push_back(logoLine(drawing));
    lines.push_back("");
    lines.push_back("Tallyrow v1.0 By " + std::string(bannerCredit));
    return lines;
}

// The bytes after the last whole record are never looked at.
void readUserBase(const door::DoorKit& kit, const UserVisitor& visit) { readUserBase(kit, visit, false); }

void readUserBase(const door::DoorKit& kit, const UserVisitor& visit, bool allowEmpty) {
    const std::string name = kit.bbsConfig.dataPath.str() + "\\USERS.DAT";
    files::RecordFile users;
    if (host::FileError error = users.open(kit.host, name, UserRecord::recordSize, kit.recordOpenMode))
        process::runtimeError(error, host::Operation::open, name);

    auto buffer = std::make_unique<ReadBuffer>();
    const std::span<const std::uint8_t> batch(buffer->bytes);
    std::size_t ranked = 0;
    for (;;) {
        std::size_t count = 0;
        if (host::FileError error = users.readMany(buffer->bytes, count)) process::runtimeError(error, host::Operation::read, name);
        if (count == 0) break;
        for (std::size_t i = 0; i < count; ++i)
            visit(ranked + i, UserRecord(batch.subspan(i * UserRecord::recordSize, UserRecord::recordSize)));
        ranked += count;
    }
    // The first record is read unconditionally, so a user base without one
    // whole record is a read past its end.
    if (ranked == 0 && !allowEmpty) process::runtimeError(users.pastTheEnd(), host::Operation::read, name);
    if (host::FileError error = users.close()) process::runtimeError(error, host::Operation::close, name);
}

RankTable rankUserBase(const door::DoorKit& kit) {
    RankTable table;
    readUserBase(kit, [&table](std::size_t, const UserRecord& record) { rankUser(table, record); });
    return table;
}

ChartResult produceChart(const door::DoorKit& kit, std::string_view chartName) {
    for (const std::string& line : bannerLines()) kit.pc.screen.writeLine(line);
    ChartResult result;
    result.rankTable = rankUserBase(kit);
    ChartFile file;
    writeChartHeader(file, result.colourCodes, kit, chartName);
    writeRankRows(file, result.rankTable, result.colourCodes);
    result.footer = writeNodeTotals(file, result.colourCodes, kit);
    result.firstStats = kit.bbsConfig.dataPath.str() + "\\bbs1.dat";
    result.inPlace = file.writtenInPlace();
    closeChartFile(file);
    result.chartName = chartName.empty() ? defaultChartName(kit.bbsConfig.dataPath.str()) : std::string(chartName);
    result.chartHostPath = host::absoluteHostPath(file.hostPath());
    result.bytes = file.bytesWritten();
    for (std::size_t s = 1; s <= RankTable::chartSlots; ++s) {
        if (result.rankTable.slot(s).upBytes != 0) ++result.rows;
    }
    return result;
}

std::string chartSummary(const ChartResult& result) {
    // The DOS name is shown as on the screen, the host path as the host has it.
    std::string text = "chart " + codec::cp437ToUtf8(result.chartName, true);
    if (!result.chartHostPath.empty()) text += " (" + host::hostPathText(result.chartHostPath) + ")";
    text += result.inPlace ? " written in place, " : " written, ";
    text += std::to_string(result.rows) + (result.rows == 1 ? " row, " : " rows, ");
    text += std::to_string(result.bytes) + (result.bytes == 1 ? " byte" : " bytes");
    if (!result.footer) text += ", no footer: no " + codec::cp437ToUtf8(result.firstStats, true);
    return text;
}

}  // namespace chart
