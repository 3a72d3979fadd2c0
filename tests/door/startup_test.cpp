// The start-up checks, run through the real program: each failure shows its
// error screen on standard output, ends with exit code 1 and leaves no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_host.h"
#include "door/kit.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "machine/machine.h"
#include "process/heap.h"
#include "process/runtime.h"
#include "serial/port.h"
#include "serial/uart.h"
#include "support/bbs_config_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const unset = "\x01unset";

// The error screen as the plain console stream shows it: UTF-8, LF line ends.
std::string errorScreen(const std::string& message) {
    std::string line;
    for (int i = 0; i < 76; ++i) line += "\u2500";
    return "tOLvEN UART doorkit Version 1.1 built for Tallyrow charts\n" + line + "\n\u25A0" + message + "\n";
}

const std::string messageA = " Set enviromentstring (e.g. SET TOLVEN=C:\\TOLVEN)";
const std::string messageB = " Nodenumber expected on Commandline [1-225]";
std::string messageC(const std::string& path) { return " " + path + " does not exist!"; }

// The one line on standard error that ends a failed start-up; `node` is the
// number when the first argument is one, else "".
std::string failureLine(const std::string& node, const std::string& what) {
    return "tallyrow: " + (node.empty() ? std::string() : "node " + node + ": ") + what + " (exit 1)\n";
}
const std::string failureA =
    "TOLVEN is not set: it names the BBS home directory, such as C:\\TOLVEN or a host path";
std::string failureB(const std::vector<std::string>& args) {
    std::string what = "no node number 1 to 225 on the command line";
    if (!args.empty()) what += ", got \"" + args[0] + "\"";
    return failureLine("", what);
}

std::set<std::string> listing(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        names.insert(fs::relative(entry.path(), root).string());
    }
    return names;
}

// A BBS home directory TOLVEN under drive C:, which is also the working
// directory of the run.
class StartupRun : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir.path() / "TOLVEN"); }

    testkit::RunResult run(const std::string& tolven, const std::vector<std::string>& args) {
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = dir.str();
        options.env["TALLYROW_DRIVE_C"] = dir.str();
        options.env["TOLVEN"] = tolven;
        return testkit::run(testkit::tallyrowBinary(), args, options);
    }

    void expectFailure(const std::string& tolven, const std::vector<std::string>& args,
                       const std::string& message, const std::string& err = "") {
        std::set<std::string> before = listing(dir.path());
        testkit::RunResult r = run(tolven, args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, errorScreen(message));
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(listing(dir.path()), before) << "the failed start-up left files behind";
    }

    void writeConfig(const std::string& name) {
        testkit::BbsConfigBuilder().writeTo(dir.path() / "TOLVEN" / name);
    }

    testkit::TempDir dir;
};

std::string describe(const std::string& tolven, const std::vector<std::string>& args) {
    std::string s = "TOLVEN=" + (tolven == unset ? std::string("(unset)") : "\"" + tolven + "\"") + " args:";
    for (const auto& a : args) s += " \"" + a + "\"";
    return s;
}

TEST_F(StartupRun, MissingHomeDirectoryComesFirst) {
    struct Row { std::string tolven; std::vector<std::string> args; std::string node; };
    const Row rows[] = {
        {unset, {}, ""},
        {unset, {"3"}, "3"},
        {unset, {"abc"}, ""},
        {"", {"3"}, "3"},
    };
    writeConfig("CONFIG.3");
    for (const Row& r : rows) {
        SCOPED_TRACE(describe(r.tolven, r.args));
        expectFailure(r.tolven, r.args, messageA, failureLine(r.node, failureA));
    }
}

TEST_F(StartupRun, NodeNumberOutsideOneTo225) {
    const std::vector<std::vector<std::string>> rows = {
        {}, {""}, {"0"}, {"226"}, {"abc"}, {"1x"}, {"-255"}, {"257"}, {"65536"}, {"3 "}, {"2E8"},
    };
    for (const auto& args : rows) {
        SCOPED_TRACE(describe("C:\\TOLVEN", args));
        expectFailure("C:\\TOLVEN", args, messageB, failureB(args));
    }
}

