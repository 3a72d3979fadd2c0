// Record files, text files, the replacing create, the failure seam and the
// removal of pending temporary files on the stop paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/runtime.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;
using testkit::readFile;

namespace {

// Records of `size` bytes whose bytes all hold the record's number.
std::string records(int count, std::size_t size) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes.append(size, static_cast<char>('A' + i % 26));
    return bytes;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetFileServices();
        ::setenv("TALLYROW_DRIVE_C", tmp.str().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TALLYROW_DRIVE_C");
        platform::resetFileServices();
    }
    testkit::TempDir tmp;
};

// ---------------------------------------------------------------------------
// Record files

TEST_F(Files, RecordReadsWholeRecordsThenReportsReadPastEnd) {
    tmp.write("DATA/USERS.DAT", records(3, 10) + "tail");  // a partial fourth record
    platform::RecordFile file;
    ASSERT_EQ(file.open("C:\\DATA\\users.dat", 10, platform::openModeDenyNone), 0);
    EXPECT_EQ(file.openMode(), platform::openModeDenyNone);
    EXPECT_EQ(file.recordSize(), 10u);
    std::vector<std::uint8_t> record(10);
    for (char expected : {'A', 'B', 'C'}) {
        EXPECT_TRUE(file.moreRecords());
        ASSERT_EQ(file.read(record), 0);
        EXPECT_EQ(record, std::vector<std::uint8_t>(10, static_cast<std::uint8_t>(expected)));
    }
    EXPECT_FALSE(file.moreRecords());
    // The partial record never reaches the caller's buffer.
    EXPECT_EQ(file.read(record), 100);
    EXPECT_EQ(record, std::vector<std::uint8_t>(10, 'C'));
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(file.close(), 0);

    tmp.write("DATA/SHORT.DAT", "12345");
    ASSERT_EQ(file.open("C:\\DATA\\SHORT.DAT", 10, platform::openModeCompatibility), 0);
    EXPECT_EQ(file.openMode(), platform::openModeCompatibility);
    EXPECT_FALSE(file.moreRecords());
    EXPECT_EQ(file.read(record), 100);
}

TEST_F(Files, ReadManyFillsTheBufferAndIgnoresAPartialLastRecord) {
    tmp.write("USERS.DAT", records(5, 10) + "part");
    platform::RecordFile file;
    ASSERT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 0);
    std::vector<std::uint8_t> buffer(25);  // room for two records
    std::size_t count = 99;
    std::string seen;
    for (std::size_t expected : {2u, 2u, 1u, 0u, 0u}) {
        ASSERT_EQ(file.readMany(buffer, count), 0);
        EXPECT_EQ(count, expected);
        for (std::size_t r = 0; r < count; ++r) seen += static_cast<char>(buffer[r * 10]);
    }
    EXPECT_EQ(seen, "ABCDE");
}

TEST_F(Files, ReadManyMakesOneHostReadPerBuffer) {
    tmp.write("USERS.DAT", records(1000, 100));
    platform::RecordFile file;
    ASSERT_EQ(file.open("C:\\USERS.DAT", 100, platform::openModeCompatibility), 0);
    std::vector<std::uint8_t> buffer(4096);  // 40 records
    unsigned before = platform::hostCallCount();
    std::size_t total = 0, count = 0;
    do {
        ASSERT_EQ(file.readMany(buffer, count), 0);
        total += count;
    } while (count > 0);
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(platform::hostCallCount() - before, 26u);  // 25 full buffers and the read at the end
}

TEST_F(Files, RecordOpenErrors) {
    tmp.write("DATA/USERS.DAT", records(1, 10));
    fs::create_directories(tmp.path() / "DATA/DIR");
    struct Row {
        const char* name;
        const char* dos;
        int error;
    };
    const Row rows[] = {
        {"missing file", "C:\\DATA\\NONE.DAT", 2},
        {"missing directory", "C:\\NONE\\USERS.DAT", 3},
        {"file used as a directory", "C:\\DATA\\USERS.DAT\\X", 3},
        {"unmapped drive", "K:\\USERS.DAT", 3},
        {"a directory", "C:\\DATA\\DIR", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::RecordFile file;
        EXPECT_EQ(file.open(row.dos, 10, platform::openModeCompatibility), row.error);
        EXPECT_FALSE(file.isOpen());
    }
}

TEST_F(Files, ReadOnlyRecordFileGivesAccessDenied) {
    fs::path p = tmp.write("USERS.DAT", records(1, 10));
    fs::permissions(p, fs::perms::owner_read);
    testkit::asUnprivilegedUser(tmp.path(), [] {
        platform::RecordFile file;
        EXPECT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 5);
    });
}

// ---------------------------------------------------------------------------
// Reading text

