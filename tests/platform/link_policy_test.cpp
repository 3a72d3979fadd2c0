// Which symbolic links the file services follow: a link is followed when it
// belongs to the running user, root, or the owner of the file it leads to,
// every link of a chain checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_seam.h"
#include "platform/link_policy.h"
#include "platform/runtime.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The kernel's own links report a size of 64 whatever they name: a chain
// through /proc/self/fd/N to a file with a long path ends at that whole path.
TEST(LinkPolicy, KernelLinksToLongPathsAreReadWhole) {
    testkit::TempDir dir;
    const fs::path file = dir.write(std::string(120, 'd') + "/" + std::string(100, 'e') + "/redirected.pcb", "bytes");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::string& link : {"/proc/self/fd/" + std::to_string(fd), std::string("/dev/fd/") + std::to_string(fd)}) {
        SCOPED_TRACE(link);
        std::vector<uid_t> owners;
        std::string finalName;
        EXPECT_FALSE(platform::seam::walkChain(link, owners, finalName));
        EXPECT_EQ(finalName, file.string());
        EXPECT_FALSE(platform::seam::checkLinks(link));
    }
    ::close(fd);
}

// Links of the running user, whoever runs the suite.
TEST(LinkPolicy, OwnLinksAndTheKernelsOwnAreFollowed) {
    testkit::TempDir dir;
    const fs::path file = dir.write("file", "bytes");
    fs::create_symlink(file, dir.path() / "link");
    fs::create_symlink(dir.path() / "link", dir.path() / "link-to-link");
    fs::create_symlink("file", dir.path() / "relative");
    fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
    for (const char* name : {"file", "link", "link-to-link", "relative", "dangling", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::seam::checkLinks((dir.path() / name).string()));
    }
    // The kernel's descriptor links (/dev/stdin leads to one) name no file
    // by their text; what the open finds is checked instead.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    platform::seam::LinkedFile leadsTo;
    EXPECT_FALSE(platform::seam::checkLinks("/proc/self/fd/" + std::to_string(ends[0]), leadsTo));
    EXPECT_TRUE(leadsTo.exists);
    ::close(ends[0]);
    ::close(ends[1]);

    // A chain longer than the kernel follows.
    fs::path previous = file;
    for (int i = 0; i < 41; ++i) {
        const fs::path next = dir.path() / ("chain" + std::to_string(i));
        fs::create_symlink(previous, next);
        previous = next;
    }
    platform::FileError e = platform::seam::checkLinks(previous.string());
    EXPECT_EQ(e.number, platform::errPathNotFound);
    EXPECT_EQ(e.hostError, ELOOP);
}

// Links given to another account (lchown), so root only.
TEST(LinkPolicy, AnotherAccountsLinkLeadsOnlyToThatAccountsFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another account needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t account = nobody->pw_uid;
    testkit::TempDir dir;
    const fs::path rootFile = dir.write("root-file", "root");
    const fs::path accountFile = dir.write("account-file", "account");
    ASSERT_EQ(::chown(accountFile.c_str(), account, nobody->pw_gid), 0);
    auto link = [&](const std::string& name, const fs::path& to, uid_t owner) {
        const fs::path at = dir.path() / name;
        fs::create_symlink(to, at);
        EXPECT_EQ(::lchown(at.c_str(), owner, 0), 0);
        return at;
    };
    struct Row {
        const char* name;
        fs::path path;
        bool followed;
    };
    const std::vector<Row> rows{
        {"the account's link to a root file", link("a1", rootFile, account), false},
        {"the account's link to its own file", link("a2", accountFile, account), true},
        {"root's link to the account's file", link("r1", accountFile, 0), true},
        {"root's link to the account's link to a root file", link("r2", dir.path() / "a1", 0), false},
        {"the account's link to its link to its own file", link("a3", dir.path() / "a2", account), true},
        {"the account's link to root's link to the account's file", link("a4", dir.path() / "r1", account), true},
        {"the account's dangling link", link("a5", dir.path() / "none", account), false},
        {"root's dangling link", link("r3", dir.path() / "none", 0), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::FileError e = platform::seam::checkLinks(row.path.string());
        EXPECT_EQ(!e, row.followed);
        if (!row.followed) {
            EXPECT_EQ(e.number, platform::errAccessDenied);
            EXPECT_EQ(e.hostError, EACCES);
            // The open that would follow it is refused, the file unopened.
            platform::seam::Opened opened;
            platform::Host host;
            EXPECT_EQ(platform::seam::openExisting(host, row.path.string(), O_RDONLY, opened).number,
                      platform::errAccessDenied);
            EXPECT_EQ(opened.fd, -1);
        }
    }
}

}  // namespace
