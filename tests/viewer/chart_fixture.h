// A small chart in the layout tallyrow writes (header, ranking rows, footer
// box), built from named fields so a test can vary its colour codes.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace viewerfixture {

struct ChartRow {
    std::string rank;  // two characters, e.g. " 1"
    std::string name;  // 21 characters
    std::string home;  // 22 characters
    std::string bytes, files, calls;  // right-aligned in 12, 7 and 5
};

inline std::string padRight(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}
inline std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text.substr(text.size() - width) : std::string(width - text.size(), ' ') + text;
}

class ChartBuilder {
public:
    ChartBuilder() : codes_{"@X13", "@X05", "@X01", "@X03", "@X07", "@X05", "@X04", "@X03", "@X01"} {}

    // Code k (1 to 9) of the chart's nine colour codes.
    ChartBuilder& code(int k, std::string text) {
        codes_[static_cast<std::size_t>(k - 1)] = std::move(text);
        return *this;
    }
    ChartBuilder& allCodes(const std::string& text) {
        codes_.fill(text);
        return *this;
    }
    ChartBuilder& row(ChartRow r) {
        rows_.push_back(std::move(r));
        return *this;
    }

    std::string build() const {
        auto c = [this](int k) { return codes_[static_cast<std::size_t>(k - 1)]; };
        std::string out = "@CLS@\r\n";
        out += c(1) + padRight("Tallyrow v1.0", 46) + "\xDD\xB0" + "Weekly top uploaders of the BBS" + c(2) + "\r\n";
        out += "\r\n";
        out += "  No# Name/Handle           Home/Group                 Up!Bytes   Files Calls " + c(3) + " \r\n";
        out += std::string(79, '=') + "\r\n";
        for (const ChartRow& r : rows_) {
            out += "  " + c(4) + r.rank + c(9) + ". " + c(5) + padRight(r.name, 21) + " " + padRight(r.home, 22) +
                   " " + padLeft(r.bytes, 12) + " " + padLeft(r.files, 7) + " " + padLeft(r.calls, 5) + "\r\n";
        }
        out += c(3) + "|-------------------------------------------------------------- - -- -  ------|\r\n";
        out += c(3) + "| " + c(6) + "Total Upload/Week" + c(7) + ": " + c(8) + "   <1.234.567" + c(6) + " Bytes" +
               c(7) + " / " + c(8) + "   <12" + c(6) + " Files" + c(6) + "    Calls/Week" + c(7) + ": " + c(8) +
               "  <345" + c(3) + " |\r\n";
        out += c(3) + "| " + c(6) + "Total Dnload/Week" + c(7) + ": " + c(8) + "  <98.765.432" + c(6) + " Bytes" +
               c(7) + " / " + c(8) + "<4.321" + c(6) + " Files" + c(6) + "   Calls/Month" + c(7) + ": " + c(8) +
               "<1.500" + c(3) + " |\r\n";
        out += c(3) + "|------  - -- - --------------------------------------------------------------'\r\n";
        out += "\xA7@X07\r\n";
        return out;
    }

private:
    std::array<std::string, 9> codes_;
    std::vector<ChartRow> rows_;
};

// The chart most tests use: two ranking rows under the default codes.
inline ChartBuilder twoRowChart() {
    return ChartBuilder()
        .row({" 1", "SYSOP", "HOME", "1.234.567", "12", "7"})
        .row({" 2", "TOM", "", "100", "0", "0"});
}

// Rows the chart above shows: 5 header lines, 2 ranking rows, 5 footer lines.
// "@CLS@" on the first line leaves that line empty.
constexpr std::size_t twoRowChartRows = 12;

// The chart of the README's first command: the sample BBS of sample/bbs.txt,
// written into `root`, and node 1 run on it as scripts/sample.sh does. ""
// with a reason in `problem` when a step fails.
inline std::string sampleChart(const std::filesystem::path& root, std::string& problem) {
    testkit::RunResult made = testkit::run(std::string(TALLYROW_BUILD_DIR) + "/tools/tallyrow-sample-bbs",
                                           {std::string(TALLYROW_SOURCE_DIR) + "/sample/bbs.txt",
                                            (root / "TOLVEN").string()});
    if (made.exitCode != 0) {
        problem = "tallyrow-sample-bbs: " + made.err;
        return {};
    }
    testkit::RunOptions options;
    options.workingDirectory = root.string();
    options.env = {{"TALLYROW_DRIVE_C", root.string()}, {"TOLVEN", "C:\\TOLVEN"}};
    testkit::RunResult run = testkit::run(TALLYROW_BINARY, {"1"}, options);
    if (run.exitCode != 0) {
        problem = "tallyrow: " + run.err;
        return {};
    }
    return testkit::readFile(root / "TOLVEN" / "DATA" / "talrow.pcb");
}

}  // namespace viewerfixture
