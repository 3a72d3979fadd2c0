// Whole runs of tallyrow on a small BBS tree: the stop paths of the door
// set-up, and what the plain stream shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Node 1 of a BBS in a temporary directory: home with CONFIG.1, data/ with
// the caller's TOLDOOR.1, strings/ and capture/ directories.
struct BbsTree {
    testkit::TempDir dir;
    // Filled in by the constructor but not written. A test first adds what it needs, such as
    // captureOn or a shortened size, and then writes TOLDOOR.1 itself.
    testkit::DoorInfoBuilder caller;

    BbsTree() {
        // The password here and the system password in config() are markers that the last test
        // searches for in the output.
        caller.userName("SYSOP").userLocation("Springfield").statusBarOn().secondsLeft(1800).userPassword("hunter2");
        fs::create_directories(data());
        fs::create_directories(dir.path() / "strings");
        fs::create_directories(dir.path() / "capture");
        config().writeTo(dir.path() / "CONFIG.1");
    }
    fs::path data() const { return dir.path() / "data"; }
    // Returned by value, so a caller could change a setting without affecting the tree. The paths
    // are absolute and do not depend on the program's working directory.
    testkit::BbsConfigBuilder config() const {
        testkit::BbsConfigBuilder b;
        b.dataPath(data().string())
            .stringTablePath((dir.path() / "strings").string())
            .capturePath((dir.path() / "capture").string())
            .use25Lines(1)
            .systemPassword1("sesame");
        return b;
    }
    testkit::RunResult run(const std::vector<std::string>& args = {"1"},
                           std::map<std::string, std::string> env = {}) {
        testkit::RunOptions options;
        options.workingDirectory = dir.str();
        options.env = std::move(env);
        // Set after the caller's variables are moved in, so the run always uses this tree, even if
        // a test passed its own TOLVEN.
        options.env["TOLVEN"] = dir.str();
        return testkit::run(testkit::tallyrowBinary(), args, options);
    }
};

TEST(DoorRun, ShortDoorRecordsAndStringTablesStopTheRun) {
    struct Case {
        const char* name;
        std::size_t toldoorBytes;
        int stringRecords;  // -1: no string table file
        std::vector<std::string> args;
        int exitCode;
    };
    // The limits are tested from both sides: 1452 bytes of door information stop the run and 1453
    // do not; 149 string records stop it and 150 do not. The quick case has the same short table
    // as the third one, yet completes because the table is not read.
    const Case cases[] = {
        {"empty door information file", 0, -1, {"1"}, 100},
        {"door information one byte short", 1452, -1, {"1"}, 100},
        {"string table of 149 records", 1453, 149, {"1"}, 100},
        {"empty string table", 1453, 0, {"1"}, 100},
        {"149 records but QUICK", 1453, 149, {"1", "quick"}, 0},
        {"string table of 150 records", 1453, 150, {"1"}, 0},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so no chart or string table is left over from the one before.
        BbsTree bbs;
        // One user, so a run that gets past the door set-up completes its chart.
        bbs.dir.write("data/USERS.DAT", std::string(1000, '\0'));
        bbs.caller.write(bbs.data() / "TOLDOOR.1", c.toldoorBytes);
        // A count of 0 still writes a file, an empty one, which is a different case from having no
        // table at all.
        if (c.stringRecords >= 0) {
            bbs.dir.write("strings/STRS0.1", std::string(static_cast<std::size_t>(c.stringRecords) * 256, 'S'));
        }
        testkit::RunResult r = bbs.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.err.find("Runtime error"), std::string::npos) << c.name << "\n" << r.err;
            // A second argument names the chart file as well.
            const fs::path chart = c.args.size() == 2 ? bbs.dir.path() / c.args[1] : bbs.data() / "talrow.pcb";
            // For the arguments "1 quick" the chart is a file called quick in the working
            // directory, which is the tree's root; otherwise it is talrow.pcb in the data
            // directory.
            EXPECT_TRUE(fs::exists(chart)) << c.name;
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" test. The space after the number keeps 100 from matching a longer code.
        EXPECT_EQ(r.err.rfind("Runtime error " + std::to_string(c.exitCode) + " ", 0), 0u) << c.name << "\n"
                                                                                           << r.err;
    }
}

TEST(DoorRun, HeapTooSmallForTheDoorBlocksStopsWith203) {
    BbsTree bbs;
    bbs.caller.write(bbs.data() / "TOLDOOR.1");
    // The four string blocks alone take 51200 bytes, so a heap of 40000 cannot hold them, whatever
    // else is allocated.
    testkit::RunResult r = bbs.run({"1"}, {{"TALLYROW_HEAP", "40000"}});
    EXPECT_EQ(r.exitCode, 203) << r.err;
    EXPECT_EQ(r.err.rfind("Runtime error 203 ", 0), 0u) << r.err;
}

TEST(DoorRun, MissingCaptureDirectoryStopsAndLeavesTheOldChart) {
    BbsTree bbs;
    bbs.caller.captureOn().write(bbs.data() / "TOLDOOR.1");
    // The directory is still empty, which fs::remove requires. Opening the capture file then fails
    // with 3, path not found.
    fs::remove(bbs.dir.path() / "capture");
    // Known content in the old chart lets the test tell an untouched file from one that was
    // truncated or rewritten.
    bbs.dir.write("data/talrow.pcb", "previous chart\r\n");
    bbs.dir.write("data/USERS.DAT", std::string(1000, '\0'));
    testkit::RunResult r = bbs.run();
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.err.rfind("Runtime error 3 ", 0), 0u) << r.err;
    EXPECT_EQ(testkit::readFile(bbs.data() / "talrow.pcb"), "previous chart\r\n");
    std::size_t entries = 0;
    // Counting the entries also catches a temporary or half-written file that a comparison of the
    // old chart would not notice.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(bbs.data())) ++entries;
    EXPECT_EQ(entries, 3u) << "TOLDOOR.1, USERS.DAT and the old chart only";
    EXPECT_EQ(r.out.find("Tallyrow v1.0"), std::string::npos) << "the chart work never started";
}

TEST(DoorRun, ThePlainStreamCarriesNoBarNoPasswordAndNoEscapes) {
    BbsTree bbs;
    // Capture is switched on as well, so the stream is checked with the capture file in use.
    bbs.caller.captureOn().write(bbs.data() / "TOLDOOR.1");
    bbs.dir.write("data/USERS.DAT", std::string(1000, '\0'));
    testkit::RunResult r = bbs.run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The run's own text is there: the banner and the chart file message.
    EXPECT_NE(r.out.find("Tallyrow v1.0 By "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No Output File Specified.\nUsing %TOLVEN% \\DATA\\TALROW.PCB ..."), std::string::npos)
        << r.out;
    // "User:" is how the status bar begins, and byte 0x1B starts a terminal escape sequence.
    // Neither may reach redirected output.
    EXPECT_EQ(r.out.find("User:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    // Both streams are searched, since a password in an error message would be a leak just as much
    // as one in the normal output.
    for (const char* secret : {"hunter2", "sesame"}) {
        EXPECT_EQ(r.out.find(secret), std::string::npos);
        EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(bbs.dir.path() / "capture/TOLCAP.1"));
}

}  // namespace
