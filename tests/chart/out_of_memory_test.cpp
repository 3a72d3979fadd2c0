// A run that the host refuses memory. Under an address-space limit
// (`ulimit -v`) somewhere between too small to load the program and enough
// for the whole run, every allocation that fails stops the run as the kit's
// heap does: "Runtime error 203 at ...", exit code 203, the previous chart
// kept and no temporary file left; never std::terminate's abort (134).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "support/sanitizer.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

const std::string previousChart = "PREVIOUS CHART\r\n";

// AddressSanitizer maps terabytes of shadow memory at start: under any
// address-space limit its programs cannot start at all.
using testkit::addressSanitizer;

TEST(OutOfMemory, EveryAddressSpaceLimitCompletesOrStopsWith203) {
    if (addressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    testkit::TempDir dir;
    auto made = testkit::run(TALLYROW_SAMPLE_BINARY,
                             {std::string(TALLYROW_SOURCE_DIR) + "/sample/bbs.txt", (dir.path() / "TOLVEN").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path chart = dir.path() / "TOLVEN" / "DATA" / "talrow.pcb";
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    const auto before = testkit::treeListing(dir.path());

    auto runUnder = [&](int kilobytes) {
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = dir.str();
        options.env = {{"TALLYROW_DRIVE_C", dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
        std::string limit = kilobytes > 0 ? "ulimit -v " + std::to_string(kilobytes) + " && " : "";
        return testkit::run("/bin/sh", {"-c", limit + "exec \"$0\" 1", testkit::tallyrowBinary()}, options);
    };
    const testkit::RunResult unlimited = runUnder(0);
    ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
    const std::string full = testkit::readFile(chart);
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);

    std::map<std::string, int> outcomes;
    // From below what loading the libraries takes to well above what the
    // run needs, in steps smaller than the gap between the two.
    for (int kilobytes = 2000; kilobytes <= 16000; kilobytes += 100) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kilobytes));
        const testkit::RunResult result = runUnder(kilobytes);
        // The program not started at all: the loader (loading the libraries
        // or setting up the first thread's TLS), or the shell's exec, found
        // no room.
        const bool notStarted = (result.exitCode == 127 || result.exitCode == 126 || result.exitCode == 2) &&
                                (result.err.find("shared libraries") != std::string::npos ||
                                 result.err.find("cannot allocate TLS") != std::string::npos ||
                                 result.err.find("Cannot allocate memory") != std::string::npos);
        if (notStarted) {
            ++outcomes["too small to load"];
            continue;
        }
        auto after = testkit::treeListing(dir.path());
        if (result.exitCode == 0) {
            ++outcomes["complete"];
            EXPECT_EQ(testkit::readFile(chart), full);
            after["TOLVEN/DATA/talrow.pcb"] = previousChart;
        } else {
            ++outcomes["stop " + std::to_string(result.exitCode)];
            ASSERT_EQ(result.exitCode, 203) << "signal " << result.signal << ": " << result.err;
            EXPECT_EQ(result.err.rfind("Runtime error 203 at ", 0), 0u) << result.err;
            // The stop's line, then the run's one failure line in the form
            // of every run-time error, even when the stop finds no memory
            // left to make it; before the node is known it has no node.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
            const std::string failure = "run-time error 203 (out of memory) at allocating host memory (exit 203)\n";
            const bool withNode = result.err.find("\ntallyrow: node 1: " + failure) != std::string::npos;
            const bool beforeTheNode = result.err.find("\ntallyrow: " + failure) != std::string::npos;
            EXPECT_TRUE(withNode || beforeTheNode) << result.err;
            EXPECT_EQ(result.err.find("ended (exit"), std::string::npos) << result.err;
            EXPECT_EQ(testkit::readFile(chart), previousChart);
        }
        EXPECT_EQ(after, before) << "files left behind or changed";
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }
    std::string summary;
    for (const auto& [outcome, count] : outcomes) summary += outcome + ": " + std::to_string(count) + "; ";
    RecordProperty("outcomes", summary);
    EXPECT_GT(outcomes["stop 203"], 0) << summary;
    EXPECT_GT(outcomes["complete"], 0) << summary;
}

}  // namespace
