// The test kit's own launcher: what a child that cannot start says, a program
// in a directory only its owner reaches run as the unprivileged user, input
// larger than a pipe and input never read, and a child that never unwinds
// into the parent's test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/launcher.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

TEST(Launcher, AChildThatCannotStartSaysWhyAndWhere) {
    testkit::TempDir dir;
    const fs::path shut = dir.path() / "shut";
    fs::create_directory(shut);
    fs::permissions(shut, fs::perms::none);
    struct Row {
        const char* name;
        std::string program;
        std::string workingDirectory;
        bool unprivileged;
        int exitCode;
        std::string said;
    };
    const std::vector<Row> rows{
        {"no such program", (dir.path() / "no-such-program").string(), "", false, 127,
         "launcher: cannot exec " + (dir.path() / "no-such-program").string() +
             ": No such file or directory (errno 2)"},
        {"a directory as the program", dir.str(), "", false, 127, "Permission denied (errno 13)"},
        {"a working directory the user may not enter", "/bin/true", shut.string(), true, 126,
         "launcher: cannot enter " + shut.string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::Launch l;
        l.program = row.program;
        l.workingDirectory = row.workingDirectory;
        l.unprivileged = row.unprivileged;
        const testkit::Outcome o = testkit::runToEnd(l);
        EXPECT_EQ(o.exitCode, row.exitCode) << testkit::describe(o);
        EXPECT_NE(o.err.find(row.said), std::string::npos) << o.err;
    }
}

// A program under a directory of mode 0700 (a clone in root's home) still
// runs as the unprivileged user: the launcher runs a copy it may reach.
TEST(Launcher, UnprivilegedRunOfAProgramOnlyItsOwnerReaches) {
    testkit::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all);
    const fs::path script = dir.write("home/clone/who", "#!/bin/sh\nid -u\n");
    fs::permissions(dir.path() / "home", fs::perms::owner_all);
    fs::permissions(script, fs::perms::owner_all);
    testkit::Launch l;
    l.program = script.string();
    l.unprivileged = true;
    const testkit::Outcome o = testkit::runToEnd(l);
    ASSERT_EQ(o.exitCode, 0) << testkit::describe(o);
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(o.out, std::to_string(::geteuid() == 0 ? nobody->pw_uid : ::geteuid()) + "\n");
}

// Input much larger than a pipe holds reaches a program that writes as it
// reads, without the two waiting on each other.
TEST(Launcher, InputLargerThanAPipeWhileTheOutputIsRead) {
    std::string input;
    for (int i = 0; input.size() < (1u << 20); ++i) input += std::to_string(i) + "\n";
    testkit::RunOptions options;
    options.input = input;
    options.timeoutSeconds = 20;
    const testkit::RunResult r = testkit::run("/bin/cat", {}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.size(), input.size());
    EXPECT_TRUE(r.out == input);
}

// A program that ends without reading its input breaks the pipe the input
// goes through: the launcher takes that as the input's end and reports the
// run, rather than the test process dying of SIGPIPE.
TEST(Launcher, InputAProgramNeverReads) {
    testkit::Launch l;
    l.program = "/bin/true";
    l.input = std::string(1u << 20, 'q');
    const testkit::Outcome o = testkit::runToEnd(l);
    EXPECT_EQ(o.exitCode, 0) << testkit::describe(o);
}

// Whatever the part run as the unprivileged user throws ends that child: it
// fails the test, and the parent's temporary tree is still there.
TEST(Launcher, AnExceptionInTheUnprivilegedChildLeavesTheParentsTree) {
    testkit::TempDir dir;
    const fs::path kept = dir.write("kept", "x");
    EXPECT_NONFATAL_FAILURE(testkit::asUnprivilegedUser(dir.path(), [] { throw std::runtime_error("thrown"); }),
                            "the unprivileged part failed");
    EXPECT_TRUE(fs::exists(kept));

    testkit::Launch l;
    l.program = "/bin/true";
    l.inChild = [] { throw std::runtime_error("thrown"); };
    const testkit::Outcome o = testkit::runToEnd(l);
    EXPECT_EQ(o.exitCode, 124) << testkit::describe(o);
    EXPECT_TRUE(fs::exists(kept));
}

}  // namespace
