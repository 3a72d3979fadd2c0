// Replace-at-close: the replacing create of the chart, its failures, and the
// removal of pending temporary files on the stop paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "support/test_host.h"
#include "files/replace_at_close.h"
#include "process/runtime.h"

#include "support/file_fixtures.h"
#include "support/unprivileged.h"

namespace {

using namespace filetest;
using testkit::readFile;

// ---------------------------------------------------------------------------
// Creating and replacing

class ReplacingCreate : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        chart = tmp.write("DATA/talrow.pcb", "old chart");
    }
    void TearDown() override {
        fileHost.allowUnnamedTempFiles(true);
        Files::TearDown();
    }
    fs::path chart;
};

// The named temporary file, as on a file system without unnamed ones.
TEST_F(ReplacingCreate, OldContentStaysUntilCloseThenIsReplaced) {
    fileHost.allowUnnamedTempFiles(false);
    files::TextFile file;
    ASSERT_EQ(file.create(fileHost, "C:\\DATA\\TALROW.PCB", true).number, 0);
    ASSERT_EQ(file.write(std::string(100000, 'n')).number, 0);  // more than one buffer
    EXPECT_EQ(readFile(chart), "old chart");
    EXPECT_EQ(entries(chart.parent_path()).size(), 2u);  // the chart and the temporary file
    ASSERT_EQ(file.close().number, 0);
    EXPECT_EQ(readFile(chart), std::string(100000, 'n'));
    EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
}

TEST_F(ReplacingCreate, AbandonedOrDestroyedCreateLeavesOldFileAndNoTemp) {
    fileHost.allowUnnamedTempFiles(false);
    {
        files::TextFile file;
        ASSERT_EQ(file.create(fileHost, "C:\\DATA\\talrow.pcb", true).number, 0);
        ASSERT_EQ(file.write(std::string(50000, 'n')).number, 0);
        file.abandon();
        EXPECT_EQ(file.close().number, 0);
    }
    {
        files::TextFile file;
        ASSERT_EQ(file.create(fileHost, "C:\\DATA\\talrow.pcb", true).number, 0);
        ASSERT_EQ(file.write(std::string(50000, 'n')).number, 0);
    }
    {
        files::TextFile moved;
        {
            files::TextFile file;
            ASSERT_EQ(file.create(fileHost, "C:\\DATA\\talrow.pcb", true).number, 0);
            moved = std::move(file);
        }
        EXPECT_EQ(entries(chart.parent_path()).size(), 2u);
    }
    EXPECT_EQ(readFile(chart), "old chart");
    EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
}

// Where the file system has unnamed files (the test directory's does), the
// new chart never shows a name before it is complete.
TEST_F(ReplacingCreate, UnnamedFileShowsOnlyWhenComplete) {
    files::TextFile file;
    ASSERT_EQ(file.create(fileHost, "C:\\DATA\\TALROW.PCB", true).number, 0);
    ASSERT_EQ(file.write(std::string(100000, 'n')).number, 0);
    EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
    EXPECT_EQ(readFile(chart), "old chart");
    ASSERT_EQ(file.close().number, 0);
    EXPECT_EQ(readFile(chart), std::string(100000, 'n'));
    EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
}

