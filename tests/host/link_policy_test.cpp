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

#include "host/real_host.h"
#include "support/test_host.h"
#include "host/host_seam.h"
#include "host/link_policy.h"
#include "process/runtime.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

// The kernel's own links report a size of 64 whatever they name: a chain
// through /proc/self/fd/N to a file with a long path ends at that whole path.
// Paths of about 260, 560 and 1,400 bytes: read after one, two and three
// enlargements of the buffer.
TEST(LinkPolicy, KernelLinksToLongPathsAreReadWhole) {
    testkit::TempDir dir;
    for (int folders : {1, 2, 6}) {
        std::string relative;
        for (int k = 0; k < folders; ++k) relative += std::string(220, static_cast<char>('a' + k)) + "/";
        const fs::path file = dir.write(relative + "redirected.pcb", "bytes");
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (const std::string& link :
             {"/proc/self/fd/" + std::to_string(fd), std::string("/dev/fd/") + std::to_string(fd)}) {
            SCOPED_TRACE(link + " to a path of " + std::to_string(file.string().size()) + " bytes");
            std::vector<uid_t> owners;
            std::string finalName;
            EXPECT_FALSE(host::seam::walkChain(host::processHost(), link, owners, finalName));
            EXPECT_EQ(finalName, file.string());
            EXPECT_FALSE(host::seam::checkLinks(host::processHost(), link));
        }
        ::close(fd);
    }
}

// Where a chain ends, also at a name that does not exist yet (what a create
// through a dangling link makes): a relative link's text is taken from the
// link's own folder.
TEST(LinkPolicy, AChainEndsBesideItsLastLink) {
    testkit::TempDir dir;
    const fs::path data = dir.path() / "DATA";
    fs::create_directories(data / "sub");
    fs::create_symlink("fresh.html", data / "dangling.html");
    fs::create_symlink("sub/next", data / "down");
    fs::create_symlink("../up.html", data / "sub" / "next");
    fs::create_symlink(data / "sub" / "fresh.pcb", data / "absolute");
    struct Row {
        const char* link;
        fs::path end;
    } rows[] = {
        {"dangling.html", data / "fresh.html"},
        {"down", data / "sub" / ".." / "up.html"},
        {"absolute", data / "sub" / "fresh.pcb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        std::vector<uid_t> owners;
        std::string finalName;
        EXPECT_FALSE(host::seam::walkChain(host::processHost(), (data / row.link).string(), owners, finalName));
        EXPECT_EQ(finalName, row.end.string());
    }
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
        EXPECT_FALSE(host::seam::checkLinks(host::processHost(), (dir.path() / name).string()));
    }
    // The kernel's descriptor links (/dev/stdin leads to one) name no file
    // by their text; what the open finds is checked instead.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    host::seam::LinkedFile leadsTo;
    EXPECT_FALSE(host::seam::checkLinks(host::processHost(), "/proc/self/fd/" + std::to_string(ends[0]), leadsTo));
    EXPECT_TRUE(leadsTo.exists);
    ::close(ends[0]);
    ::close(ends[1]);

    // Chains as long as the kernel follows, and one link longer: the kernel
    // and the check agree.
    std::vector<fs::path> chain{file};
    for (int i = 1; i <= 41; ++i) {
        chain.push_back(dir.path() / ("chain" + std::to_string(i)));
        fs::create_symlink(chain[static_cast<std::size_t>(i - 1)], chain.back());
    }
    for (int links : {39, 40, 41}) {
        SCOPED_TRACE(std::to_string(links) + " links");
        const fs::path& start = chain[static_cast<std::size_t>(links)];
        const int fd = ::open(start.c_str(), O_RDONLY | O_CLOEXEC);
        const int kernelError = fd < 0 ? errno : 0;
        if (fd >= 0) ::close(fd);
        EXPECT_EQ(kernelError, links <= 40 ? 0 : ELOOP);
        host::FileError e = host::seam::checkLinks(host::processHost(), start.string());
        EXPECT_EQ(e.hostError, kernelError);
        EXPECT_EQ(e.number, links <= 40 ? 0 : host::errPathNotFound);
    }
}

