// Whole runs of the real program on what a hostile environment hands it: a
// FIFO, a device or a read-only file where a BBS file belongs, a trace or a
// FOSSIL device that is no file or no terminal, a rate the UART cannot be
// programmed with. Every run must end (no wait for a FIFO's peer, no endless
// read), with the exit code and the files the table says.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/pseudo_terminal.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

const std::string previousChart = "PREVIOUS CHART\r\n";

// Node 1 of a BBS under C:\TOLVEN: every file a run reads, the capture off,
// no port (rate 0) unless a row says otherwise, the I/O trace on.
struct HostileBbs {
    testkit::TempDir dir;
    testkit::TempDir traceDir;
    testkit::BbsConfigBuilder config;
    testkit::DoorInfoBuilder caller;

    HostileBbs() {
        config.dataPath("C:\\TOLVEN\\DATA").stringTablePath("C:\\TOLVEN\\STRS").capturePath("C:\\TOLVEN\\CAP");
        config.use25Lines(1).comPort(1).comParity('N').comDataBits(8).comStopBits(1);
        caller.userName("NIGHT OWL").stringTableNumber(1).secondsLeft(1800);
        dir.write("TOLVEN/STRS/STRS1.1", std::string(200 * 256, 'S'));
        fs::create_directories(home() / "CAP");
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({
            testkit::UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
            testkit::UserRecordBuilder().name("TOM").upBytes(100),
        }));
        testkit::NodeStatsBuilder().weekUpBytes(1234567).weekCalls(345).writeTo(data() / "bbs1.dat");
        testkit::NodeStatsBuilder().weekDnBytes(98765432).writeTo(data() / "bbs2.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }

    fs::path home() const { return dir.path() / "TOLVEN"; }
    fs::path data() const { return home() / "DATA"; }
    fs::path chart() const { return data() / "talrow.pcb"; }
    fs::path trace() const { return traceDir.path() / "trace.txt"; }

    testkit::RunResult run(std::map<std::string, std::string> env = {}, bool unprivileged = false) const {
        if (!fs::exists(home() / "CONFIG.1")) config.writeTo(home() / "CONFIG.1");
        if (!fs::exists(data() / "TOLDOOR.1")) caller.write(data() / "TOLDOOR.1");
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = dir.str();
        options.env = std::move(env);
        options.env["TALLYROW_DRIVE_C"] = dir.str();
        options.env["TOLVEN"] = "C:\\TOLVEN";
        if (options.env.count("TALLYROW_IO_TRACE") == 0) options.env["TALLYROW_IO_TRACE"] = trace().string();
        options.unprivileged = unprivileged;
        if (unprivileged) {
            testkit::handOverTree(dir.path());
            testkit::handOverTree(traceDir.path());
        }
        return testkit::run(testkit::tallyrowBinary(), {"1"}, options);
    }
};

// Puts a FIFO, or a symbolic link to a device, where the file was.
void makeFifo(const fs::path& p) {
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
}
void linkTo(const fs::path& p, const char* device) {
    fs::remove(p);
    fs::create_symlink(device, p);
}

// The chart a run of an untouched tree writes with the given files moved out
// of the way: what a refused optional file must give.
std::string chartWithout(const std::vector<std::string>& absent) {
    HostileBbs bbs;
    for (const std::string& name : absent) fs::remove(bbs.dir.path() / name);
    testkit::RunResult r = bbs.run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testkit::readFile(bbs.chart());
}

TEST(HostileInput, RecordFilesAndTalrowIniMustBeRegularFiles) {
    struct Row {
        const char* name;
        std::function<void(HostileBbs&)> arrange;
        int exitCode;
        std::vector<std::string> sameChartAsWithout;  // for exit 0: the files that count as absent
    };
    const std::vector<Row> rows{
        {"USERS.DAT is /dev/zero", [](HostileBbs& b) { linkTo(b.data() / "USERS.DAT", "/dev/zero"); }, 5, {}},
        {"USERS.DAT is /dev/null", [](HostileBbs& b) { linkTo(b.data() / "USERS.DAT", "/dev/null"); }, 5, {}},
        {"USERS.DAT is a FIFO", [](HostileBbs& b) { makeFifo(b.data() / "USERS.DAT"); }, 5, {}},
        {"bbs1.dat is a FIFO: no footer", [](HostileBbs& b) { makeFifo(b.data() / "bbs1.dat"); }, 0,
         {"TOLVEN/DATA/bbs1.dat", "TOLVEN/DATA/bbs2.dat"}},
        {"bbs2.dat is a FIFO: the footer ends before it", [](HostileBbs& b) { makeFifo(b.data() / "bbs2.dat"); }, 0,
         {"TOLVEN/DATA/bbs2.dat"}},
        {"bbs1.dat is /dev/zero", [](HostileBbs& b) { linkTo(b.data() / "bbs1.dat", "/dev/zero"); }, 0,
         {"TOLVEN/DATA/bbs1.dat", "TOLVEN/DATA/bbs2.dat"}},
        {"TALROW.INI is a FIFO: the default codes", [](HostileBbs& b) { makeFifo(b.dir.path() / "TALROW.INI"); }, 0,
         {"TALROW.INI"}},
        {"TALROW.INI is /dev/zero", [](HostileBbs& b) { linkTo(b.dir.path() / "TALROW.INI", "/dev/zero"); }, 0,
         {"TALROW.INI"}},
        {"TOLDOOR.1 is a FIFO", [](HostileBbs& b) { makeFifo(b.data() / "TOLDOOR.1"); }, 0, {}},
        {"STRS1.1 is a FIFO", [](HostileBbs& b) { makeFifo(b.home() / "STRS" / "STRS1.1"); }, 0, {}},
        {"STRS1.1 is /dev/zero", [](HostileBbs& b) { linkTo(b.home() / "STRS" / "STRS1.1", "/dev/zero"); }, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostileBbs bbs;
        row.arrange(bbs);
        testkit::RunResult r = bbs.run();
        ASSERT_EQ(r.exitCode, row.exitCode) << r.err;
        if (row.exitCode != 0) {
            EXPECT_EQ(r.err.rfind("Runtime error " + std::to_string(row.exitCode) + " ", 0), 0u) << r.err;
            EXPECT_EQ(testkit::readFile(bbs.chart()), previousChart);
        } else if (!row.sameChartAsWithout.empty()) {
            EXPECT_EQ(testkit::readFile(bbs.chart()), chartWithout(row.sameChartAsWithout));
        } else {
            EXPECT_NE(testkit::readFile(bbs.chart()), previousChart);
        }
    }
}

TEST(HostileInput, ConfigurationThatIsNoRegularFileIsNotThere) {
    HostileBbs bbs;
    bbs.config.writeTo(bbs.home() / "CONFIG.1");
    makeFifo(bbs.home() / "CONFIG.1");
    testkit::RunResult r = bbs.run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("CONFIG.1 does not exist!"), std::string::npos) << r.out;
}

TEST(HostileInput, ChartMayStillBeADeviceOrAFifo) {
    HostileBbs bbs;
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = bbs.dir.str();
    options.env = {{"TALLYROW_DRIVE_C", bbs.dir.str()}, {"TOLVEN", "C:\\TOLVEN"}};
    bbs.config.writeTo(bbs.home() / "CONFIG.1");
    bbs.caller.write(bbs.data() / "TOLDOOR.1");
    testkit::RunResult r = testkit::run(testkit::tallyrowBinary(), {"1", "/dev/null"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testkit::readFile(bbs.chart()), previousChart);
}

// A capture file that may not be opened for writing stops the run with 5,
// whoever runs it: a file with no write permission bit is read-only to root
// too, and its end-of-file mark stays. Likewise for record files, which are
// opened for reading and writing. As root each row runs twice, as root and as
// the unprivileged user.
TEST(HostileInput, ReadOnlyMeansReadOnlyForEveryone) {
    const std::string capture = std::string("an earlier capture\r\n") + '\x1A' + "after the mark";
    struct Row {
        const char* name;
        std::function<fs::path(HostileBbs&)> arrange;  // gives the read-only file
        int exitCode;
    };
    const std::vector<Row> rows{
        {"TOLCAP.1 of mode 0444",
         [&](HostileBbs& b) {
             b.caller.captureOn();
             return b.dir.write("TOLVEN/CAP/TOLCAP.1", capture);
         },
         5},
        {"USERS.DAT of mode 0444", [](HostileBbs& b) { return b.data() / "USERS.DAT"; }, 5},
        {"bbs1.dat of mode 0444", [](HostileBbs& b) { return b.data() / "bbs1.dat"; }, 5},
        {"the chart of mode 0444: not replaced", [](HostileBbs& b) { return b.chart(); }, 5},
        {"TOLDOOR.1 of mode 0444: not read", [](HostileBbs& b) {
             b.caller.write(b.data() / "TOLDOOR.1");
             return b.data() / "TOLDOOR.1";
         }, 0},
    };
    const bool root = ::geteuid() == 0;
    for (const Row& row : rows) {
        for (bool unprivileged : {false, true}) {
            if (unprivileged && !root) continue;  // the first run already was unprivileged
            SCOPED_TRACE(std::string(row.name) + (root && !unprivileged ? ", as root" : ", unprivileged"));
            HostileBbs bbs;
            const fs::path readOnly = row.arrange(bbs);
            const std::string before = testkit::readFile(readOnly);
            fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            testkit::RunResult r = bbs.run({}, unprivileged);
            EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
            EXPECT_EQ(testkit::readFile(readOnly), before);
            if (row.exitCode != 0) {
                EXPECT_EQ(r.err.rfind("Runtime error 5 ", 0), 0u) << r.err;
                EXPECT_EQ(testkit::readFile(bbs.chart()), previousChart);
            }
        }
    }
}

// A FIFO where the capture file is to be created would wait for a reader.
TEST(HostileInput, CaptureFifoWithoutReaderStopsAtOnce) {
    HostileBbs bbs;
    bbs.caller.captureOn();
    makeFifo(bbs.home() / "CAP" / "TOLCAP.1");
    testkit::RunResult r = bbs.run();
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_EQ(testkit::readFile(bbs.chart()), previousChart);
}

TEST(HostileInput, TraceThatIsAFifoWithoutReaderWarnsAndTheRunGoesOn) {
    HostileBbs bbs;
    const fs::path fifo = bbs.traceDir.path() / "no-reader";
    makeFifo(fifo);
    bbs.config.comDriver(2).comBaudRate(2400);
    testkit::RunResult r = bbs.run({{"TALLYROW_IO_TRACE", fifo.string()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("tallyrow: warning: no I/O trace, cannot open " + fifo.string() + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

// Only a terminal device stands for a FOSSIL port; anything else leaves the
// FOSSIL absent, which a FOSSIL configuration reports as a start-up failure.
TEST(HostileInput, FossilPortMustBeATerminalDevice) {
    testkit::PseudoTerminal pty;
    ASSERT_FALSE(pty.slaveName().empty());
    struct Row {
        const char* name;
        std::string device;  // "" for the regular file
        bool present;
    };
    const std::vector<Row> rows{
        {"a regular file", "", false},
        {"/dev/null", "/dev/null", false},
        {"/dev/zero", "/dev/zero", false},
        {"a pseudo-terminal", pty.slaveName(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostileBbs bbs;
        const std::string device =
            row.device.empty() ? bbs.dir.write("plain-file", "not a terminal").string() : row.device;
        bbs.config.comDriver(1).comBaudRate(2400);
        testkit::RunResult r = bbs.run({{"TALLYROW_FOSSIL_PORT0", device}});
        const std::string trace = testkit::readFile(bbs.trace());
        if (row.present) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(trace.rfind("int14 AX=0400 DX=0000 -> AX=1954\n", 0), 0u) << trace;
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.out.find("Fossil driver is not loaded."), std::string::npos) << r.out;
            EXPECT_EQ(trace.find("AX=1954"), std::string::npos) << trace;
        }
    }
}

// Rate 1 needs divisor 115200, more than the 16-bit latch holds: refused as
// rate 0 is, without a register touched; rate 2 (divisor 57600) still opens.
TEST(HostileInput, UartRateWhoseDivisorDoesNotFitIsRefused) {
    struct Row {
        std::int32_t rate;
        bool opened;
    };
    for (const Row& row : {Row{1, false}, Row{0, false}, Row{2, true}}) {
        SCOPED_TRACE(row.rate);
        HostileBbs bbs;
        bbs.config.comDriver(2).comBaudRate(row.rate);
        testkit::RunResult r = bbs.run();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string trace = fs::exists(bbs.trace()) ? testkit::readFile(bbs.trace()) : "";
        if (row.opened) {
            EXPECT_NE(trace.find("setvect 0C"), std::string::npos) << trace;
            EXPECT_NE(trace.find("out 03F9 E1\n"), std::string::npos) << "divisor high byte E1h: " << trace;
        } else {
            EXPECT_EQ(trace, "") << "no register touched";
        }
        EXPECT_NE(testkit::readFile(bbs.chart()), previousChart);
    }
}

// Whatever control bytes callers put in their names and locations, the chart
// a BBS sends to every caller holds none but its CR LF line ends: no escape
// sequence, no bell, no tab, no BBS control code.
TEST(HostileInput, CallersControlBytesNeverReachTheChart) {
    HostileBbs bbs;
    bbs.dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({
        testkit::UserRecordBuilder().name("\x1B[2J\x1B[HPWNED").location("\x1B]2;owned\x07").upBytes(900),
        testkit::UserRecordBuilder().name("TAB\tBED\x08\x0C").location("\x16\x01" "A\x19" "B\x7F").upBytes(800),
        testkit::UserRecordBuilder().name(std::string("NUL\0NAME", 8)).location("\x9B" "31m\xC7" "a").upBytes(700),
    }));
    testkit::RunResult r = bbs.run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string chart = testkit::readFile(bbs.chart());
    for (std::size_t i = 0; i < chart.size(); ++i) {
        const auto byte = static_cast<unsigned char>(chart[i]);
        const bool lineEnd = chart.compare(i, 2, "\r\n") == 0 || (i > 0 && chart.compare(i - 1, 2, "\r\n") == 0);
        EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || lineEnd) << "byte " << int(byte) << " at " << i;
    }
    EXPECT_NE(chart.find(" [2J [HPWNED"), std::string::npos);
    EXPECT_NE(chart.find("\x9B" "31m\xC7" "a"), std::string::npos) << "80h-9Fh are letters and stay";
}

// What a BBS account that may write the data directory can do with symbolic
// links when root runs the chart: a link is followed only when it belongs to
// the running user (root here), to root, or to the owner of the file it leads
// to. A planted link to a root file is refused, the file untouched: error 5
// for the chart, USERS.DAT and the capture file, "not there" for the optional
// files. The sysop's own links, and an account's links to its own files, are
// followed. Needs root to give links away (lchown).
TEST(HostileInput, PlantedLinksLeadOnlyToTheirOwnersFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another account needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t account = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    const std::string rootOnly = std::string("root:secret:19000:0:99999:7:::\r\n") + '\x1A' + "after the mark";
    const std::vector<std::uint8_t> rootUsers = testkit::usersFile({testkit::UserRecordBuilder().name("ROOT SECRET").upBytes(999999999)});

    // A link at `at` to `to`, owned by `owner`.
    auto plant = [](const fs::path& at, const fs::path& to, uid_t owner, gid_t ownerGroup) {
        fs::remove(at);
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, ownerGroup), 0) << at;
    };
    // The file's bytes, or a mark for none.
    auto contentOf = [](const fs::path& p) { return fs::exists(p) ? testkit::readFile(p) : std::string("<none>"); };

    struct Row {
        const char* name;
        // Plants the links in the tree, given a directory standing for root's
        // files; gives the file the link leads to.
        std::function<fs::path(HostileBbs&, const testkit::TempDir&)> arrange;
        int exitCode;
        bool targetUntouched;
        std::vector<std::string> sameChartAsWithout;  // for exit 0: the files that count as absent
    };
    const std::vector<Row> rows{
        {"the chart: the account's link to a root file",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("root-only", rootOnly);
             plant(b.chart(), target, account, group);
             return target;
         },
         5, true, {}},
        {"the chart: the account's dangling link into a root directory",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             plant(b.chart(), root.path() / "cron-job", account, group);
             return root.path() / "cron-job";
         },
         5, true, {}},
        {"the chart: root's link to the account's link to a root file",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("root-only", rootOnly);
             plant(b.data() / "middle", target, account, group);
             plant(b.chart(), b.data() / "middle", 0, 0);
             return target;
         },
         5, true, {}},
        {"USERS.DAT: the account's link to a root file",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("shadow", rootUsers);
             plant(b.data() / "USERS.DAT", target, account, group);
             return target;
         },
         5, true, {}},
        {"TOLCAP.1: the account's link to a root file, not cut at its 1Ah",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("root-only", rootOnly);
             b.caller.captureOn();
             plant(b.home() / "CAP" / "TOLCAP.1", target, account, group);
             return target;
         },
         5, true, {}},
        {"TALROW.INI: the account's link to a root file is not there",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("codes", "@X4F\r\n@X4F\r\n");
             plant(b.dir.path() / "TALROW.INI", target, account, group);
             return target;
         },
         0, true, {"TALROW.INI"}},
        {"bbs1.dat: the account's link to a root file is not there",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.path() / "stats";
             testkit::NodeStatsBuilder().weekUpBytes(777).writeTo(target);
             plant(b.data() / "bbs1.dat", target, account, group);
             return target;
         },
         0, true, {"TOLVEN/DATA/bbs1.dat", "TOLVEN/DATA/bbs2.dat"}},
        {"TOLDOOR.1: the account's link to a root file is not read",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.path() / "door";
             b.caller.userName("ROOT SECRET").write(target);
             plant(b.data() / "TOLDOOR.1", target, account, group);
             return target;
         },
         0, true, {}},
        {"CONFIG.1: the account's link to a root file is not read",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.path() / "config";
             b.config.writeTo(target);
             plant(b.home() / "CONFIG.1", target, account, group);
             return target;
         },
         2, true, {}},  // skipped as a configuration that does not open: no data directory
        {"the chart: the sysop's own link is followed and its target replaced",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("week.pcb", previousChart);
             plant(b.chart(), target, 0, 0);
             return target;
         },
         0, false, {}},
        {"the chart: the sysop's own dangling link creates its target",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             plant(b.chart(), root.path() / "new.pcb", 0, 0);
             return root.path() / "new.pcb";
         },
         0, false, {}},
        {"the chart: the account's link to its own file is followed",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("week.pcb", previousChart);
             EXPECT_EQ(::chown(target.c_str(), account, group), 0);
             plant(b.chart(), target, account, group);
             return target;
         },
         0, false, {}},
        {"USERS.DAT: the sysop's own link is followed",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("USERS.DAT", testkit::readFile(b.data() / "USERS.DAT"));
             plant(b.data() / "USERS.DAT", target, 0, 0);
             return target;
         },
         0, true, {}},
        {"USERS.DAT: the account's link to its own file is followed",
         [&](HostileBbs& b, const testkit::TempDir& root) {
             fs::path target = root.write("USERS.DAT", testkit::readFile(b.data() / "USERS.DAT"));
             EXPECT_EQ(::chown(target.c_str(), account, group), 0);
             plant(b.data() / "USERS.DAT", target, account, group);
             return target;
         },
         0, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostileBbs bbs;
        testkit::TempDir root;
        const fs::path target = row.arrange(bbs, root);
        const std::string before = contentOf(target);
        testkit::RunResult r = bbs.run();
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        if (row.targetUntouched) {
            EXPECT_EQ(contentOf(target), before);
        } else {
            EXPECT_NE(contentOf(target), before);
        }
        const bool chartIsLink = fs::is_symlink(bbs.chart());
        if (row.exitCode != 0) {
            EXPECT_EQ(r.err.rfind("Runtime error " + std::to_string(row.exitCode) + " ", 0), 0u) << r.err;
            if (!chartIsLink) {
                EXPECT_EQ(testkit::readFile(bbs.chart()), previousChart);
            }
        } else {
            EXPECT_EQ(chartIsLink, std::string_view(row.name).starts_with("the chart")) << "a followed chart link stays a link";
            const std::string chart = testkit::readFile(bbs.chart());
            EXPECT_NE(chart, previousChart);
            EXPECT_EQ(chart.find("ROOT SECRET"), std::string::npos);
            if (!row.sameChartAsWithout.empty()) {
                EXPECT_EQ(chart, chartWithout(row.sameChartAsWithout));
            }
        }
    }
}

}  // namespace