TEST_F(ReplacingCreate, NewFileKeepsItsSpellingAndOldFileItsMode) {
    fs::permissions(chart, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    files::TextFile file;
    ASSERT_EQ(file.create(fileHost, "C:\\DATA\\TALROW.PCB", true).number, 0);
    ASSERT_EQ(file.close().number, 0);
    EXPECT_EQ(fs::status(chart).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_EQ(file.create(fileHost, "C:\\data\\Week.Pcb", true).number, 0);
    ASSERT_EQ(file.write("w").number, 0);
    ASSERT_EQ(file.close().number, 0);
    EXPECT_EQ(entries(chart.parent_path()), (std::vector<std::string>{"Week.Pcb", "talrow.pcb"}));
}

// /dev/shm holds ordinary files: a chart there is replaced, not truncated in
// place, as the other names under /dev are.
TEST(ReplacingFileUnderDev, SharedMemoryFilesAreReplacedLikeOthers) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    testkit::TestHost fileHost;
    char templ[] = "/dev/shm/tallyrow-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const fs::path dir = templ;
    const fs::path chart = dir / "talrow.pcb";
    std::ofstream(chart) << "old chart";
    const auto before = fs::status(chart);
    struct stat old{};
    ASSERT_EQ(::stat(chart.c_str(), &old), 0);
    EXPECT_FALSE(files::writeFileReplacing(fileHost, chart.string(), std::string_view("new chart")));
    struct stat now{};
    ASSERT_EQ(::stat(chart.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "replaced by a new file, not written in place";
    EXPECT_EQ(fs::status(chart).permissions(), before.permissions());
    EXPECT_EQ(testkit::readFile(chart), "new chart");
    fs::remove_all(dir);
}

TEST_F(ReplacingCreate, SymbolicLinkTargetIsReplaced) {
    fs::create_symlink("talrow.pcb", tmp.path() / "DATA/chart.lnk");
    fs::create_symlink(tmp.path() / "DATA/fresh.pcb", tmp.path() / "DATA/dangling.lnk");
    files::TextFile file;
    ASSERT_EQ(file.create(fileHost, "C:\\DATA\\CHART.LNK", true).number, 0);
    ASSERT_EQ(file.write("through the link").number, 0);
    ASSERT_EQ(file.close().number, 0);
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "DATA/chart.lnk"));
    EXPECT_EQ(readFile(chart), "through the link");

    ASSERT_EQ(file.create(fileHost, "C:\\DATA\\dangling.lnk", true).number, 0);
    ASSERT_EQ(file.write("made").number, 0);
    ASSERT_EQ(file.close().number, 0);
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "DATA/dangling.lnk"));
    EXPECT_EQ(readFile(tmp.path() / "DATA/fresh.pcb"), "made");
}

TEST_F(ReplacingCreate, Errors) {
    fs::create_directories(tmp.path() / "DATA/DIR");
    fs::create_symlink(tmp.path() / "NONE/x.pcb", tmp.path() / "DATA/lost.lnk");
    struct Row {
        const char* name;
        const char* dos;
        int error;
    };
    const Row rows[] = {
        {"missing directory", "C:\\NONE\\talrow.pcb", 3},
        {"unmapped drive", "X:\\talrow.pcb", 3},
        {"a directory", "C:\\DATA\\DIR", 5},
        {"link into a missing directory", "C:\\DATA\\lost.lnk", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        files::TextFile file;
        EXPECT_EQ(file.create(fileHost, row.dos, true).number, row.error);
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(entries(chart.parent_path()), (std::vector<std::string>{"DIR", "lost.lnk", "talrow.pcb"}));
}

// Every name the file system takes, with the named temporary file and the
// unnamed one: base names up to 255 bytes (the temporary name is cut to fit
// beside them) and paths up to the host's limit. Only the chart is left, and
// nothing in the current directory is touched.
TEST_F(ReplacingCreate, NamesOfEveryLengthWithEitherTemporaryFile) {
    fs::path deep = tmp.path();
    while (deep.string().size() + 1 + 200 + 1 + 10 < 4085) deep /= std::string(200, 'd');
    deep /= std::string(4085 - deep.string().size() - 1 - 1 - 10, 'e');
    fs::create_directories(deep);
    std::vector<fs::path> targets;
    for (std::size_t length : {222u, 223u, 228u, 255u}) targets.push_back(tmp.path() / "DATA" / std::string(length, 'n'));
    targets.push_back(deep / "talrow.pcb");
    ASSERT_EQ(targets.back().string().size(), 4085u);
    ScopedCwd cwd(tmp.path());
    for (const char* decoy : {"tmp", "mp", "p"}) tmp.write(decoy, "not ours");
    for (bool unnamed : {false, true}) {
        for (const fs::path& target : targets) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + ", name of " +
                         std::to_string(target.filename().string().size()) + ", path of " +
                         std::to_string(target.string().size()));
            fileHost.allowUnnamedTempFiles(unnamed);
            const std::vector<std::string> before = entries(target.parent_path());
            {
                files::ReplacingFile file;
                ASSERT_FALSE(file.open(fileHost, target.string()));
                ASSERT_FALSE(file.write("abandoned", 9));
            }
            EXPECT_EQ(entries(target.parent_path()), before);
            EXPECT_FALSE(files::writeFileReplacing(fileHost, target.string(), std::string_view("chart")));
            EXPECT_EQ(readFile(target), "chart");
            std::vector<std::string> after = before;
            if (std::find(after.begin(), after.end(), target.filename().string()) == after.end()) {
                after.push_back(target.filename().string());
                std::sort(after.begin(), after.end());
            }
            EXPECT_EQ(entries(target.parent_path()), after) << "the chart alone beside what was there";
            for (const char* decoy : {"tmp", "mp", "p"}) EXPECT_EQ(readFile(tmp.path() / decoy), "not ours");
        }
    }
    // Past the host's limits: "path not found", nothing made.
    for (const fs::path& target : {tmp.path() / "DATA" / std::string(256, 'n'),
                                   deep / std::string(20, 'x') / "talrow.pcb"}) {
        files::ReplacingFile file;
        EXPECT_EQ(file.open(fileHost, target.string()).number, 3);
    }
    EXPECT_EQ(entries(tmp.path() / "DATA").size(), 5u);
}

