// The tests' tmux server leaves nothing behind: its socket goes with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tmux_server.h"

namespace fs = std::filesystem;

namespace {

TEST(TmuxServer, ItsSocketGoesWithIt) {
    if (!testkit::TmuxServer().available()) GTEST_SKIP() << "tmux is not installed";
    std::string socket;
    {
        testkit::TmuxServer server;
        socket = server.socketPath();
        ASSERT_EQ(server.run({"new-session", "-d", "-s", "t", "-x", "40", "-y", "5", "sleep 30"}).exitCode, 0);
        EXPECT_TRUE(fs::exists(fs::symlink_status(socket))) << "the server made no socket at " << socket;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << socket << " stayed";
}

}  // namespace
