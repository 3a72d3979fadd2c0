// tallyrow-top, tallyrow-inspect and tallyrow-view refused memory (an
// address-space limit, `ulimit -v`, from too small to start to enough for
// the whole run): each completes or stops with one line and a documented
// status (203; the viewer's renderer, a C library, fails its picture with
// 1, its PNG library's own warnings held back), never std::terminate's
// abort; tallyrow-top's history is left whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/sanitizer.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

using testkit::addressSanitizer;

TEST(TopOutOfMemory, EveryProgramCompletesOrStopsWith203) {
    if (addressSanitizer) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    toptest::TopBbs bbs;
    std::vector<toptest::User> users;
    for (int i = 0; i < 30000; ++i) users.push_back({"USER " + std::to_string(i), i * 13 % 9999, i % 70, i % 300, i % 40, 1.0 * i});
    bbs.setUsers(users);
    ASSERT_EQ(bbs.top({"--history", bbs.history(), "--record", "--top", "99", "1", "top.pcb"}).exitCode, 0);
    struct Program {
        const char* name;
        std::vector<std::string> command;
        int fromKilobytes, toKilobytes, step;
        int failure;  // the status of a run refused memory
    };
    const std::vector<Program> programs = {
        {"tallyrow-top", {TALLYROW_TOP_BINARY, "--history", bbs.history(), "--record", "--by", "calls", "--top", "99", "1", "-"},
         4000, 40000, 300, 203},
        {"tallyrow-inspect --rank", {TALLYROW_INSPECT_FOR_TOP, "--rank", (bbs.dir.path() / "TOLVEN").string()}, 4000,
         40000, 300, 203},
        {"tallyrow-view", {TALLYROW_VIEW_FOR_TOP, "top.pcb", "--png", "top.png", "--html", "top.html"}, 4000, 80000, 250,
         1},
    };
    for (const Program& program : programs) {
        std::map<std::string, int> outcomes;
        for (int kilobytes = program.fromKilobytes; kilobytes <= program.toKilobytes; kilobytes += program.step) {
            SCOPED_TRACE(std::string(program.name) + " under ulimit -v " + std::to_string(kilobytes));
            const std::int64_t snapshots = toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot");
            testkit::RunOptions options;
            options.clearEnvironment = true;
            options.workingDirectory = bbs.dir.str();
            options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
            std::vector<std::string> args = {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\""};
            args.insert(args.end(), program.command.begin(), program.command.end());
            const testkit::RunResult r = testkit::run("/bin/sh", args, options);
            const bool notStarted = (r.exitCode == 127 || r.exitCode == 126 || r.exitCode == 2) &&
                                    (r.err.find("shared libraries") != std::string::npos ||
                                     r.err.find("cannot allocate TLS") != std::string::npos ||
                                     r.err.find("Cannot allocate memory") != std::string::npos);
            if (notStarted) {
                ++outcomes["not started"];
                continue;
            }
            EXPECT_EQ(r.signal, 0) << r.err;
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 203 || r.exitCode == program.failure)
                << r.exitCode << ": " << r.err;
            ++outcomes[r.exitCode == 0 ? "whole" : "refused"];
            if (r.exitCode == 203) {
                EXPECT_TRUE(r.err.find("Runtime error 203") != std::string::npos ||
                            r.err.find("out of memory") != std::string::npos)
                    << r.err;
            }
            if (r.exitCode != 0) {
                // tallyrow-top's failure line stands below a run-time error's
                // own line once its report has started (memory can run out
                // before, while the command line is read).
                const bool runtimeLine = program.name == std::string("tallyrow-top") && r.err.rfind("Runtime error", 0) == 0;
                const auto lines = std::count(r.err.begin(), r.err.end(), '\n');
                if (runtimeLine) {
                    EXPECT_TRUE(lines == 1 || (lines == 2 && r.err.find("\ntallyrow-top: ") != std::string::npos))
                        << r.err;
                } else {
                    EXPECT_EQ(lines, 1) << r.err;
                }
            }
            if (program.name == std::string("tallyrow-top")) {
                const std::int64_t after = toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot");
                EXPECT_EQ(after, snapshots + (r.exitCode == 0 ? 1 : 0));
                EXPECT_FALSE(fs::exists(bbs.history() + "-journal"));
            }
        }
        SCOPED_TRACE(program.name);
        // The sweep reaches both sides: a run stopped for memory and a whole one.
        EXPECT_GT(outcomes["refused"], 0) << outcomes["whole"] << " whole, " << outcomes["not started"] << " not started";
        EXPECT_GT(outcomes["whole"], 0);
    }
}

}  // namespace