TEST_F(StartupRun, ConfigurationFileNotFound) {
    // Standard error names the host path looked for, the drive's variable
    // and why the file is not there.
    struct Row {
        std::string tolven;
        std::vector<std::string> args;
        std::string shown;
        std::string node;
        std::string hostSide;  // after "does not exist: "
        std::string err = "";  // lines before the failure line
    };
    const std::string hintD =
        "tallyrow: drive D: is not mapped; set TALLYROW_DRIVE_D to the host directory that holds D:\\\n";
    const std::string home = dir.str() + "/TOLVEN/";
    const std::string drive = " (drive C: is TALLYROW_DRIVE_C=" + dir.str() + "): ";
    const std::string absent = "No such file or directory";
    const std::string unmappedD = "drive D: is not mapped, TALLYROW_DRIVE_D is not set";
    const Row rows[] = {
        // 1 and 225 pass the number check and reach the file check.
        {"C:\\TOLVEN", {"1"}, "C:\\TOLVEN\\CONFIG.1", "1", home + "CONFIG.1" + drive + absent},
        {"C:\\TOLVEN", {"225", "quick"}, "C:\\TOLVEN\\CONFIG.225", "225", home + "CONFIG.225" + drive + absent},
        // One trailing backslash is left out of the message.
        {"C:\\TOLVEN\\", {"4"}, "C:\\TOLVEN\\CONFIG.4", "4", home + "CONFIG.4" + drive + absent},
        {"C:\\TOLVEN\\\\", {"4"}, "C:\\TOLVEN\\\\CONFIG.4", "4", home + "CONFIG.4" + drive + absent},
        // The argument is used as typed: CONFIG.03 is looked for, not CONFIG.3.
        {"C:\\TOLVEN", {"03"}, "C:\\TOLVEN\\CONFIG.03", "3", home + "CONFIG.03" + drive + absent},
        {"C:\\TOLVEN", {" 3"}, "C:\\TOLVEN\\CONFIG. 3", "3", home + "CONFIG. 3" + drive + absent},
        {"C:\\TOLVEN", {"$3"}, "C:\\TOLVEN\\CONFIG.$3", "3", home + "CONFIG.$3" + drive + absent},
        // A directory of that name is not a configuration file.
        {"C:\\TOLVEN", {"7"}, "C:\\TOLVEN\\CONFIG.7", "7", home + "CONFIG.7" + drive + "a folder, not a file"},
        // The drive's folder lacks the home directory: the first folder
        // missing is named.
        {"C:\\BBS\\TOLVEN", {"1"}, "C:\\BBS\\TOLVEN\\CONFIG.1", "1",
         dir.str() + "/BBS/TOLVEN/CONFIG.1" + drive + "no folder " + dir.str() + "/BBS"},
        // A home directory on a drive without a mapping: the same screen, and
        // one line on standard error that names the variable to set.
        {"D:\\TOLVEN", {"3"}, "D:\\TOLVEN\\CONFIG.3", "3", unmappedD, hintD},
        {"d:\\TOLVEN", {"3"}, "d:\\TOLVEN\\CONFIG.3", "3", unmappedD, hintD},
    };
    writeConfig("CONFIG.3");
    fs::create_directories(dir.path() / "TOLVEN" / "CONFIG.7");
    for (const Row& r : rows) {
        SCOPED_TRACE(describe(r.tolven, r.args));
        // The failure line names the file as the screen does, with one
        // trailing backslash of the home directory left out.
        std::string shownHome = r.tolven.ends_with('\\') ? r.tolven.substr(0, r.tolven.size() - 1) : r.tolven;
        expectFailure(r.tolven, r.args, messageC(r.shown),
                      r.err + failureLine(r.node, "configuration " + shownHome + "\\CONFIG." + r.args[0] +
                                                      " does not exist: " + r.hostSide));
    }
}

