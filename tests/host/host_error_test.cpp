// The failure seam: the n-th counted host call fails with a chosen error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/sanitizer.h"
#include "support/file_fixtures.h"
#include "host/host_seam.h"

namespace {

using namespace filetest;
using testkit::readFile;

TEST_F(Files, SeamFailsTheNthCallWithTheChosenError) {
    tmp.write("USERS.DAT", records(2, 10));
    std::vector<std::uint8_t> record(10);
    files::RecordFile file;

    fileHost.failCall(1, 5);
    EXPECT_EQ(file.open(fileHost, "C:\\USERS.DAT", 10, files::openModeCompatibility).number, 5);
    ASSERT_EQ(file.open(fileHost, "C:\\USERS.DAT", 10, files::openModeCompatibility).number, 0);

    fileHost.failCall(2, 100);
    EXPECT_EQ(file.read(record).number, 0);
    EXPECT_EQ(file.read(record).number, 100);
    EXPECT_EQ(fileHost.callCount(), 4u);
}

TEST_F(Files, SeamComesFromTheSetting) {
    tmp.write("USERS.DAT", records(2, 10));
    fileHost.resetCalls();
    fileHost.setFailureSetting("2:42");
    std::vector<std::uint8_t> record(10);
    files::RecordFile file;
    ASSERT_EQ(file.open(fileHost, "C:\\USERS.DAT", 10, files::openModeCompatibility).number, 0);
    EXPECT_EQ(file.read(record).number, 42);
    EXPECT_EQ(file.read(record).number, 0);
}

// Which failures of an open or search mean "not there" for an optional file,
// by the error number and the host's errno behind it.
TEST(MeansAbsent, OnlyAbsencePermissionAndNonFilesAreAbsence) {
    struct Row {
        int number, hostError;
        bool absent;
    };
    const Row rows[] = {
        {2, ENOENT, true},        {3, ENOTDIR, true},  {3, ENAMETOOLONG, true}, {3, ELOOP, true},
        {3, 0, true},             {2, 0, true},        {5, 0, true},            {5, EACCES, true},
        {5, EPERM, true},         {5, EISDIR, true},   {5, EROFS, true},        {5, ENXIO, true},
        {5, ETXTBSY, true},       {5, ENODEV, true},
        {5, EIO, false},          {5, ENOMEM, false},  {5, EOVERFLOW, false},   {5, ESTALE, false},
        {4, EMFILE, false},       {4, ENFILE, false},  {4, 0, false},           {100, 0, false},
        {101, ENOSPC, false},     {203, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.number) + " with errno " + std::to_string(row.hostError));
        EXPECT_EQ(host::meansAbsent(host::FileError{row.number, row.hostError}), row.absent);
    }
}

