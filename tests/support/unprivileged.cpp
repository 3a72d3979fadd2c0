#include "support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include <gtest/gtest.h>

namespace testkit {
namespace {

struct Identity {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

Identity unprivileged() {
    Identity id;
    if (const passwd* entry = ::getpwnam("nobody")) {
        id.uid = entry->pw_uid;
        id.gid = entry->pw_gid;
    }
    return id;
}

}  // namespace

void handOverTree(const std::filesystem::path& tree) {
    if (::geteuid() != 0) return;
    const Identity id = unprivileged();
    ::lchown(tree.c_str(), id.uid, id.gid);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
        ::lchown(entry.path().c_str(), id.uid, id.gid);
    }
}

bool dropPrivileges() {
    if (::geteuid() != 0) return true;
    const Identity id = unprivileged();
    return ::setgroups(0, nullptr) == 0 && ::setgid(id.gid) == 0 && ::setuid(id.uid) == 0 && ::geteuid() != 0;
}

void asUnprivilegedUser(const std::filesystem::path& tree, const std::function<void()>& body) {
    handOverTree(tree);
    std::fflush(stdout);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        if (!dropPrivileges()) {
            std::fputs("cannot drop to the unprivileged user\n", stdout);
            std::fflush(stdout);
            ::_exit(3);
        }
        // Nothing may unwind out of the child: the parent's objects (the
        // temporary tree among them) are the parent's to clean up, so an
        // exception ends the child here, and every end is an _exit.
        bool thrown = false;
        try {
            body();
        } catch (const std::exception& e) {
            std::printf("the unprivileged part threw: %s\n", e.what());
            thrown = true;
        } catch (...) {
            std::fputs("the unprivileged part threw\n", stdout);
            thrown = true;
        }
        std::fflush(stdout);
        ::_exit(thrown || ::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (see its messages above)";
}

}  // namespace testkit
