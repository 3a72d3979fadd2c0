// Optional files whose look-up fails for another reason than absence. A run
// goes on without an optional file only when it is not there (no such file or
// directory, access denied, a directory's name); an I/O error, no descriptor
// left or no memory stops the run with its run-time error and the previous
// chart kept, because a chart without a node's totals or with the default
// colours is no success. The failure seam gives each host call of a whole run
// the host's errno behind the error; `ulimit -n` gives the same for real.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/sanitizer.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

const std::string previousChart = "PREVIOUS CHART\r\n";
const std::string earlierCapture = "an earlier capture\r\n";

// Every optional file a run looks for is there: the configuration, both door
// files (SXDOOR taken over), a string table of 150 records (the shortest
// whole one), the capture file, two node statistics files and TALROW.INI.
class ProbeErrors : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path home = root() / "TOLVEN";
        testkit::BbsConfigBuilder()
            .dataPath("C:\\TOLVEN\\DATA")
            .stringTablePath("C:\\TOLVEN\\STRS")
            .capturePath("C:\\TOLVEN\\CAP")
            .useSxDoor(1)
            .writeTo(home / "CONFIG.3");
        testkit::DoorInfoBuilder().userName("NIGHT OWL").captureOn().stringTableNumber(1).doorNodeNumber(3)
            .write(home / "DATA" / "TOLDOOR.3");
        testkit::DoorInfoBuilder().userName("NIGHT OWL AGAIN").captureOn().stringTableNumber(1).doorNodeNumber(3)
            .write(home / "DATA" / "SXDOOR.3");
        dir.write("TOLVEN/STRS/STRS1.3", std::string(150 * 256, 'S'));
        dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({
            testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
            testkit::UserRecordBuilder().name("PIXEL PUSHER").location("NORTH").upBytes(1290004112).upFiles(5023),
        }));
        testkit::NodeStatsBuilder().weekUpBytes(1234567).weekUpFiles(12).weekCalls(345).monthCalls(1500)
            .writeTo(home / "DATA" / "bbs1.dat");
        testkit::NodeStatsBuilder().weekUpBytes(100000000).weekDnBytes(98765432).weekDnFiles(4321)
            .writeTo(home / "DATA" / "bbs2.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }

    fs::path root() const { return dir.path(); }
    fs::path chart() const { return root() / "TOLVEN" / "DATA" / "talrow.pcb"; }

    testkit::RunResult run(const std::string& failCall = {}) { return testkit::runOnTree(root(), "3", failCall); }

    testkit::TempDir dir;
};

// Each host call of a whole run failing in turn with each errno that is not
// absence. The only call whose failure the run may pass over is the read of
// record 151 of the string table: records 151 to 200 are optional, and the
// table ends there. Every other failure stops the run with the injected error.
TEST_F(ProbeErrors, AHostErrorIsNeverTakenForAMissingFile) {
    struct HostError {
        int number, hostErrno;
        const char* name;
    };
    const HostError errors[] = {{5, EIO, "EIO"}, {4, EMFILE, "EMFILE"}, {4, ENFILE, "ENFILE"}, {5, ENOMEM, "ENOMEM"}};

    const std::string full = testkit::chartWithout({}, [this] { return run(); }, chart(), previousChart);
    dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
    const unsigned calls = testkit::hostCallsOfARun(root(), dir.str(), "C:\\TOLVEN", "3");
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
    ASSERT_GT(calls, 150u) << "the run should read the string table";
    const auto before = testkit::treeListing(root());

    for (const HostError& error : errors) {
        unsigned passedOver = 0;
        std::map<std::string, int> stopPlaces;
        for (unsigned n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string("host call ") + std::to_string(n) + " of " + std::to_string(calls) +
                         " failing with " + error.name);
            auto result = run(std::to_string(n) + ":" + std::to_string(error.number) + ":" +
                              std::to_string(error.hostErrno));
            auto after = testkit::treeListing(root());
            if (result.exitCode == 0) {
                ++passedOver;
                EXPECT_EQ(testkit::readFile(chart()), full) << "exit code 0 with a chart that lacks a part";
                after["TOLVEN/DATA/talrow.pcb"] = previousChart;
            } else {
                ASSERT_EQ(result.exitCode, error.number) << result.err;
                ASSERT_EQ(result.err.rfind("Runtime error " + std::to_string(error.number) + " at ", 0), 0u)
                    << result.err;
                // The failure line names the host file and the host's reason.
                const std::string named = ": " + root().string() + "/";
                const std::string reason = std::string(": ") + std::strerror(error.hostErrno) + " (exit " +
                                           std::to_string(error.number) + ")\n";
                EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
                EXPECT_TRUE(result.err.ends_with(reason)) << result.err;
                EXPECT_EQ(testkit::readFile(chart()), previousChart);
                ++stopPlaces[result.err];
            }
            EXPECT_EQ(after, before) << "files left behind or changed";
            dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
            dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
        }
        EXPECT_EQ(passedOver, 1u) << error.name;
        // The stops name each optional file whose open failed.
        std::string places;
        for (const auto& [line, count] : stopPlaces) places += line;
        for (const char* name : {"CONFIG.3", "TOLDOOR.3", "SXDOOR.3", "STRS1.3", "TALROW.INI", "bbs1.dat", "bbs2.dat"})
            EXPECT_NE(places.find(name), std::string::npos) << name << " in\n" << places;
    }
}