// The error number an open's or a rename's errno stands for; the errno and
// the operation are kept behind it.
TEST(HostErrors, OpenAndRenameErrnosAsErrorNumbers) {
    struct Row {
        int hostError, open, rename;
    };
    const Row rows[] = {
        {ENOENT, 2, 3},    {ENOTDIR, 3, 5},  {ENAMETOOLONG, 3, 5}, {ELOOP, 3, 5},   {EMFILE, 4, 5},
        {ENFILE, 4, 5},    {ENOSPC, 101, 101}, {EDQUOT, 101, 101}, {EIO, 5, 101},   {EACCES, 5, 5},
        {EPERM, 5, 5},     {EISDIR, 5, 5},   {EROFS, 5, 5},        {ETXTBSY, 5, 5}, {EXDEV, 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("errno " + std::to_string(row.hostError));
        const host::FileError opened = host::hostFailure(host::Operation::open, row.hostError);
        EXPECT_EQ(opened.number, row.open);
        EXPECT_EQ(opened.hostError, row.hostError);
        EXPECT_EQ(opened.operation, host::Operation::open);
        const host::FileError renamed = host::hostFailure(host::Operation::rename, row.hostError);
        EXPECT_EQ(renamed.number, row.rename);
        EXPECT_EQ(renamed.hostError, row.hostError);
        EXPECT_EQ(renamed.operation, host::Operation::rename);
    }
}

// The other host calls: a read fails with 100 but at a folder, the calls
// that put bytes on disk with 101, the folder of a replacing file that is
// not there with 3 (and a file made in it once it is gone), a look-up and a
// status as an open, a link as a rename;
// the host refusing memory is out of memory (203) whatever the call.
TEST(HostErrors, EveryOperationHasItsNumbers) {
    using host::Operation;
    struct Row {
        Operation operation;
        int hostError, number;
    };
    const Row rows[] = {
        {Operation::read, EIO, 100},           {Operation::read, EISDIR, 5},
        {Operation::write, EIO, 101},          {Operation::write, ENOSPC, 101},
        {Operation::write, EDQUOT, 101},       {Operation::write, EFBIG, 101},
        {Operation::truncate, EPERM, 101},     {Operation::flush, EIO, 101},
        {Operation::close, EIO, 101},          {Operation::openDirectory, ENOENT, 3},
        {Operation::openDirectory, ENOTDIR, 3}, {Operation::openDirectory, EMFILE, 4},
        {Operation::openDirectory, EACCES, 5}, {Operation::list, ENOENT, 2},
        {Operation::list, EMFILE, 4},          {Operation::list, EIO, 5},
        {Operation::stat, ENOENT, 2},          {Operation::stat, ELOOP, 3},
        {Operation::create, ENOSPC, 101},      {Operation::create, EROFS, 5},
        {Operation::seek, ESPIPE, 5},          {Operation::link, EDQUOT, 101},
        {Operation::link, EEXIST, 5},          {Operation::link, ENOENT, 3},
        {Operation::createAt, ENOENT, 3},      {Operation::createAt, EEXIST, 5},
        {Operation::createAt, ENAMETOOLONG, 3}, {Operation::createAt, EDQUOT, 101},
        {Operation::open, ENOMEM, 203},        {Operation::read, ENOMEM, 203},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(host::operationName(row.operation)) + " with errno " + std::to_string(row.hostError));
        const host::FileError failed = host::hostFailure(row.operation, row.hostError);
        EXPECT_EQ(failed.number, row.number);
        EXPECT_EQ(failed.hostError, row.hostError);
        EXPECT_EQ(failed.operation, row.operation);
    }
}

