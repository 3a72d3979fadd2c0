// The tests' tmux server leaves nothing behind: its socket goes with it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/tmux_server.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> sockets() {
    const char* dir = std::getenv("TMUX_TMPDIR");
    const fs::path socketDir =
        fs::path(dir != nullptr && *dir != '\0' ? dir : "/tmp") / ("tmux-" + std::to_string(::getuid()));
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(socketDir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().rfind("tallyrow-test-" + std::to_string(::getpid()) + "-", 0) == 0)
            names.insert(it->path().filename().string());
    return names;
}

TEST(TmuxServer, ItsSocketGoesWithIt) {
    if (!testkit::TmuxServer().available()) GTEST_SKIP() << "tmux is not installed";
    const std::set<std::string> before = sockets();
    {
        testkit::TmuxServer server;
        ASSERT_EQ(server.run({"new-session", "-d", "-s", "t", "-x", "40", "-y", "5", "sleep 30"}).exitCode, 0);
        EXPECT_GT(sockets().size(), before.size()) << "the server made no socket where it was looked for";
    }
    EXPECT_EQ(sockets(), before);
}

}  // namespace