// The four failures that mean absence, injected at the open of each optional
// file: the run goes on without it and succeeds.
TEST_F(ProbeErrors, AbsenceIsStillSkipped) {
    const std::string full = testkit::chartWithout({}, [this] { return run(); }, chart(), previousChart);
    const std::string nodeOneOnly = testkit::chartWithout({root() / "TOLVEN" / "DATA" / "bbs2.dat"},
                                                          [this] { return run(); }, chart(), previousChart);
    const unsigned calls = testkit::hostCallsOfARun(root(), dir.str(), "C:\\TOLVEN", "3");
    dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    struct Absence {
        int number, hostErrno;
    };
    const Absence absences[] = {{2, ENOENT}, {3, ENOTDIR}, {5, EACCES}, {5, EISDIR}};
    for (const Absence& absence : absences) {
        int nodeOneOnlyRuns = 0;
        for (unsigned n = 1; n <= calls; ++n) {
            auto result = run(std::to_string(n) + ":" + std::to_string(absence.number) + ":" +
                              std::to_string(absence.hostErrno));
            if (result.exitCode == 0 && testkit::readFile(chart()) == nodeOneOnly) ++nodeOneOnlyRuns;
            dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
            dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
        }
        // The probe of bbs2.dat and the open after it.
        EXPECT_GE(nodeOneOnlyRuns, 1) << absence.number << "/" << absence.hostErrno;
    }
    EXPECT_NE(full, nodeOneOnly);
}

// The same for real: the run under a descriptor limit either completes the
// whole chart or stops with "too many open files" (4), the previous chart
// kept; never a chart without its footer.
TEST_F(ProbeErrors, ADescriptorLimitStopsInsteadOfDroppingTheFooter) {
    const std::string full = testkit::chartWithout({}, [this] { return run(); }, chart(), previousChart);
    dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
    const auto before = testkit::treeListing(root());
    std::map<int, int> outcomes;
    // Descriptors the test runner passed down count against the limit too;
    // a limit too small for the program to start at all is passed over.
    for (int limit = 4; limit <= 16; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = root().string();
        options.env = {{"TALLYROW_DRIVE_C", root().string()}, {"TOLVEN", "C:\\TOLVEN"}};
        auto result = testkit::run("/bin/sh", {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\" 3",
                                               testkit::tallyrowBinary()}, options);
        if (result.exitCode == 127 && result.err.find("shared libraries") != std::string::npos) continue;
        // The sanitizers' run-time probes memory through a pipe of its own:
        // at a limit that leaves it none it reports the run's objects as
        // unreadable and stops the run itself.
        if (testkit::addressSanitizer && result.err.find("<memory cannot be printed>") != std::string::npos) continue;
        auto after = testkit::treeListing(root());
        ++outcomes[result.exitCode];
        if (result.exitCode == 0) {
            EXPECT_EQ(testkit::readFile(chart()), full);
            after["TOLVEN/DATA/talrow.pcb"] = previousChart;
        } else {
            ASSERT_EQ(result.exitCode, 4) << result.err;
            EXPECT_EQ(result.err.rfind("Runtime error 4 at ", 0), 0u) << result.err;
            EXPECT_EQ(testkit::readFile(chart()), previousChart);
        }
        EXPECT_EQ(after, before) << "files left behind or changed";
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
        dir.write("TOLVEN/CAP/TOLCAP.3", earlierCapture);
    }
    EXPECT_GT(outcomes[4], 0);
    EXPECT_GT(outcomes[0], 0);
}

}  // namespace
