// Every host file call of a whole run of the sample BBS failing in turn: the
// run either completes with a correct chart (an optional file that fails to
// open is skipped) or stops with the run-time error, and then the previous
// chart is as it was and no temporary file is left. Exit code 0 never comes
// with a wrong chart.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

const std::string previousChart = "PREVIOUS CHART\r\n";
constexpr int injectedError = 5;

const auto listing = testkit::treeListing;

// The sample BBS from sample/bbs.txt under drive C: = the temporary
// directory, with a TALROW.INI in the working directory so that every kind of
// file of a run is met.
class FailureSeam : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string tool = std::string(TALLYROW_SAMPLE_BINARY);
        ASSERT_TRUE(fs::exists(tool)) << "build tallyrow-sample-bbs first";
        auto made = testkit::run(tool, {std::string(TALLYROW_SOURCE_DIR) + "/sample/bbs.txt", (root() / "TOLVEN").string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }

    fs::path root() const { return dir.path(); }
    fs::path chart() const { return root() / "TOLVEN" / "DATA" / "talrow.pcb"; }

    testkit::RunResult run(const std::string& failCall = {}) { return testkit::runOnTree(root(), "1", failCall); }

    // The chart of a normal run with the given files moved out of the way.
    std::string chartWith(const std::vector<fs::path>& hidden) {
        return testkit::chartWithout(hidden, [this] { return run(); }, chart(), previousChart);
    }

    // Host file calls of one whole run, counted in-process.
    unsigned hostCallsOfARun() {
        unsigned calls = testkit::hostCallsOfARun(root(), dir.str(), "C:\\TOLVEN", "1");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        return calls;
    }

    testkit::TempDir dir;
};

TEST_F(FailureSeam, EveryHostFileCallFailingInTurn) {
    const fs::path data = root() / "TOLVEN" / "DATA";
    const std::string full = chartWith({});
    // What a skipped optional file gives: default colours without TALROW.INI;
    // the totals of the nodes before a node file that did not open.
    std::map<std::string, std::string> acceptable = {
        {full, "full"},
        {chartWith({root() / "TALROW.INI"}), "without TALROW.INI"},
        {chartWith({data / "bbs1.dat", data / "bbs2.dat", data / "bbs3.dat"}), "without node files"},
        {chartWith({data / "bbs2.dat", data / "bbs3.dat"}), "node 1 only"},
        {chartWith({data / "bbs3.dat"}), "nodes 1 and 2"},
    };
    ASSERT_EQ(acceptable.size(), 5u) << "the variants must differ from each other";

    const unsigned calls = hostCallsOfARun();
    ASSERT_GT(calls, 5u);
    const auto before = listing(root());
    std::map<std::string, int> outcomes;
    for (unsigned n = 1; n <= calls + 2; ++n) {
        SCOPED_TRACE("host call " + std::to_string(n) + " of " + std::to_string(calls));
        auto result = run(std::to_string(n) + ":" + std::to_string(injectedError));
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
            // Mostly the injected error itself; a configuration that did not
            // open leaves the data path empty, and the user base is then not
            // found (2).
            EXPECT_TRUE(result.exitCode == injectedError || result.exitCode == 2) << result.exitCode;
            EXPECT_EQ(result.err.rfind("Runtime error " + std::to_string(result.exitCode) + " at ", 0), 0u)
                << result.err;
            EXPECT_EQ(testkit::readFile(chart()), previousChart);
            ++outcomes["stop"];
        }
        EXPECT_EQ(after, before) << "files left behind or changed";
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }
    std::string summary;
    for (const auto& [outcome, count] : outcomes) summary += outcome + ": " + std::to_string(count) + "; ";
    RecordProperty("outcomes", summary);
    // The seam met the user base, the chart and the optional files alike.
    EXPECT_GT(outcomes["stop"], 0);
    EXPECT_GT(outcomes["without TALROW.INI"], 0);
    EXPECT_GT(outcomes["nodes 1 and 2"], 0);
    EXPECT_GT(outcomes["full"], 2);
}

}  // namespace
