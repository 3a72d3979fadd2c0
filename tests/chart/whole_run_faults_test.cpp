// Every host file call of a complete run failing in turn with every error the
// host contract names. The tree has every kind of file a run meets: the
// configuration (UART driver on port 1), both door information files, the
// string table, the capture file, the user base, two node statistics files,
// TALROW.INI and a previous chart; the I/O trace is on. Each run must
//   - finish with a chart an optional file's skipping explains, or stop with
//     the injected run-time error (or 2, when the configuration did not open
//     and the data path is therefore empty), one "Runtime error" line;
//   - leave the previous chart byte-identical when it stops;
//   - leave no file behind and change none (the chart only on success);
//   - leave the UART closed: the vector set back and the controller mask as
//     found, whenever the port was opened.
// failure_seam_test.cpp runs the sample BBS (no port, no capture, no string
// table) with error 5; this table covers the rest of a run and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

const std::string previousChart = "PREVIOUS CHART\r\n";
const std::string earlierCapture = "an earlier capture\r\n";
constexpr int injectedErrors[] = {2, 3, 5, 100, 101};

const auto listing = testkit::treeListing;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The trace of a run as far as the UART's open and close show in it: how
// often the port's vector was set, the controller mask read at the open and
// the last one written.
struct UartTrace {
    int vectorSets = 0;
    std::string maskFound, lastMaskWritten;
};

UartTrace uartTrace(const std::string& trace) {
    UartTrace t;
    for (const std::string& line : lines(trace)) {
        if (line == "setvect 0C") ++t.vectorSets;
        if (line.rfind("in 0021 ", 0) == 0 && t.maskFound.empty()) t.maskFound = line.substr(8);
        if (line.rfind("out 0021 ", 0) == 0) t.lastMaskWritten = line.substr(9);
    }
    return t;
}

class WholeRunFaults : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path home = root() / "TOLVEN";
        testkit::BbsConfigBuilder()
            .dataPath("C:\\TOLVEN\\DATA")
            .stringTablePath("C:\\TOLVEN\\STRS")
            .capturePath("C:\\TOLVEN\\CAP")
            .comDriver(2).comPort(1).comBaudRate(2400).comParity('N').comDataBits(8).comStopBits(1)
            .statusForeground(15).statusBackground(1).statusHighlight(14).use25Lines(1).useSxDoor(1)
            .writeTo(home / "CONFIG.3");
        testkit::DoorInfoBuilder().userName("NIGHT OWL").statusBarOn().captureOn().stringTableNumber(1)
            .doorNodeNumber(3).secondsLeft(2700).write(home / "DATA" / "TOLDOOR.3");
        testkit::DoorInfoBuilder().userName("NIGHT OWL AGAIN").statusBarOn().captureOn().stringTableNumber(1)
            .doorNodeNumber(3).write(home / "DATA" / "SXDOOR.3");
        dir.write("TOLVEN/STRS/STRS1.3", std::string(200 * 256, 'S'));
        dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({
            testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
            testkit::UserRecordBuilder().name("TOM").upBytes(100),
            testkit::UserRecordBuilder().name("PIXEL PUSHER").location("NORTH").upBytes(1290004112).upFiles(5023),
        }));
        testkit::NodeStatsBuilder().weekUpBytes(1234567).weekUpFiles(12).weekCalls(345).monthCalls(1500)
            .writeTo(home / "DATA" / "bbs1.dat");
        testkit::NodeStatsBuilder().weekDnBytes(98765432).weekDnFiles(4321).writeTo(home / "DATA" / "bbs2.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }

    fs::path root() const { return dir.path(); }
    fs::path chart() const { return root() / "TOLVEN" / "DATA" / "talrow.pcb"; }
    fs::path traceFile() const { return traceDir.path() / "trace.txt"; }

    testkit::RunResult run(const std::string& failCall = {}) {
        fs::remove(traceFile());
        return testkit::runOnTree(root(), "3", failCall, {{"TALLYROW_IO_TRACE", traceFile().string()}});
    }

    // The chart of a normal run with the given files moved out of the way.
    std::string chartWith(const std::vector<fs::path>& hidden) {
        return testkit::chartWithout(hidden, [this] { return run(); }, chart(), previousChart);
    }

    // Host file calls of one whole run, counted in-process on the same tree.
    unsigned hostCallsOfARun() {
        unsigned calls = testkit::hostCallsOfARun(root(), dir.str(), "C:\\TOLVEN", "3");
        // The in-process run wrote the chart and took the capture file's end.
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
        return calls;
    }

    testkit::TempDir dir;
    testkit::TempDir traceDir;
};

