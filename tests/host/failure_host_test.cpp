// The failure host around another host: it fails the counted call it is set
// to, names that call's operation as a real failure does, never lets the
// failed call reach the host, and passes every other call on unchanged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/failure_host.h"
#include "host/host_seam.h"
#include "host/host_wrapper.h"
#include "host/real_host.h"
#include "support/temp_dir.h"

namespace {

// A host that passes everything on and notes the calls that change files.
class RecordingHost : public host::HostWrapper {
public:
    using HostWrapper::HostWrapper;
    int open(const char* path, int flags, unsigned mode) const override {
        calls.push_back("open");
        return HostWrapper::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* from, std::size_t count) const override {
        calls.push_back("write");
        return HostWrapper::write(fd, from, count);
    }
    int renameAt(int fromDir, const char* from, int toDir, const char* to) const override {
        calls.push_back("rename");
        return HostWrapper::renameAt(fromDir, from, toDir, to);
    }
    int truncate(int fd, std::uint64_t length) const override {
        calls.push_back("truncate");
        return HostWrapper::truncate(fd, length);
    }
    mutable std::vector<std::string> calls;
};

struct Tree {
    testkit::TempDir dir;
    std::string file = dir.write("USERS.DAT", "0123456789").string();
    int fd = -1;
    int dirFd = -1;
    Tree() {
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        dirFd = ::open(dir.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Tree() {
        if (fd >= 0) ::close(fd);
        if (dirFd >= 0) ::close(dirFd);
    }
};

// Each counted call of the seam, failing as the first counted call with an
// I/O error: the error is the injected one, names the call's operation, and
// the host saw nothing of the call that changes a file.
TEST(FailureHost, AnInjectedErrorNamesItsCallsOperation) {
    struct Row {
        const char* name;
        host::Operation operation;
        std::function<host::FileError(host::Host&, Tree&)> call;
    };
    const Row rows[] = {
        {"open an existing file", host::Operation::open,
         [](host::Host& h, Tree& t) {
             host::seam::Opened opened;
             host::FileError e = host::seam::openExisting(h, t.file, O_RDONLY, opened);
             if (opened.fd >= 0) ::close(opened.fd);
             return e;
         }},
        {"create in place", host::Operation::create,
         [](host::Host& h, Tree& t) {
             int fd = -1;
             host::FileError e = host::seam::createInPlace(h, t.dir.str() + "/NEW.DAT", fd);
             if (fd >= 0) ::close(fd);
             return e;
         }},
        {"open a folder", host::Operation::openDirectory,
         [](host::Host& h, Tree& t) {
             int fd = -1;
             bool listable = false;
             host::FileError e = host::seam::openDirectory(h, t.dir.str(), fd, listable);
             if (fd >= 0) ::close(fd);
             return e;
         }},
        {"read", host::Operation::read,
         [](host::Host& h, Tree& t) {
             char bytes[4];
             std::size_t got = 0;
             return host::seam::read(h, t.fd, bytes, sizeof bytes, got);
         }},
        {"read at", host::Operation::read,
         [](host::Host& h, Tree& t) {
             char bytes[4];
             std::size_t got = 0;
             return host::seam::readAt(h, t.fd, bytes, sizeof bytes, 2, got);
         }},
        {"write", host::Operation::write, [](host::Host& h, Tree& t) { return host::seam::write(h, t.fd, "xy", 2); }},
        {"cut", host::Operation::truncate, [](host::Host& h, Tree& t) { return host::seam::truncate(h, t.fd, 0); }},
        {"flush", host::Operation::flush, [](host::Host& h, Tree& t) { return host::seam::flush(h, t.fd); }},
        {"seek to the end", host::Operation::seek, [](host::Host& h, Tree& t) { return host::seam::seekToEnd(h, t.fd); }},
        {"rename", host::Operation::rename,
         [](host::Host& h, Tree& t) { return host::seam::renameAt(h, t.dirFd, "USERS.DAT", "OTHER.DAT"); }},
        {"list a folder", host::Operation::list,
         [](host::Host& h, Tree& t) {
             std::vector<std::string> names;
             bool opened = false;
             return host::seam::listDirectory(h, t.dir.str(), names, opened);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree tree;
        const host::RealHost real;
        RecordingHost recording(real);
        host::FailureHost failing(recording);
        failing.failCall(1, host::errAccessDenied, EIO);
        const host::FileError e = row.call(failing, tree);
        EXPECT_TRUE(e.injected);
        EXPECT_EQ(e.number, host::errAccessDenied);
        EXPECT_EQ(e.hostError, EIO);
        EXPECT_EQ(e.operation, row.operation);
        EXPECT_EQ(failing.callCount(), 1u);
        EXPECT_TRUE(recording.calls.empty()) << recording.calls.front();
        EXPECT_EQ(testkit::readFile(tree.file), "0123456789");

        // The same call on a fresh count passes through to the host.
        failing.resetCalls();
        Tree again;
        EXPECT_FALSE(row.call(failing, again)) << row.name;
        EXPECT_EQ(failing.callCount(), 1u);
    }
}

// The counted calls are the seam's steps, not the host calls behind them:
// an open of an existing file is one step of an open and a status look-up
// on the host; writing and closing a file are one step per host write and
// one for the close.
TEST(FailureHost, CountsTheSeamsStepsAndPassesTheRestOn) {
    Tree tree;
    const host::RealHost real;
    RecordingHost recording(real);
    host::FailureHost failing(recording);
    host::seam::Opened opened;
    ASSERT_FALSE(host::seam::openExisting(failing, tree.file, O_RDWR, opened));
    EXPECT_EQ(failing.callCount(), 1u);
    ASSERT_FALSE(host::seam::write(failing, opened.fd, "AB", 2));
    ASSERT_FALSE(host::seam::close(failing, opened.fd));
    EXPECT_EQ(failing.callCount(), 3u);
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"open", "write"}));
    EXPECT_EQ(testkit::readFile(tree.file), "AB23456789");
    EXPECT_EQ(&failing.drives(), &real.drives());
    EXPECT_EQ(&failing.runFiles(), &real.runFiles());
}

// TALLYROW_FAIL_CALL as the failure host reads it: N:ERROR[:ERRNO], counted
// from the calls made so far; anything else arms nothing.
TEST(FailureHost, TheSettingArmsTheNthCall) {
    struct Row {
        const char* setting;
        unsigned failing;  // 0: none
        int number, hostError;
    };
    const Row rows[] = {
        {"2:5", 2, 5, 0},   {"1:4:24", 1, 4, 24}, {"3:101:28", 3, 101, 28}, {"", 0, 0, 0},     {"0:5", 0, 0, 0},
        {"2", 0, 0, 0},     {"2:", 0, 0, 0},      {"2:x", 0, 0, 0},         {"2:5:", 0, 0, 0}, {"2:5:x", 0, 0, 0},
        {"2:-5", 0, 0, 0},  {"x:5", 0, 0, 0},     {"2:5:24:1", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("setting \"") + row.setting + "\"");
        const host::RealHost real;
        host::FailureHost failing(real, row.setting);
        std::map<unsigned, host::FileError> failed;
        for (unsigned n = 1; n <= 4; ++n)
            if (host::FileError e = failing.counted(host::Operation::read)) failed[n] = e;
        if (row.failing == 0) {
            EXPECT_TRUE(failed.empty());
            continue;
        }
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed.begin()->first, row.failing);
        EXPECT_EQ(failed.begin()->second.number, row.number);
        EXPECT_EQ(failed.begin()->second.hostError, row.hostError);
        EXPECT_EQ(failed.begin()->second.operation, host::Operation::read);
    }
}

}  // namespace