// A path of `length` bytes under `base` ending in a name of `nameLength`
// bytes; the directories are made.
fs::path deepPath(const fs::path& base, std::size_t length, std::size_t nameLength) {
    const std::size_t dirLength = length - 1 - nameLength;
    fs::path deep = base;
    while (dirLength - deep.string().size() > 201) deep /= std::string(200, 'd');
    deep /= std::string(dirLength - deep.string().size() - 1, 'e');
    fs::create_directories(deep);
    return deep / std::string(nameLength, 'n');
}

// A file system that rebuilds whole paths refuses one past the host's limit,
// so a temporary name never takes its path past 4095 bytes where a cut stem
// (the final name's first bytes, "~" and a hash) can keep it within; where
// even the hash alone cannot, the name is the shortest there is. A live
// file is left alone by another replace of the same name; what a run killed
// there leaves, the next one removes: the stem is the same each time.
TEST_F(ReplacingCreate, TemporaryNamesKeepTheirPathWithinTheHostsLimit) {
    fileHost.allowUnnamedTempFiles(false);
    struct Row {
        std::size_t path, name;
        bool fits;  // the temporary name's path within 4095 bytes
    };
    const Row rows[] = {{4095, 247, true}, {4095, 255, true}, {4095, 100, true}, {4060, 10, true}, {3000, 10, true},
                        {4095, 10, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE("path of " + std::to_string(row.path) + ", name of " + std::to_string(row.name));
        fs::remove_all(tmp.path() / "deep");
        const fs::path target = deepPath(tmp.path() / "deep", row.path, row.name);
        ASSERT_EQ(target.string().size(), row.path);
        const std::string dir = target.parent_path().string();
        std::string temp;
        {
            files::ReplacingFile file;
            ASSERT_FALSE(file.open(fileHost, target.string()));
            const std::vector<std::string> pending = entries(target.parent_path());
            ASSERT_EQ(pending.size(), 1u);
            temp = pending.front();
            // Another replace of the same file meanwhile leaves the live one's.
            files::ReplacingFile second;
            ASSERT_FALSE(second.open(fileHost, target.string()));
            EXPECT_EQ(entries(target.parent_path()).size(), 2u) << "the live file kept";
        }
        EXPECT_LE(temp.size(), 255u);
        if (row.fits) {
            EXPECT_LE(dir.size() + 1 + temp.size(), 4095u) << temp;
        } else {
            EXPECT_EQ(temp.find('~'), 1u) << temp << ": the hash alone";
        }
        const bool cut = temp.find('~') != std::string::npos;
        EXPECT_EQ(cut, dir.size() + 1 + 1 + row.name + 1 + 10 + 1 + 16 + 4 > 4095) << temp << ": cut only when needed";
        EXPECT_EQ(temp.compare(1, 5, "nnnnn") == 0, row.fits) << temp << ": begins with the final name";

        // A run killed while its file was pending (no clean-up ran), then
        // the next one.
        const pid_t killed = ::fork();
        if (killed == 0) {
            static files::ReplacingFile file;
            std::_Exit(file.open(fileHost, target.string()) ? 90 : 0);
        }
        int status = 0;
        ::waitpid(killed, &status, 0);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(entries(target.parent_path()).size(), 1u) << "the killed run's file";
        EXPECT_FALSE(files::writeFileReplacing(fileHost, target.string(), std::string_view("chart")));
        EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{target.filename().string()});
        EXPECT_EQ(readFile(target), "chart");
    }
}