TEST_F(WholeRunFaults, EveryHostFileCallFailingWithEveryError) {
    const fs::path data = root() / "TOLVEN" / "DATA";
    const std::string full = chartWith({});
    // What a skipped optional file gives: default colours without TALROW.INI;
    // the totals of the nodes before a node file that did not open. The door
    // files, the string table and the capture file do not show in the chart.
    std::map<std::string, std::string> acceptable = {
        {full, "full"},
        {chartWith({root() / "TALROW.INI"}), "without TALROW.INI"},
        {chartWith({data / "bbs1.dat", data / "bbs2.dat"}), "without node files"},
        {chartWith({data / "bbs2.dat"}), "node 1 only"},
    };
    ASSERT_EQ(acceptable.size(), 4u) << "the variants must differ from each other";

    const unsigned calls = hostCallsOfARun();
    ASSERT_GT(calls, 200u) << "the run should read the whole string table";
    RecordProperty("host calls", static_cast<int>(calls));
    const auto before = listing(root());
    std::map<std::string, int> outcomes;
    for (int error : injectedErrors) {
        for (unsigned n = 1; n <= calls + 1; ++n) {
            SCOPED_TRACE("host call " + std::to_string(n) + " of " + std::to_string(calls) + " failing with " +
                         std::to_string(error));
            auto result = run(std::to_string(n) + ":" + std::to_string(error));
            auto after = listing(root());
            if (result.exitCode == 0) {
                std::string text = testkit::readFile(chart());
                auto found = acceptable.find(text);
                ASSERT_NE(found, acceptable.end()) << "exit code 0 with a wrong chart";
                if (n > calls) {
                    EXPECT_EQ(text, full);
                }
                ++outcomes[found->second];
                after["TOLVEN/DATA/talrow.pcb"] = previousChart;
            } else {
                ASSERT_TRUE(result.exitCode == error || result.exitCode == 2) << "exit code " << result.exitCode << ": " << result.err;
                // The stop's line, the hints for optional files that were
                // refused on the way, and last the failure line.
                std::vector<std::string> err = lines(result.err);
                ASSERT_GE(err.size(), 2u) << result.err;
                const std::string code = std::to_string(result.exitCode);
                EXPECT_EQ(err[0].rfind("Runtime error " + code + " at ", 0), 0u) << result.err;
                for (std::size_t k = 1; k + 1 < err.size(); ++k)
                    EXPECT_NE(err[k].find(" exists but could not be opened for reading and writing: "),
                              std::string::npos) << result.err;
                EXPECT_EQ(err.back().rfind("tallyrow: node 3: run-time error " + code + " (", 0), 0u) << result.err;
                EXPECT_TRUE(err.back().ends_with(" (exit " + code + ")")) << result.err;
                EXPECT_EQ(testkit::readFile(chart()), previousChart);
                ++outcomes["stop " + std::to_string(result.exitCode)];
            }
            // A capture file opened for appending keeps its bytes (there is no
            // end mark to cut); nothing else may change or appear.
            EXPECT_EQ(after, before) << "files left behind or changed";

            UartTrace uart = uartTrace(testkit::readFile(traceFile()));
            if (uart.vectorSets > 0) {
                EXPECT_EQ(uart.vectorSets, 2) << "the UART's vector was not set back";
                EXPECT_EQ(uart.lastMaskWritten, uart.maskFound) << "the controller mask was not restored";
                ++outcomes["uart opened"];
            }
            dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        }
    }
    std::string summary;
    for (const auto& [outcome, count] : outcomes) summary += outcome + ": " + std::to_string(count) + "; ";
    RecordProperty("outcomes", summary);
    for (int error : injectedErrors) EXPECT_GT(outcomes["stop " + std::to_string(error)], 0) << summary;
    EXPECT_GT(outcomes["without TALROW.INI"], 0) << summary;
    EXPECT_GT(outcomes["node 1 only"], 0) << summary;
    EXPECT_GT(outcomes["uart opened"], 0) << summary;
}

}  // namespace
