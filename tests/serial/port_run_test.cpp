// Whole runs of tallyrow with a serial port configured: the trace of every
// run shows the port opened and, whichever way the run ends, closed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/pseudo_terminal.h"
#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/launcher.h"
#include "support/stalled_fifo.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// The width is a minimum filled with zeros: hex(0x3FB, 4) gives "03FB" and hex(1, 2) gives "01",
// matching the fixed-width numbers in the trace.
std::string hex(unsigned value, int digits) {
    char text[16];  // room for every unsigned value at any width asked here
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The UART driver's register accesses for a port found in its power-on state
// (LCR, IER and MCR 0, LSR 60h) behind the BIOS mask B8h.
Lines uartOpenTrace(unsigned base, unsigned vector, unsigned irq, unsigned lineControl, unsigned divisor) {
    auto reg = [base](unsigned offset) { return hex(base + offset, 4); };
    const std::string lcr = hex(lineControl, 2);
    // The order matters, as the trace is compared line by line. The interrupt vector is replaced
    // before the IRQ is unmasked, and the unmasking happens between cli and sti. For IRQ 4 the
    // mask goes from B8h to B8h & ~10h = A8h. The rate comes last: bit 7 of line control turns
    // registers 0 and 1 into the divisor latch, so divisor 48 is written as 30h and 00h, and the
    // final write switches the latch off again.
    return {"in " + reg(3) + " 00",           "out " + reg(3) + " " + lcr,
            "getvect " + hex(vector, 2),      "setvect " + hex(vector, 2),
            "cli",                            "in " + reg(3) + " " + lcr,
            "out " + reg(3) + " " + lcr,      "in " + reg(5) + " 60",
            "in " + reg(0) + " 00",           "in 0021 B8",
            "out 0021 " + hex(0xB8 & ~(1u << irq), 2),
            "in " + reg(1) + " 00",           "out " + reg(1) + " 01",
            "in " + reg(4) + " 00",           "out " + reg(4) + " 08",
            "sti",                            "in " + reg(3) + " " + lcr,
            "out " + reg(3) + " " + hex(lineControl | 0x80, 2),
            "out " + reg(0) + " " + hex(divisor & 0xFF, 2),
            "out " + reg(1) + " " + hex(divisor >> 8, 2),
            "out " + reg(3) + " " + lcr};
}

// Closing undoes the opening under cli: interrupt enable and line control go back to the 00 found
// at the start, and the mask to B8h. The old vector returns last, once the UART can no longer
// raise the interrupt.
Lines uartCloseTrace(unsigned base, unsigned vector) {
    return {"cli", "out " + hex(base + 1, 4) + " 00", "out " + hex(base + 3, 4) + " 00", "out 0021 B8", "sti",
            "setvect " + hex(vector, 2)};
}

// Takes the first list by value, so a caller's list such as `opened` in the signal test is left
// unchanged.
Lines concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file that does not exist gives an empty list, not an error. Runs that touch no port can
// therefore be compared with empty Lines, and a waiting test can poll before the trace has been
// created.
Lines readLines(const fs::path& file) {
    Lines lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Node 1 of a BBS in a temporary directory, one user in USERS.DAT, the serial
// line 8N1 unless a test says otherwise; the I/O trace goes to trace.txt.
struct SerialBbs {
    testkit::TempDir dir;
    testkit::DoorInfoBuilder caller;
    testkit::BbsConfigBuilder config;

    // The data directory must exist before USERS.DAT is written into it. CONFIG.1 and TOLDOOR.1
    // are not written here, because tests still change their builders after construction.
    SerialBbs() {
        fs::create_directories(data());
        fs::create_directories(dir.path() / "capture");
        caller.userName("SYSOP").statusBarOn().secondsLeft(1800);
        config.dataPath(data().string())
            .capturePath((dir.path() / "capture").string())
            .use25Lines(1)
            .comPort(1)
            .comParity('N')
            .comDataBits(8)
            .comStopBits(1);
        auto users = testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP").upBytes(1234567)});
        dir.write("data/USERS.DAT", users);
    }
    fs::path data() const { return dir.path() / "data"; }
    fs::path trace() const { return dir.path() / "trace.txt"; }
    fs::path chart() const { return data() / "talrow.pcb"; }
    Lines traceLines() const { return readLines(trace()); }

    // Changes made to the builders reach the disk here and not before. Calling it again rewrites
    // both files, which lets one SerialBbs serve several runs with different settings.
    void writeFiles() const {
        config.writeTo(dir.path() / "CONFIG.1");
        caller.write(data() / "TOLDOOR.1");
    }
    // TOLVEN is set in any case, while the two other variables are filled in just where the test
    // gave no value of its own. That is how a test redirects the trace or reports the FOSSIL as
    // absent.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) const {
        extra["TOLVEN"] = dir.str();
        if (extra.count("TALLYROW_IO_TRACE") == 0) extra["TALLYROW_IO_TRACE"] = trace().string();
        if (extra.count("TALLYROW_FOSSIL") == 0) extra["TALLYROW_FOSSIL"] = "\x01unset";
        return extra;
    }
    testkit::RunResult run(std::map<std::string, std::string> extra = {}) const {
        writeFiles();
        testkit::RunOptions options;
        options.workingDirectory = dir.str();
        options.env = environment(std::move(extra));
        // The argument is the node number and has to match the suffix of CONFIG.1 and TOLDOOR.1.
        return testkit::run(testkit::tallyrowBinary(), {"1"}, options);
    }
};

// Expects traffic from driver 1 (FOSSIL) and driver 2 (UART) alone; drivers 0 and 3, and rate 0
// with any driver, must leave no trace at all.
TEST(SerialRun, EveryDriverAndRate) {
    const std::vector<std::int32_t> rates{0, 300, 1200, 2400, 9600, 19200, 38400, 57600, 115200, 65536};
    for (std::uint8_t driver : {0, 1, 2, 3}) {
        for (std::int32_t rate : rates) {
            SCOPED_TRACE(testing::Message() << "driver " << int{driver} << ", rate " << rate);
            SerialBbs bbs;
            bbs.config.comDriver(driver).comBaudRate(rate);
            testkit::RunResult r = bbs.run();
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(fs::exists(bbs.chart()));

            Lines expected;
            const bool port = rate != 0;
            // Rate 65536 separates the two flags: it is not zero, so the FOSSIL is still checked
            // for, but its low 16 bits are, so no line is set and no UART opened.
            const bool lineRate = port && (rate & 0xFFFF) != 0;
            if (port && driver == 1) {
                expected.push_back("int14 AX=0400 DX=0000 -> AX=1954");
                // The low bits 03 stand for 8N1 and the top three for the rate. Rates missing from
                // the map (19200, 38400, 57600 and 115200) are expected with rate bits 000, giving
                // plain 03.
                static const std::map<std::int32_t, std::string> lineBytes{
                    {300, "43"}, {1200, "83"}, {2400, "A3"}, {9600, "E3"}};
                if (lineRate) {
                    auto it = lineBytes.find(rate);
                    expected.push_back("int14 AX=00" + (it != lineBytes.end() ? it->second : "03") +
                                       " DX=0000 -> AX=6008");
                }
            }
            if (lineRate && driver == 2) {
                // A rate of 2400 gives 115200 / 2400 = 48. Rates above 65535 are capped before the
                // division, so 115200 arrives as 65535 and still gives 1.
                const unsigned divisor = rate > 0xFFFF ? 1 : 115200 / static_cast<unsigned>(rate);
                expected = concat(uartOpenTrace(0x3F8, 0x0C, 4, 0x03, divisor), uartCloseTrace(0x3F8, 0x0C));
            }
            // A FOSSIL run has no closing line to expect, since shutting that port down makes no
            // interrupt call.
            EXPECT_EQ(bbs.traceLines(), expected);
        }
    }
}

TEST(SerialRun, UartLineFromTheConfiguration) {
    struct Row {
        const char* name;
        std::uint8_t port, irq;
        const char* baseText;
        const char* vectorText;
        char parity;
        std::uint8_t dataBits, stopBits;
        unsigned base, vector, irqUsed, lineControl;
    };
    // With empty texts and IRQ 0 the port number picks base, vector and IRQ. The third row
    // overrides all three, "$2E8" being hexadecimal and "13" decimal, hence 0Dh. Line control adds
    // up by bits: 7E1 is 02h for 7 data bits, 08h for parity on and 10h for even, making 1Ah; 8O2
    // is 03h + 04h + 08h = 0Fh.
    const std::vector<Row> rows{
        {"port 2, 7E1", 2, 0, "", "", 'E', 7, 1, 0x2F8, 0x0B, 3, 0x1A},
        {"port 5, 8O2", 5, 0, "", "", 'O', 8, 2, 0x4220, 0x0B, 3, 0x0F},
        {"override $2E8, IRQ 5, vector 13", 1, 5, "$2E8", "13", 'N', 8, 1, 0x2E8, 0x0D, 5, 0x03},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SerialBbs bbs;
        bbs.config.comDriver(2).comBaudRate(9600).comPort(row.port).comIrq(row.irq);
        bbs.config.comBaseAddress(row.baseText).comVector(row.vectorText);
        bbs.config.comParity(row.parity).comDataBits(row.dataBits).comStopBits(row.stopBits);
        testkit::RunResult r = bbs.run();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The 12 is the divisor for the 9600 that all rows share, 115200 / 9600.
        EXPECT_EQ(bbs.traceLines(), concat(uartOpenTrace(row.base, row.vector, row.irqUsed, row.lineControl, 12),
                                           uartCloseTrace(row.base, row.vector)));
    }
}

// Both stops come after the port was opened, so the trace must hold the full opening followed by
// the full closing, just as in a run that ends normally.
TEST(SerialRun, RunTimeErrorStopClosesThePort) {
    struct Row {
        const char* name;
        int exitCode;
        std::function<void(SerialBbs&)> arrange;
    };
    const std::vector<Row> rows{
        {"empty USERS.DAT", 100, [](SerialBbs& bbs) { bbs.dir.write("data/USERS.DAT", std::string()); }},
        {"capture directory missing", 3,
         [](SerialBbs& bbs) {
             // Capture has to be switched on, or the missing directory would not matter to the
             // run.
             bbs.caller.captureOn();
             fs::remove_all(bbs.dir.path() / "capture");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SerialBbs bbs;
        bbs.config.comDriver(2).comBaudRate(2400);
        // The change survives the start of the run, because run() writes CONFIG.1 and TOLDOOR.1
        // but neither restores USERS.DAT nor creates directories.
        row.arrange(bbs);
        testkit::RunResult r = bbs.run();
        EXPECT_EQ(r.exitCode, row.exitCode);
        // Searching backwards from position 0 can match at the very start alone, so this tests for
        // a prefix. The exit code doubles as the error number in the message.
        EXPECT_EQ(r.err.rfind("Runtime error " + std::to_string(row.exitCode) + " ", 0), 0u) << r.err;
        EXPECT_EQ(bbs.traceLines(), concat(uartOpenTrace(0x3F8, 0x0C, 4, 0x03, 48), uartCloseTrace(0x3F8, 0x0C)));
    }
}

// Starts tallyrow, waits until `ready` holds, sends `signo`, and gives the
// wait status.
int runAndSignal(const SerialBbs& bbs, int signo, const std::function<bool()>& ready) {
    // This path does not go through SerialBbs::run, so the files have to be written here before
    // the launch.
    bbs.writeFiles();
    testkit::Launch launch;
    launch.args = {"1"};
    launch.env = bbs.environment();
    launch.inheritEnvironment = true;
    launch.workingDirectory = bbs.dir.str();
    launch.output = testkit::Output::discarded;
    testkit::Running running(launch);
    running.waitUntil(ready, 30);
    running.send(signo);
    // Hands back the raw wait status and not an exit code, so the caller can tell death by a
    // signal from an ordinary exit.
    return running.finish().waitStatus;
}

TEST(SerialRun, SignalClosesThePort) {
    // Serves twice: its 21 lines tell when the port is fully open and the signal may be sent, and
    // they are the first part of the expected trace. A signal sent earlier would cut the opening
    // short.
    const Lines opened = uartOpenTrace(0x3F8, 0x0C, 4, 0x03, 48);
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        SerialBbs bbs;
        bbs.config.comDriver(2).comBaudRate(2400);
        // The FIFO is never read: the run waits writing its chart, after the
        // port was opened (a record file in a FIFO's place is refused at once).
        fs::remove(bbs.data() / "talrow.pcb");
        // Takes the chart's place in the data directory, so the path must be free first; the line
        // above removes any file there.
        const testkit::StalledFifo stalled(bbs.data() / "talrow.pcb");
        int status = runAndSignal(bbs, signo, [&] { return bbs.traceLines().size() >= opened.size(); });
        // The run must close the port and then still die from the signal itself, so that its
        // parent sees which signal ended it. An exit with a code would fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signo);
        EXPECT_EQ(bbs.traceLines(), concat(opened, uartCloseTrace(0x3F8, 0x0C)));
    }
}

using testkit::PseudoTerminal;

TEST(SerialRun, FossilProgramsTheHostLine) {
    // A Linux pseudo-terminal keeps rate and stop bits (it forces 8 bits
    // without parity), so those are what the run leaves visible on it.
    struct Row {
        std::int32_t rate;
        std::uint8_t stopBits;
        speed_t speed;
    };
    // The table stops at 19200 because the FOSSIL line byte has no codes above it: 38400 is sent
    // with the same rate bits 000.
    const std::vector<Row> rows{{300, 1, B300}, {1200, 2, B1200}, {2400, 2, B2400}, {9600, 1, B9600},
                                {19200, 2, B19200}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        PseudoTerminal pty;
        ASSERT_FALSE(pty.slaveName().empty());
        SerialBbs bbs;
        bbs.config.comDriver(1).comBaudRate(row.rate).comStopBits(row.stopBits).comParity('E').comDataBits(7);
        // The variable counts ports from 0, so PORT0 is the configuration's port 1, the same shift
        // as DX in the trace.
        testkit::RunResult r = bbs.run({{"TALLYROW_FOSSIL_PORT0", pty.slaveName()}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Read after the program has ended, so the checks see the settings it left on the line and
        // not a passing state.
        termios tio = pty.settings();
        EXPECT_EQ(cfgetospeed(&tio), row.speed);
        EXPECT_EQ(cfgetispeed(&tio), row.speed);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, row.stopBits == 2);
        ASSERT_EQ(bbs.traceLines().size(), 2u);
        EXPECT_EQ(bbs.traceLines()[0], "int14 AX=0400 DX=0000 -> AX=1954");
    }
}

// The two devices fail at different steps: the first path does not exist, while the second is a
// regular file that opens but is no terminal. Both must end like a missing driver, with exit code
// 1 and the same message.
TEST(SerialRun, FossilDeviceThatDoesNotOpenOrIsNoTerminalIsNoFossil) {
    SerialBbs bbs;
    bbs.dir.write("plain-file", "not a terminal");
    for (const char* device : {"no-such-tty", "plain-file"}) {
        SCOPED_TRACE(device);
        bbs.config.comDriver(1).comBaudRate(2400);
        testkit::RunResult r = bbs.run({{"TALLYROW_FOSSIL_PORT0", (bbs.dir.path() / device).string()}});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("Fossil driver is not loaded."), std::string::npos) << r.out;
    }
}

TEST(SerialRun, TraceThatCannotBeOpenedAtOnceWarnsOnceAndTheRunGoesOn) {
    SerialBbs bbs;
    fs::create_directories(bbs.dir.path() / "a-directory");
    const fs::path fifo = bbs.dir.path() / "no-reader";
    // Opening a FIFO for writing blocks until a reader comes, unless the open is non-blocking.
    // None ever comes here, so a blocking open would hang the run.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& target : {bbs.dir.path() / "a-directory", fifo}) {
        SCOPED_TRACE(target.string());
        bbs.config.comDriver(2).comBaudRate(2400);
        testkit::RunResult r = bbs.run({{"TALLYROW_IO_TRACE", target.string()}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Compares the start of the message and leaves the system's reason after the colon open,
        // since it differs between a directory and a FIFO without a reader.
        EXPECT_EQ(r.err.rfind("tallyrow: warning: no I/O trace, cannot open " + target.string() + ": ", 0), 0u)
            << r.err;
        // One newline means one warning, although driver 2 makes dozens of port accesses that
        // would each have been traced.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(fs::exists(bbs.chart()));
    }
}

// A trace whose writes fail: /dev/full, and a trace file at the size limit
// (the program ignores SIGXFSZ, so the write fails with EFBIG as on a full
// disk; the chart, much smaller than the limit, is written). One warning
// line names the file and the reason, and the run goes on untraced.
TEST(SerialRun, TraceThatCannotBeWrittenWarnsOnceAndTheRunGoesOn) {
    struct Row {
        const char* name;
        std::string target;
        std::string shellLimit;  // a `ulimit` before the run, or empty
        const char* reason;
    };
    SerialBbs bbs;
    const fs::path nearLimit = bbs.dir.path() / "near-limit.txt";
    // `ulimit -f` counts blocks of 512 bytes, so the limit is 4096 and the filler 4086.
    const std::string filler(8 * 512 - 10, 'x');  // ten bytes short of `ulimit -f 8`
    const std::vector<Row> rows{
        {"/dev/full", "/dev/full", "", "No space left on device"},
        {"at the size limit", nearLimit.string(), "ulimit -f 8 && ", "File too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each round starts from the same filler and without a chart, so a file left by the round
        // before cannot satisfy the checks.
        bbs.dir.write("near-limit.txt", filler);
        fs::remove(bbs.chart());
        bbs.config.comDriver(2).comBaudRate(2400);
        bbs.writeFiles();
        testkit::RunOptions options;
        options.workingDirectory = bbs.dir.str();
        options.env = bbs.environment({{"TALLYROW_IO_TRACE", row.target}});
        // The word after the script becomes $0, so the binary's path needs no quoting inside the
        // script. With exec the program replaces the shell, keeps its size limit and passes its
        // own exit code straight back.
        testkit::RunResult r = testkit::run("/bin/sh", {"-c", row.shellLimit + "exec \"$0\" 1", testkit::tallyrowBinary()},
                                            options);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The whole of stderr is compared, so a second warning or any other output fails the test.
        EXPECT_EQ(r.err, "tallyrow: warning: I/O trace ended, cannot write " + row.target + ": " + row.reason + "\n");
        EXPECT_TRUE(fs::exists(bbs.chart()));
    }
    // The trace keeps what it held and what fitted below the limit.
    const std::string kept = testkit::readFile(nearLimit);
    // The size of exactly 4096 shows that ten bytes of trace were added after the filler; the
    // comparison below shows that the file was appended to and not truncated.
    EXPECT_EQ(kept.size(), 8u * 512);
    EXPECT_EQ(kept.substr(0, filler.size()), filler);
}

TEST(SerialRun, NoFossilEndsTheStartUpWithTheFailureScreen) {
    SerialBbs bbs;
    bbs.config.comDriver(1).comBaudRate(2400).comPort(2);
    // Capture is on so that the empty directory checked below means something: the stop comes
    // before a capture file is created.
    bbs.caller.captureOn();
    testkit::RunResult r = bbs.run({{"TALLYROW_FOSSIL", "absent"}});
    EXPECT_EQ(r.exitCode, 1);
    // The same screen as the in-process FOSSIL test, but on standard output, where the line and
    // square characters arrive as UTF-8 and trailing blanks are kept on the title alone.
    std::string rule;
    for (int i = 0; i < 76; ++i) rule += "\u2500";
    EXPECT_EQ(r.out, "tOLvEN BBS System v1.0 - door kit for the Tallyrow chart" + std::string(20, ' ') + "\n" + rule +
                         "\n\u25A0 BBS closed with errors.\n\u25A0 Fossil driver is not loaded.\n");
    EXPECT_EQ(r.err, "tallyrow: node 1: the FOSSIL driver does not answer on port 2: TALLYROW_FOSSIL=absent (exit 1)\n");
    EXPECT_TRUE(fs::is_empty(bbs.dir.path() / "capture")) << "no capture file";
    EXPECT_FALSE(fs::exists(bbs.chart()));
    // The user's port 2 is DX=0001. AX comes back unchanged instead of as 1954, which is how an
    // absent driver shows, and no set-line call may follow.
    EXPECT_EQ(bbs.traceLines(), (Lines{"int14 AX=0400 DX=0001 -> AX=0400"}));
}

}  // namespace