// A signal while a named temporary file of a long name in a deep directory
// is pending removes exactly that file, whatever the current directory.
TEST_F(ReplacingCreate, SignalRemovesALongNamedTemporaryFile) {
    fs::path deep = tmp.path();
    while (deep.string().size() + 1 + 200 + 256 < 4090) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    const fs::path target = deep / std::string(255, 'n');
    tmp.write("elsewhere/tmp", "not ours");
    EXPECT_EXIT(
        {
            fileHost.allowUnnamedTempFiles(false);
            process::installSignalHandlers();
            ::chdir((tmp.path() / "elsewhere").c_str());
            static files::ReplacingFile file;
            if (file.open(fileHost, target.string())) std::_Exit(90);
            if (entries(deep).size() != 1) std::_Exit(91);
            std::raise(SIGTERM);
            std::_Exit(92);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(entries(deep).empty());
    EXPECT_EQ(readFile(tmp.path() / "elsewhere/tmp"), "not ours");
}

TEST_F(ReplacingCreate, ReadOnlyTargetGivesAccessDenied) {
    fs::permissions(chart, fs::perms::owner_read);
    testkit::asUnprivilegedUser(tmp.path(), [this] {
        files::TextFile file;
        EXPECT_EQ(file.create(fileHost, "C:\\DATA\\talrow.pcb", true).number, 5);
    });
    EXPECT_EQ(readFile(chart), "old chart");
}

TEST_F(ReplacingCreate, FullDeviceGivesWriteFailure) {
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replacing" : "in place");
        files::TextFile file;
        ASSERT_EQ(file.create(fileHost, "/dev/full", replace).number, 0);
        int writeError = file.write("chart text").number;
        int closeError = file.close().number;
        EXPECT_TRUE(writeError == 101 || closeError == 101) << writeError << " " << closeError;
        EXPECT_TRUE(writeError == 0 || writeError == 101);
    }
}

// A FIFO with a reader is written directly; one that no process reads is a
// write failure at once, never a wait for a reader that may not come.
TEST_F(ReplacingCreate, FifoIsWrittenDirectlyWhileSomeoneReads) {
    fs::path fifo = tmp.path() / "DATA/chart.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        files::TextFile file;
        const host::FileError e = file.create(fileHost, "C:\\DATA\\CHART.FIFO", true);
        EXPECT_EQ(e.number, 101);
        EXPECT_EQ(e.reason, "a FIFO that no process reads");
        EXPECT_FALSE(file.isOpen());
    }
    // The reading end open before the create, so the create finds it. The
    // reader reads only once the create holds the writing end: a FIFO
    // without a writer reads as its end.
    const int readFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readFd, 0);
    files::TextFile file;
    EXPECT_EQ(file.create(fileHost, "C:\\DATA\\CHART.FIFO", true).number, 0);
    // Read only once the writing end is open: a read before it meets no
    // writer and ends at once.
    std::string received;
    std::thread reader([&] {
        ::fcntl(readFd, F_SETFL, 0);
        char buffer[256];
        for (ssize_t n; (n = ::read(readFd, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(file.write("down the pipe").number, 0);
    EXPECT_EQ(file.close().number, 0);
    reader.join();
    ::close(readFd);
    EXPECT_EQ(received, "down the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(ReplacingCreate, PlainCreateTruncatesInPlace) {
    files::TextFile file;
    ASSERT_EQ(file.create(fileHost, "C:\\DATA\\talrow.pcb").number, 0);
    EXPECT_EQ(readFile(chart), "");
    ASSERT_EQ(file.write("new").number, 0);
    ASSERT_EQ(file.close().number, 0);
    EXPECT_EQ(readFile(chart), "new");
}

TEST_F(ReplacingCreate, EveryFailingCallLeavesTheOldChart) {
    // A replacing create makes five counted calls: open, write, flush, the
    // rename step and the close.
    for (unsigned n = 1; n <= 5; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        fileHost.failCall(n, 101);
        files::TextFile file;
        int error = file.create(fileHost, "C:\\DATA\\talrow.pcb", true).number;
        if (error == 0) error = file.write("new chart").number;
        if (error == 0) error = file.close().number;
        EXPECT_EQ(error, 101);
        EXPECT_EQ(readFile(chart), "old chart");
        EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
    }
    fileHost.failCall(6, 101);
    files::TextFile file;
    ASSERT_EQ(file.create(fileHost, "C:\\DATA\\talrow.pcb", true).number, 0);
    ASSERT_EQ(file.write("new chart").number, 0);
    EXPECT_EQ(file.close().number, 0);
    EXPECT_EQ(readFile(chart), "new chart");
}

// ---------------------------------------------------------------------------
// Stop paths: the process ends while a replacing create is pending.

// The death tests fork at the statement, so the child works in this test's
// temporary directory.
class StopPaths : public ReplacingCreate {
protected:
    // Starts a replacing create of the chart with some text written.
    void startChart() {
        static files::TextFile file;  // never closed: the stop must clean up
        if (file.create(fileHost, "C:\\DATA\\talrow.pcb", true)) std::_Exit(90);
        if (file.write(std::string(40000, 'h'))) std::_Exit(91);
    }
    void expectOldChartOnly() {
        EXPECT_EQ(readFile(chart), "old chart");
        EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
    }
};

// A named temporary file stays unless the stop removes it; an unnamed one
// would go with the process anyway.
TEST_F(StopPaths, RuntimeErrorRemovesTheTemporaryFile) {
    for (bool unnamed : {false, true}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        EXPECT_EXIT(
            {
                fileHost.allowUnnamedTempFiles(unnamed);
                startChart();
                process::runtimeError(101, "chart");
            },
            ::testing::ExitedWithCode(101), "Runtime error 101 at chart");
        expectOldChartOnly();
    }
}

TEST_F(StopPaths, ExitProgramRemovesTheTemporaryFile) {
    for (bool unnamed : {false, true}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        EXPECT_EXIT(
            {
                fileHost.allowUnnamedTempFiles(unnamed);
                startChart();
                process::exitProgram(0);
            },
            ::testing::ExitedWithCode(0), "");
        expectOldChartOnly();
    }
}

TEST_F(StopPaths, SignalRemovesTheTemporaryFile) {
    for (bool unnamed : {false, true}) {
        for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGSEGV}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + " temporary file, signal " + std::to_string(signo));
            EXPECT_EXIT(
                {
                    fileHost.allowUnnamedTempFiles(unnamed);
                    process::installSignalHandlers();
                    startChart();
                    std::raise(signo);
                    std::_Exit(92);
                },
                ::testing::KilledBySignal(signo), "");
            expectOldChartOnly();
        }
    }
}

}  // namespace