// One reason text for the failure line and every other message: the
// host's, else the injected error's, else the bare number.
TEST(HostErrors, OneReasonForEveryError) {
    const struct {
        host::FileError error;
        std::string reason;
    } rows[] = {
        {{5, EIO, true}, std::strerror(EIO)},
        {{5, 0, true}, "error 5 (injected)"},
        {{101, 0, true}, "error 101 (injected)"},
        {{5, 0, false}, "error 5"},
        {host::hostFailure(host::Operation::read, EIO), std::strerror(EIO)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(host::describe(row.error), row.reason);
        const host::FileError at = host::located(row.error, "/srv/bbs/USERS.DAT");
        EXPECT_EQ(at.reason, row.reason);
        EXPECT_EQ(at.hostPath, "/srv/bbs/USERS.DAT");
        EXPECT_EQ(host::located(row.error, "/x", "read-only (no write permission bit)").reason,
                  "read-only (no write permission bit)");
    }
}

TEST_F(Files, SeamGivesTheHostErrorBehindTheNumber) {
    tmp.write("TALROW.INI", "@X1F\r\n");
    files::TextFile file;
    fileHost.failCall(1, 5, EIO);
    const host::FileError failed = file.openRead(fileHost, "C:\\TALROW.INI");
    EXPECT_EQ(failed.number, 5);
    EXPECT_EQ(failed.hostError, EIO);
    EXPECT_EQ(failed.hostPath, (tmp.path() / "TALROW.INI").string());
    EXPECT_EQ(failed.reason, std::strerror(EIO));
    EXPECT_FALSE(host::meansAbsent(failed));
    const host::FileError missing = file.openRead(fileHost, "C:\\MISSING.INI");
    EXPECT_EQ(missing.number, 2);
    EXPECT_EQ(missing.hostError, ENOENT);
    EXPECT_TRUE(host::meansAbsent(missing));

    fileHost.resetCalls();
    fileHost.setFailureSetting("1:4:24");
    files::RecordFile records;
    const host::FileError injected = records.open(fileHost, "C:\\TALROW.INI", 1, files::openModeCompatibility);
    EXPECT_EQ(injected.number, 4);
    EXPECT_EQ(injected.hostError, EMFILE);
    EXPECT_TRUE(injected.injected);
    EXPECT_FALSE(records.open(fileHost, "C:\\TALROW.INI", 1, files::openModeCompatibility));

    // A record file shorter than a record says so, naming the host file.
    tmp.write("SHORT.DAT", "abc");
    ASSERT_FALSE(records.open(fileHost, "C:\\SHORT.DAT", 10, files::openModeCompatibility));
    std::array<std::uint8_t, 10> record{};
    const host::FileError shortRead = records.read(record);
    EXPECT_EQ(shortRead.number, 100);
    EXPECT_EQ(shortRead.hostPath, (tmp.path() / "SHORT.DAT").string());
    EXPECT_EQ(shortRead.reason, "3 bytes, shorter than one record of 10");
}

// With no descriptor left the case-insensitive look-up cannot list the
// directory: that is no "file not found", for the open or the search.
TEST_F(Files, ALookUpWithoutDescriptorsIsNoAbsence) {
    // The sanitizers test an object's type by probing its memory through a
    // pipe, which they cannot make with no descriptor left: every call on
    // the host would read as a fault of theirs.
    if (testkit::addressSanitizer) GTEST_SKIP() << "the sanitizers need a descriptor of their own";
    tmp.write("DATA/BBS2.DAT", "x");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> held;
    // Take every descriptor there is under a small limit.
    rlimit small{saved.rlim_cur < 64 ? saved.rlim_cur : 64, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    held.push_back(base);
    for (int fd; (fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0)) >= 0;) held.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    files::TextFile text;
    const host::FileError textFailure = text.openRead(fileHost, "C:\\data\\bbs2.dat");
    std::uint32_t stamp = 0;
    host::FileError searchFailure;
    const bool found = files::findFirst(fileHost, "C:\\data\\bbs2.dat", files::attributeArchive, stamp, searchFailure);
    const bool foundMissing = files::findFirst(fileHost, "C:\\data\\bbs3.dat", files::attributeArchive, stamp, searchFailure);
    const host::FileError missingFailure = searchFailure;
    for (int fd : held) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(textFailure.number, 4);
    EXPECT_EQ(textFailure.hostError, EMFILE);
    EXPECT_FALSE(host::meansAbsent(textFailure));
    EXPECT_FALSE(found);
    EXPECT_FALSE(foundMissing);
    EXPECT_EQ(missingFailure.number, 4);
    EXPECT_EQ(missingFailure.hostError, EMFILE);

    // With descriptors again: found, and a missing name is plain absence.
    EXPECT_TRUE(files::findFirst(fileHost, "C:\\data\\bbs2.dat", files::attributeArchive, stamp, searchFailure));
    EXPECT_FALSE(files::findFirst(fileHost, "C:\\data\\bbs3.dat", files::attributeArchive, stamp, searchFailure));
    EXPECT_FALSE(searchFailure);
    const host::FileError absent = text.openRead(fileHost, "C:\\data\\bbs3.dat");
    EXPECT_EQ(absent.number, 2);
    EXPECT_TRUE(host::meansAbsent(absent));
}

}  // namespace