TEST_F(StartupRun, ChecksPassWhenTheConfigurationFileIsFound) {
    struct Row { std::string tolven; std::vector<std::string> args; };
    const Row rows[] = {
        {"C:\\TOLVEN", {"3"}},
        {"C:\\TOLVEN\\", {"3"}},  // searched as C:\TOLVEN\\CONFIG.3
        {"C:\\TOLVEN", {"03"}},   // CONFIG.03 exists
        {"C:\\TOLVEN", {"3", "QUICK"}},
        {(dir.path() / "TOLVEN").string(), {"3"}},  // a host-absolute home
    };
    // Every directory of the configuration inside the test's own tree, and a
    // user base of one record: a run that passes the checks completes.
    for (const char* name : {"CONFIG.3", "CONFIG.03"}) {
        testkit::BbsConfigBuilder()
            .dataPath("C:\\TOLVEN\\DATA")
            .stringTablePath("C:\\TOLVEN")
            .capturePath("C:\\TOLVEN")
            .writeTo(dir.path() / "TOLVEN" / name);
    }
    dir.write("TOLVEN/DATA/USERS.DAT", std::string(1000, '\0'));
    for (const Row& r : rows) {
        SCOPED_TRACE(describe(r.tolven, r.args));
        fs::remove(dir.path() / "TOLVEN/DATA/talrow.pcb");
        fs::remove(dir.path() / "QUICK");
        testkit::RunResult result = run(r.tolven, r.args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.find("doorkit Version"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Tallyrow v1.0 By "), std::string::npos) << result.out;
        const bool quick = r.args.size() == 2;
        EXPECT_TRUE(fs::exists(quick ? dir.path() / "QUICK" : dir.path() / "TOLVEN/DATA/talrow.pcb"));
    }
}

// The state the checks leave for the rest of the run, in-process.
class StartupState : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "TOLVEN");
        testkit::BbsConfigBuilder().writeTo(dir.path() / "TOLVEN" / "CONFIG.3");
        testkit::BbsConfigBuilder().writeTo(dir.path() / "TOLVEN" / "CONFIG.03");
        process::setStopHandler([](int code) { throw process::ProgramStop{code}; });
        pc.screen.startupForTest(25);
        kit.reset();
    }
    void TearDown() override {
        reset();
        process::setStopHandler(nullptr);
    }

    void start(std::vector<std::string> args) {
        kit = door::doorStartup(door::Invocation{(dir.path() / "TOLVEN").string(), std::move(args)}, pc, host);
    }
    // Shut down and dropped before the next start.
    void reset() {
        if (kit) door::doorShutdown(*kit);
        kit.reset();
    }

    testkit::TempDir dir;
    machine::Machine pc;  // the case's own, outliving the kit and its port
    testkit::TestHost host;  // the case's own, no drive mapped
    std::unique_ptr<door::DoorKit> kit;
};

TEST_F(StartupState, NodeNumberAndQuickStart) {
    struct Row { std::vector<std::string> args; int node; bool quick; };
    const Row rows[] = {
        {{"3"}, 3, false},
        {{"03"}, 3, false},
        {{"3", "quick"}, 3, true},
        {{"3", "Quick"}, 3, true},
        {{"3", "QUICK"}, 3, true},
        {{"3", "QUICKER"}, 3, false},
        {{"3", "QUIC"}, 3, false},
        {{"3", ""}, 3, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(describe("", r.args));
        reset();
        start(r.args);
        EXPECT_EQ(kit->nodeNumber, r.node);
        EXPECT_EQ(kit->quickStart, r.quick);
    }
}

TEST(FileFound, FindsRegularFilesOnly) {
    testkit::TempDir dir;
    dir.write("CONFIG.1", "x");
    fs::create_directories(dir.path() / "CONFIG.2");
    const std::string base = dir.str();
    const testkit::TestHost host;
    EXPECT_TRUE(door::fileFound(host, base + "\\CONFIG.1"));
    EXPECT_TRUE(door::fileFound(host, base + "\\config.1"));
    EXPECT_TRUE(door::fileFound(host, base + "\\CONFIG.?"));
    EXPECT_FALSE(door::fileFound(host, base + "\\CONFIG.2"));
    EXPECT_FALSE(door::fileFound(host, base + "\\CONFIG.3"));
    EXPECT_FALSE(door::fileFound(host, base + "\\MISSING\\CONFIG.1"));
}

}  // namespace

// Through the whole start-up: the configuration record is read from the file
// named by the node number, and one shorter than a record stops the run.
TEST_F(StartupRun, ShortConfigurationStopsTheRunWithError100) {
    struct Row { std::vector<std::string> args; std::size_t size3; std::size_t size03; };
    const Row rows[] = {
        {{"3"}, 9999, 10000},
        {{"3"}, 0, 10000},
        {{"03"}, 1, 10000},  // CONFIG.03 passes the check, CONFIG.3 is loaded
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(describe("C:\\TOLVEN", r.args) + " CONFIG.3 of " + std::to_string(r.size3));
        testkit::BbsConfigBuilder().fileSize(r.size3).writeTo(dir.path() / "TOLVEN" / "CONFIG.3");
        testkit::BbsConfigBuilder().fileSize(r.size03).writeTo(dir.path() / "TOLVEN" / "CONFIG.03");
        std::set<std::string> before = listing(dir.path());
        testkit::RunResult result = run("C:\\TOLVEN", r.args);
        EXPECT_EQ(result.exitCode, 100);
        EXPECT_EQ(result.err.rfind("Runtime error 100 at ", 0), 0u) << result.err;
        EXPECT_EQ(result.out.find("doorkit Version"), std::string::npos) << result.out;
        EXPECT_EQ(listing(dir.path()), before);
    }
}
