// The five programs' command lines alike: -h and --help, -V and --version
// answer on standard output with status 0, and a word too many is an error
// on standard error, never ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

struct Program {
    const char* name;
    std::string binary;
    std::vector<std::string> tooMany;  // a command line with a word too many
    int usageStatus;
};

std::vector<Program> programs() {
    return {
        {"tallyrow", testkit::tallyrowBinary(), {"1", "chart.pcb", "3"}, 1},
        {"tallyrow-view", TALLYROW_VIEW_BINARY, {"a.pcb", "b.pcb"}, 2},
        {"tallyrow-inspect", TALLYROW_INSPECT_FOR_PACKAGE, {"C:\\TOLVEN", "1", "chart.pcb", "4"}, 2},
        {"tallyrow-top", TALLYROW_TOP_FOR_PACKAGE, {"1", "out.pcb", "3"}, 64},
        {"tallyrow-sample-bbs", TALLYROW_SAMPLE_BINARY, {"bbs.txt", "TOLVEN", "3"}, 2},
    };
}

TEST(CommandLines, HelpAndVersionShortAndLong) {
    for (const Program& p : programs()) {
        for (const char* option : {"-h", "--help", "-V", "--version"}) {
            SCOPED_TRACE(std::string(p.name) + " " + option);
            const testkit::RunResult r = testkit::run(p.binary, {option});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const bool help = option[1] == 'h' || option[2] == 'h';
            const std::string start = help ? "Usage: " + std::string(p.name) + " " : std::string(p.name) + " (Tallyrow) ";
            EXPECT_EQ(r.out.rfind(start, 0), 0u) << r.out;
            // The help lists both spellings.
            if (help) {
                for (const char* both : {"-h, --help ", "-V, --version "}) {
                    EXPECT_NE(r.out.find(both), std::string::npos) << both;
                }
            }
        }
    }
}

TEST(CommandLines, AWordTooManyIsAnError) {
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        testkit::TempDir dir;
        testkit::RunOptions options;
        options.workingDirectory = dir.str();
        options.clearEnvironment = true;
        options.env = {{"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_DRIVE_C", dir.str()}};
        const testkit::RunResult r = testkit::run(p.binary, p.tooMany, options);
        EXPECT_EQ(r.exitCode, p.usageStatus) << r.out << r.err;
        EXPECT_NE(r.err, "");
        // Nothing was written or read as if the extra word were not there.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << p.name;
    }
    // tallyrow names the word and what it takes.
    const testkit::RunResult r = testkit::run(testkit::tallyrowBinary(), {"1", "2", "3"});
    EXPECT_EQ(r.err, "tallyrow: too many arguments: 3 after NODE and CHARTFILE (usage: tallyrow NODE [CHARTFILE]) "
                     "(exit 1)\n");
    EXPECT_EQ(r.out, "");
}

}  // namespace
