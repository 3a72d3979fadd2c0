// A real stack overflow while a replacement is pending: the fault's handler
// runs on its own stack, removes the temporary file and lets the fault end
// the process. Without that stack the kernel could not start the handler at
// all, and the temporary file would stay.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "support/test_host.h"
#include "files/replace_at_close.h"
#include "process/runtime.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

volatile int depthLimit = INT_MAX;  // never reached: keeps the recursion from looking endless

// Each level keeps a page of its own on the stack.
[[gnu::noinline]] int deeper(int depth) {
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (depth == depthLimit) return page[0];
    return deeper(depth + 1) + page[0];
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
    return found;
}

TEST(StackOverflow, TheHandlerRunsOnItsOwnStackAndRemovesThePendingFile) {
    testkit::TempDir dir;
    const fs::path chart = dir.write("talrow.pcb", "PREVIOUS\r\n");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        rlimit stack{1 << 20, 1 << 20};  // overflows soon, whatever the host's limit
        ::setrlimit(RLIMIT_STACK, &stack);
        testkit::TestHost host;
        host.allowUnnamedTempFiles(false);  // a named file, which only the handler removes
        process::installSignalHandlers();
        files::ReplacingFile file;
        if (file.open(host, chart.string()) || file.write("NEW", 3)) ::_exit(90);
        if (names(dir.path()).size() != 2) ::_exit(91);  // the temporary file stands beside the chart
        deeper(0);
        ::_exit(92);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(names(dir.path()), std::set<std::string>{"talrow.pcb"}) << "the temporary file stayed";
    EXPECT_EQ(testkit::readFile(chart), "PREVIOUS\r\n");
}

}  // namespace