// The open checks the links, then opens: a file swapped in between (the
// failure seam holds there) is refused, not opened. As root, an account's
// link is turned from its own file to a root file; anyone: a file renamed
// over the name.
TEST(LinkPolicy, AFileSwappedInBetweenTheCheckAndTheOpenIsRefused) {
    testkit::TempDir dir;
    const fs::path name = dir.path() / "USERS.DAT";
    struct Row {
        const char* name;
        bool needsRoot;
        std::function<void()> before, swap;
    };
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t account = nobody != nullptr ? nobody->pw_uid : 0;
    const std::vector<Row> rows{
        {"a file renamed over the name", false, [&] { dir.write("USERS.DAT", "the checked file"); },
         [&] { fs::rename(dir.write("other", "swapped in"), name); }},
        {"the account's link turned to a root file", true,
         [&] {
             const fs::path own = dir.write("account-file", "account");
             ASSERT_EQ(::chown(own.c_str(), account, 0), 0);
             fs::create_symlink(own, name);
             ASSERT_EQ(::lchown(name.c_str(), account, 0), 0);
         },
         [&] {
             const fs::path turned = dir.path() / "turned";
             fs::create_symlink(dir.write("root-file", "root"), turned);
             ASSERT_EQ(::lchown(turned.c_str(), account, 0), 0);
             fs::rename(turned, name);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && (::geteuid() != 0 || nobody == nullptr)) continue;
        fs::remove(name);
        row.before();
        // Without a swap the name opens.
        host::seam::Opened opened;
        host::RealHost plain;
        EXPECT_FALSE(host::seam::openExisting(plain, name.string(), O_RDONLY, opened));
        if (opened.fd >= 0) ::close(opened.fd);
        testkit::TestHost host;
        bool held = false;
        host.holdAfterLinkCheck([&] {
            held = true;
            row.swap();
        });
        const host::FileError e = host::seam::openExisting(host, name.string(), O_RDONLY, opened);
        EXPECT_TRUE(held);
        EXPECT_EQ(e.number, host::errAccessDenied);
        EXPECT_EQ(opened.fd, -1);
        if (opened.fd >= 0) ::close(opened.fd);
    }
}

// What an unprivileged runner follows, tried from a root run too (in a child
// that drops to nobody): root's links lead anywhere, a third account's only
// to that account's files.
TEST(LinkPolicy, AnUnprivilegedRunnerFollowsRootsLinks) {
    if (::geteuid() != 0) GTEST_SKIP() << "links of root and of a third account need root to make";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    constexpr uid_t third = 4242;
    testkit::TempDir dir;
    testkit::handOverTree(dir.path());
    const fs::path runnerFile = dir.write("runner-file", "runner");
    ASSERT_EQ(::chown(runnerFile.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const fs::path thirdFile = dir.write("third-file", "third");
    ASSERT_EQ(::chown(thirdFile.c_str(), third, 0), 0);
    const fs::path rootFile = dir.write("root-file", "root");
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
        {"root's link to the runner's file", link("r1", runnerFile, 0), true},
        {"root's link to a third account's file", link("r2", thirdFile, 0), true},
        {"root's link to a root file", link("r3", rootFile, 0), true},
        {"the runner's link to a root file", link("n1", rootFile, nobody->pw_uid), true},
        {"a third account's link to its own file", link("t1", thirdFile, third), true},
        {"a third account's link to a root file", link("t2", rootFile, third), false},
        {"a third account's link to the runner's file", link("t3", runnerFile, third), false},
    };
    testkit::TempDir handed;
    testkit::asUnprivilegedUser(handed.path(), [&] {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const host::FileError e = host::seam::checkLinks(host::processHost(), row.path.string());
            EXPECT_EQ(!e, row.followed);
            if (!row.followed) {
                EXPECT_EQ(e.number, host::errAccessDenied);
            }
        }
    });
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
        host::FileError e = host::seam::checkLinks(host::processHost(), row.path.string());
        EXPECT_EQ(!e, row.followed);
        if (!row.followed) {
            EXPECT_EQ(e.number, host::errAccessDenied);
            EXPECT_EQ(e.hostError, EACCES);
            // The open that would follow it is refused, the file unopened.
            host::seam::Opened opened;
            testkit::TestHost host;
            EXPECT_EQ(host::seam::openExisting(host, row.path.string(), O_RDONLY, opened).number,
                      host::errAccessDenied);
            EXPECT_EQ(opened.fd, -1);
        }
    }
}

}  // namespace