std::vector<std::string> readLines(const std::string& dos, std::size_t limit = std::string::npos) {
    platform::TextFile file;
    std::vector<std::string> lines;
    EXPECT_EQ(file.openRead(dos), 0);
    std::string line;
    int error = 0;
    while (file.readLine(line, error, limit)) lines.push_back(line);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(file.close(), 0);
    return lines;
}

TEST_F(Files, ReadLineSplitsCrLfAndLfLines) {
    using Lines = std::vector<std::string>;
    std::string big(65535, 'x');  // CR LF straddles the first host read
    struct Row {
        const char* name;
        std::string content;
        std::size_t limit;
        Lines expected;
    };
    const std::size_t all = std::string::npos;
    const Row rows[] = {
        {"CR LF", "one\r\ntwo\r\n", all, {"one", "two"}},
        {"LF, last line unterminated", "one\ntwo", all, {"one", "two"}},
        {"empty file", "", all, {}},
        {"empty lines", "\r\n\n\r\n", all, {"", "", ""}},
        {"lone CR kept", "a\rb\r\n", all, {"a\rb"}},
        {"CR before end of file", "abc\r", all, {"abc"}},
        {"binary bytes", std::string("\x00\xff\x1a\x07z\r\n", 6), all, {std::string("\x00\xff\x1a\x07z", 5)}},
        {"CR LF across reads", big + "\r\nnext\r\n", all, {big, "next"}},
        {"limit keeps first characters", "@X0712\r\n@X\r\n\r\n1234\r\n", 4, {"@X07", "@X", "", "1234"}},
        {"limit with CR at the cut", "abcd\r\nab\r\n", 4, {"abcd", "ab"}},
        {"limit keeps an inner CR", "abc\rdef\n", 4, {"abc\r"}},
        {"limit across reads", big + "\r\nnext\r\n", 3, {"xxx", "nex"}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string name = std::string("T").append(std::to_string(n++)).append(".TXT");
        tmp.write(name, row.content);
        EXPECT_EQ(readLines("C:\\" + name, row.limit), row.expected);
    }
}

TEST_F(Files, ReadLineWithLimitDoesNotHoldAVeryLongLine) {
    std::string content(20 * 1024 * 1024, 'y');
    content += "\r\nsecond\r\n";
    tmp.write("TALROW.INI", content);
    content.clear();
    content.shrink_to_fit();
    platform::TextFile file;
    ASSERT_EQ(file.openRead("C:\\talrow.ini"), 0);
    std::string line;
    int error = 0;
    ASSERT_TRUE(file.readLine(line, error, 4));
    EXPECT_EQ(line, "yyyy");
    EXPECT_LT(line.capacity(), 1024u);
    ASSERT_TRUE(file.readLine(line, error, 4));
    EXPECT_EQ(line, "seco");
    EXPECT_FALSE(file.readLine(line, error, 4));
    EXPECT_EQ(error, 0);
}

TEST_F(Files, OpenReadErrors) {
    fs::create_directories(tmp.path() / "DIR");
    platform::TextFile file;
    EXPECT_EQ(file.openRead("C:\\NONE.INI"), 2);
    EXPECT_EQ(file.openRead("C:\\NONE\\X.INI"), 3);
    EXPECT_EQ(file.openRead("C:\\DIR"), 5);
    EXPECT_FALSE(file.isOpen());
}

// ---------------------------------------------------------------------------
// Appending

TEST_F(Files, OpenAppendCutsAnEndOfFileMarkInTheLast128Bytes) {
    std::string head(200, '.');
    auto withMark = [&](std::size_t at) {
        std::string s = head;
        s[at] = '\x1a';
        return s;
    };
    struct Row {
        const char* name;
        std::string content;
        std::string expected;  // after appending "NEW"
    };
    const Row rows[] = {
        {"no mark", "hello\r\n", "hello\r\nNEW"},
        {"mark at the end", "hello\x1a", "helloNEW"},
        {"mark and what follows", "hello\x1ajunk\x1a", "helloNEW"},
        {"empty file", "", "NEW"},
        {"mark in the window", withMark(100), head.substr(0, 100) + "NEW"},
        {"mark on the window's first byte", withMark(72), head.substr(0, 72) + "NEW"},
        {"mark just before the window kept", withMark(71), withMark(71) + "NEW"},
        {"earlier mark kept", withMark(10), withMark(10) + "NEW"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string name = "TOLCAP." + std::to_string(++n);
        fs::path p = tmp.write(name, row.content);
        platform::TextFile file;
        ASSERT_EQ(file.openAppend("C:\\tolcap." + std::to_string(n)), 0);
        EXPECT_EQ(file.write("NEW"), 0);
        EXPECT_EQ(file.close(), 0);
        EXPECT_EQ(readFile(p), row.expected);
    }
    platform::TextFile file;
    EXPECT_EQ(file.openAppend("C:\\TOLCAP.99"), 2);
}

// ---------------------------------------------------------------------------
// Creating and replacing

class ReplacingCreate : public Files {
protected:
    void SetUp() override {
        Files::SetUp();
        chart = tmp.write("DATA/talrow.pcb", "old chart");
    }
    fs::path chart;
};

TEST_F(ReplacingCreate, OldContentStaysUntilCloseThenIsReplaced) {
    platform::TextFile file;
    ASSERT_EQ(file.create("C:\\DATA\\TALROW.PCB", true), 0);
    ASSERT_EQ(file.write(std::string(100000, 'n')), 0);  // more than one buffer
    EXPECT_EQ(readFile(chart), "old chart");
    EXPECT_EQ(entries(chart.parent_path()).size(), 2u);  // the chart and the temporary file
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(readFile(chart), std::string(100000, 'n'));
    EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
}

TEST_F(ReplacingCreate, AbandonedOrDestroyedCreateLeavesOldFileAndNoTemp) {
    {
        platform::TextFile file;
        ASSERT_EQ(file.create("C:\\DATA\\talrow.pcb", true), 0);
        ASSERT_EQ(file.write(std::string(50000, 'n')), 0);
        file.abandon();
        EXPECT_EQ(file.close(), 0);
    }
    {
        platform::TextFile file;
        ASSERT_EQ(file.create("C:\\DATA\\talrow.pcb", true), 0);
        ASSERT_EQ(file.write(std::string(50000, 'n')), 0);
    }
    {
        platform::TextFile moved;
        {
            platform::TextFile file;
            ASSERT_EQ(file.create("C:\\DATA\\talrow.pcb", true), 0);
            moved = std::move(file);
        }
        EXPECT_EQ(entries(chart.parent_path()).size(), 2u);
    }
    EXPECT_EQ(readFile(chart), "old chart");
    EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
}

TEST_F(ReplacingCreate, NewFileKeepsItsSpellingAndOldFileItsMode) {
    fs::permissions(chart, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    platform::TextFile file;
    ASSERT_EQ(file.create("C:\\DATA\\TALROW.PCB", true), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(fs::status(chart).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_EQ(file.create("C:\\data\\Week.Pcb", true), 0);
    ASSERT_EQ(file.write("w"), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(entries(chart.parent_path()), (std::vector<std::string>{"Week.Pcb", "talrow.pcb"}));
}

TEST_F(ReplacingCreate, SymbolicLinkTargetIsReplaced) {
    fs::create_symlink("talrow.pcb", tmp.path() / "DATA/chart.lnk");
    fs::create_symlink(tmp.path() / "DATA/fresh.pcb", tmp.path() / "DATA/dangling.lnk");
    platform::TextFile file;
    ASSERT_EQ(file.create("C:\\DATA\\CHART.LNK", true), 0);
    ASSERT_EQ(file.write("through the link"), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "DATA/chart.lnk"));
    EXPECT_EQ(readFile(chart), "through the link");

    ASSERT_EQ(file.create("C:\\DATA\\dangling.lnk", true), 0);
    ASSERT_EQ(file.write("made"), 0);
    ASSERT_EQ(file.close(), 0);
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
        platform::TextFile file;
        EXPECT_EQ(file.create(row.dos, true), row.error);
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(entries(chart.parent_path()), (std::vector<std::string>{"DIR", "lost.lnk", "talrow.pcb"}));
}

TEST_F(ReplacingCreate, ReadOnlyTargetGivesAccessDenied) {
    fs::permissions(chart, fs::perms::owner_read);
    testkit::asUnprivilegedUser(tmp.path(), [] {
        platform::TextFile file;
        EXPECT_EQ(file.create("C:\\DATA\\talrow.pcb", true), 5);
    });
    EXPECT_EQ(readFile(chart), "old chart");
}

TEST_F(ReplacingCreate, FullDeviceGivesWriteFailure) {
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replacing" : "in place");
        platform::TextFile file;
        ASSERT_EQ(file.create("/dev/full", replace), 0);
        int writeError = file.write("chart text");
        int closeError = file.close();
        EXPECT_TRUE(writeError == 101 || closeError == 101) << writeError << " " << closeError;
        EXPECT_TRUE(writeError == 0 || writeError == 101);
    }
}

TEST_F(ReplacingCreate, FifoIsWrittenDirectly) {
    fs::path fifo = tmp.path() / "DATA/chart.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    platform::TextFile file;
    int error = file.create("C:\\DATA\\CHART.FIFO", true);
    EXPECT_EQ(error, 0);
    if (error != 0) std::ofstream unblock(fifo);
    EXPECT_EQ(file.write("down the pipe"), 0);
    EXPECT_EQ(file.close(), 0);
    reader.join();
    EXPECT_EQ(received, "down the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(ReplacingCreate, PlainCreateTruncatesInPlace) {
    platform::TextFile file;
    ASSERT_EQ(file.create("C:\\DATA\\talrow.pcb"), 0);
    EXPECT_EQ(readFile(chart), "");
    ASSERT_EQ(file.write("new"), 0);
    ASSERT_EQ(file.close(), 0);
    EXPECT_EQ(readFile(chart), "new");
}

// ---------------------------------------------------------------------------
// Failure seam

TEST_F(Files, SeamFailsTheNthCallWithTheChosenError) {
    tmp.write("USERS.DAT", records(2, 10));
    std::vector<std::uint8_t> record(10);
    platform::RecordFile file;

    platform::failHostCall(1, 5);
    EXPECT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 5);
    ASSERT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 0);

    platform::failHostCall(2, 100);
    EXPECT_EQ(file.read(record), 0);
    EXPECT_EQ(file.read(record), 100);
    EXPECT_EQ(platform::hostCallCount(), 4u);
}

TEST_F(Files, SeamComesFromTheEnvironment) {
    tmp.write("USERS.DAT", records(2, 10));
    ::setenv("TALLYROW_FAIL_CALL", "2:42", 1);
    platform::resetFileServices();
    std::vector<std::uint8_t> record(10);
    platform::RecordFile file;
    ASSERT_EQ(file.open("C:\\USERS.DAT", 10, platform::openModeCompatibility), 0);
    EXPECT_EQ(file.read(record), 42);
    EXPECT_EQ(file.read(record), 0);
    ::unsetenv("TALLYROW_FAIL_CALL");
}

TEST_F(ReplacingCreate, EveryFailingCallLeavesTheOldChart) {
    // A replacing create makes four counted calls: open, write, flush, rename.
    for (unsigned n = 1; n <= 4; ++n) {
        SCOPED_TRACE("call " + std::to_string(n));
        platform::failHostCall(n, 101);
        platform::TextFile file;
        int error = file.create("C:\\DATA\\talrow.pcb", true);
        if (error == 0) error = file.write("new chart");
        if (error == 0) error = file.close();
        EXPECT_EQ(error, 101);
        EXPECT_EQ(readFile(chart), "old chart");
        EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
    }
    platform::failHostCall(5, 101);
    platform::TextFile file;
    ASSERT_EQ(file.create("C:\\DATA\\talrow.pcb", true), 0);
    ASSERT_EQ(file.write("new chart"), 0);
    EXPECT_EQ(file.close(), 0);
    EXPECT_EQ(readFile(chart), "new chart");
}

TEST_F(Files, AppendCutFailureIsReported) {
    fs::path p = tmp.write("TOLCAP.1", "log\x1a");
    struct Row {
        unsigned call;
        int error;
    };
    for (Row row : {Row{1, 5}, Row{2, 100}, Row{3, 101}}) {  // open, read the tail, cut
        SCOPED_TRACE(row.call);
        platform::failHostCall(row.call, row.error);
        platform::TextFile file;
        EXPECT_EQ(file.openAppend("C:\\TOLCAP.1"), row.error);
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(readFile(p), "log\x1a");
}

// ---------------------------------------------------------------------------
// Stop paths: the process ends while a replacing create is pending.

// The death tests fork at the statement, so the child works in this test's
// temporary directory.
class StopPaths : public ReplacingCreate {
protected:
    // Starts a replacing create of the chart with some text written.
    void startChart() {
        static platform::TextFile file;  // never closed: the stop must clean up
        if (file.create("C:\\DATA\\talrow.pcb", true) != 0) std::_Exit(90);
        if (file.write(std::string(40000, 'h')) != 0) std::_Exit(91);
    }
    void expectOldChartOnly() {
        EXPECT_EQ(readFile(chart), "old chart");
        EXPECT_EQ(entries(chart.parent_path()), std::vector<std::string>{"talrow.pcb"});
    }
};

TEST_F(StopPaths, RuntimeErrorRemovesTheTemporaryFile) {
    EXPECT_EXIT(
        {
            startChart();
            platform::runtimeError(101, "chart");
        },
        ::testing::ExitedWithCode(101), "Runtime error 101 at chart");
    expectOldChartOnly();
}

TEST_F(StopPaths, ExitProgramRemovesTheTemporaryFile) {
    EXPECT_EXIT(
        {
            startChart();
            platform::exitProgram(0);
        },
        ::testing::ExitedWithCode(0), "");
    expectOldChartOnly();
}

TEST_F(StopPaths, SignalRemovesTheTemporaryFile) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        EXPECT_EXIT(
            {
                platform::installSignalHandlers();
                startChart();
                std::raise(signo);
                std::_Exit(92);
            },
            ::testing::KilledBySignal(signo), "");
        expectOldChartOnly();
    }
}

}  // namespace
