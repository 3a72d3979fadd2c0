// tallyrow-inspect --check against the real run: for each damaged or
// misconfigured tree, the run's outcome that --check states on its last line
// is the outcome the real tallyrow has on the same tree, in the same
// directory, with the same environment, for the same user.
#include <gtest/gtest.h>

#include <pwd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::BbsConfigBuilder;
using testkit::DoorInfoBuilder;
using testkit::NodeStatsBuilder;
using testkit::UserRecordBuilder;

const std::string previousChart = "PREVIOUS CHART\r\n";

// Node 1 of a BBS under C:\TOLVEN with every file a run reads, capture off,
// no port; the configuration and caller record are written at the run from
// the builders, so a row can change them.
struct Bbs {
    testkit::TempDir dir;
    BbsConfigBuilder config;
    DoorInfoBuilder caller;
    std::map<std::string, std::string> env;
    std::string tolven = "C:\\TOLVEN";
    std::string chartArgument;  // the run's second argument, when a row gives one

    Bbs() {
        config.dataPath("C:\\TOLVEN\\DATA").stringTablePath("C:\\TOLVEN\\STRS").capturePath("C:\\TOLVEN\\CAP");
        config.use25Lines(1).comPort(1).comParity('N').comDataBits(8).comStopBits(1);
        caller.userName("NIGHT OWL").stringTableNumber(1).secondsLeft(1800);
        dir.write("TOLVEN/STRS/STRS1.1", std::string(200 * 256, 'S'));
        fs::create_directories(home() / "CAP");
        dir.write("TOLVEN/DATA/USERS.DAT",
                  testkit::usersFile({UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).calls(7),
                                      UserRecordBuilder().name("TOM").upBytes(100)}));
        NodeStatsBuilder().weekUpBytes(1234567).weekCalls(345).writeTo(data() / "bbs1.dat");
        NodeStatsBuilder().weekDnBytes(98765432).writeTo(data() / "bbs2.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        dir.write("TOLVEN/DATA/talrow.pcb", previousChart);
    }

    fs::path home() const { return dir.path() / "TOLVEN"; }
    fs::path data() const { return home() / "DATA"; }
    fs::path chart() const { return data() / "talrow.pcb"; }

    bool writeConfig = true;

    // The records from the builders, where a row has put nothing else.
    void writeRecords() const {
        auto absent = [](const fs::path& p) { return fs::symlink_status(p).type() == fs::file_type::not_found; };
        if (writeConfig && absent(home() / "CONFIG.1")) config.writeTo(home() / "CONFIG.1");
        if (absent(data() / "TOLDOOR.1")) caller.write(data() / "TOLDOOR.1");
    }

    testkit::RunOptions options(bool unprivileged) const {
        testkit::RunOptions o;
        o.clearEnvironment = true;
        o.workingDirectory = dir.str();
        o.env = env;
        o.env["TALLYROW_DRIVE_C"] = dir.str();
        o.unprivileged = unprivileged;
        return o;
    }
};

void makeFifo(const fs::path& p) {
    fs::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
}
void linkTo(const fs::path& p, const char* target) {
    fs::remove(p);
    fs::create_symlink(target, p);
}
void readOnly(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

std::string lastLine(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t cut = text.rfind('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Every name under `root` with its kind, size and time of change: what a
// check that changes nothing leaves as it found it (the bytes of files the
// running user may not read included).
std::vector<std::string> stateOf(const fs::path& root) {
    std::vector<std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        state.push_back(entry.path().string() + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                        " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                        std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec));
    }
    std::sort(state.begin(), state.end());
    return state;
}

struct Row {
    const char* name;
    std::function<void(Bbs&)> arrange;
    int exitCode;               // what the real run gives, for the record
    bool unprivileged = false;  // as root, run both as the unprivileged user
};

TEST(InspectCheckPredictsTheRun, EveryDamagedTree) {
    const std::vector<Row> rows{
        {"clean", [](Bbs&) {}, 0},
        {"user name length byte above capacity",
         [](Bbs& b) {
             b.dir.write("TOLVEN/DATA/USERS.DAT",
                         testkit::usersFile({UserRecordBuilder().name("LONG", 200).upBytes(5)}));
         },
         0},
        {"no user base", [](Bbs& b) { fs::remove(b.data() / "USERS.DAT"); }, 2},
        {"no whole user record", [](Bbs& b) { b.dir.write("TOLVEN/DATA/USERS.DAT", Bytes(999, 0)); }, 100},
        {"empty user base", [](Bbs& b) { b.dir.write("TOLVEN/DATA/USERS.DAT", ""); }, 100},
        {"user base is a directory",
         [](Bbs& b) {
             fs::remove(b.data() / "USERS.DAT");
             fs::create_directory(b.data() / "USERS.DAT");
         },
         5},
        {"user base is a FIFO", [](Bbs& b) { makeFifo(b.data() / "USERS.DAT"); }, 5},
        {"user base is /dev/zero", [](Bbs& b) { linkTo(b.data() / "USERS.DAT", "/dev/zero"); }, 5},
        {"user base of mode 0444", [](Bbs& b) { readOnly(b.data() / "USERS.DAT"); }, 5},
        {"user base of mode 0444, unprivileged", [](Bbs& b) { readOnly(b.data() / "USERS.DAT"); }, 5, true},
        {"user base this user may write but not read",
         [](Bbs& b) { fs::permissions(b.data() / "USERS.DAT", fs::perms::owner_write | fs::perms::others_read); }, 5,
         true},
        {"short node file", [](Bbs& b) { NodeStatsBuilder().fileSize(100).writeTo(b.data() / "bbs1.dat"); }, 100},
        {"second node file short", [](Bbs& b) { NodeStatsBuilder().fileSize(349).writeTo(b.data() / "bbs2.dat"); },
         100},
        {"no first node file: no footer", [](Bbs& b) { fs::remove(b.data() / "bbs1.dat"); }, 0},
        {"first node file is a FIFO: no footer", [](Bbs& b) { makeFifo(b.data() / "bbs1.dat"); }, 0},
        {"second node file is a FIFO", [](Bbs& b) { makeFifo(b.data() / "bbs2.dat"); }, 0},
        {"first node file is /dev/zero", [](Bbs& b) { linkTo(b.data() / "bbs1.dat", "/dev/zero"); }, 0},
        {"node file of mode 0444", [](Bbs& b) { readOnly(b.data() / "bbs1.dat"); }, 5},
        {"node file after a gap", [](Bbs& b) { NodeStatsBuilder().writeTo(b.data() / "bbs4.dat"); }, 0},
        {"short configuration", [](Bbs& b) { b.config.fileSize(9999); }, 100},
        {"no configuration", [](Bbs& b) { b.writeConfig = false; }, 1},
        {"configuration is a FIFO", [](Bbs& b) { makeFifo(b.home() / "CONFIG.1"); }, 1},
        {"configuration this user may not read: no data path",
         [](Bbs& b) {
             b.config.writeTo(b.home() / "CONFIG.1");
             fs::permissions(b.home() / "CONFIG.1", fs::perms::owner_write | fs::perms::others_read);
         },
         2, true},
        {"configuration of mode 0444: no data path",
         [](Bbs& b) {
             b.config.writeTo(b.home() / "CONFIG.1");
             readOnly(b.home() / "CONFIG.1");
         },
         2},
        {"configuration text too long", [](Bbs& b) { b.config.comVector("$0D", 9); }, 0},
        {"caller record short", [](Bbs& b) { b.dir.write("TOLVEN/DATA/TOLDOOR.1", Bytes(10, 0)); }, 100},
        {"caller record is a FIFO", [](Bbs& b) { makeFifo(b.data() / "TOLDOOR.1"); }, 0},
        {"caller record of mode 0444: not read",
         [](Bbs& b) {
             b.caller.write(b.data() / "TOLDOOR.1");
             readOnly(b.data() / "TOLDOOR.1");
         },
         0},
        {"second door record short",
         [](Bbs& b) {
             b.config.useSxDoor(1);
             b.dir.write("TOLVEN/DATA/SXDOOR.1", Bytes(100, 0));
         },
         100},
        {"second door record asks for capture into a missing folder",
         [](Bbs& b) {
             b.config.useSxDoor(1);
             DoorInfoBuilder().captureOn().stringTableNumber(1).write(b.data() / "SXDOOR.1");
             fs::remove_all(b.home() / "CAP");
         },
         3},
        {"short string table", [](Bbs& b) { b.dir.write("TOLVEN/STRS/STRS1.1", std::string(256 * 149, 'S')); }, 100},
        {"string table of 150 records", [](Bbs& b) { b.dir.write("TOLVEN/STRS/STRS1.1", std::string(256 * 150, 'S')); },
         0},
        {"string table is a FIFO", [](Bbs& b) { makeFifo(b.home() / "STRS" / "STRS1.1"); }, 0},
        {"string table is /dev/zero", [](Bbs& b) { linkTo(b.home() / "STRS" / "STRS1.1", "/dev/zero"); }, 0},
        {"TALROW.INI is a FIFO", [](Bbs& b) { makeFifo(b.dir.path() / "TALROW.INI"); }, 0},
        {"TALROW.INI is /dev/zero", [](Bbs& b) { linkTo(b.dir.path() / "TALROW.INI", "/dev/zero"); }, 0},
        {"data path on an unmapped drive", [](Bbs& b) { b.config.dataPath("D:\\TOLVEN\\DATA"); }, 3},
        {"data path that is not there", [](Bbs& b) { b.config.dataPath("C:\\TOLVEN\\NODATA"); }, 3},
        {"capture into a missing folder",
         [](Bbs& b) {
             b.caller.captureOn();
             fs::remove_all(b.home() / "CAP");
         },
         3},
        {"capture file of mode 0444",
         [](Bbs& b) {
             b.caller.captureOn();
             b.dir.write("TOLVEN/CAP/TOLCAP.1", "old capture");
             readOnly(b.home() / "CAP" / "TOLCAP.1");
         },
         5},
        {"capture file is a FIFO",
         [](Bbs& b) {
             b.caller.captureOn();
             makeFifo(b.home() / "CAP" / "TOLCAP.1");
         },
         5},
        {"capture folder that takes no new file",
         [](Bbs& b) {
             b.caller.captureOn();
             fs::permissions(b.home() / "CAP", fs::perms::owner_read | fs::perms::owner_exec);
         },
         5, true},
        {"capture into an existing file",
         [](Bbs& b) {
             b.caller.captureOn();
             b.dir.write("TOLVEN/CAP/TOLCAP.1", "old capture");
         },
         0},
        {"chart of mode 0444", [](Bbs& b) { readOnly(b.chart()); }, 5},
        {"chart is a directory",
         [](Bbs& b) {
             fs::remove(b.chart());
             fs::create_directory(b.chart());
         },
         5},
        {"data folder takes no new file, chart there: written in place",
         [](Bbs& b) {
             fs::permissions(b.data(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         0, true},
        {"data folder takes no new file, no chart yet",
         [](Bbs& b) {
             fs::remove(b.chart());
             fs::permissions(b.data(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         5, true},
        {"chart is a link to /dev/null", [](Bbs& b) { linkTo(b.chart(), "/dev/null"); }, 0},
        {"heap too small for the door blocks", [](Bbs& b) { b.env["TALLYROW_HEAP"] = "40000"; }, 203},
        {"heap just large enough", [](Bbs& b) { b.env["TALLYROW_HEAP"] = "52494"; }, 0},
        {"FOSSIL configured but absent",
         [](Bbs& b) {
             b.config.comDriver(1).comBaudRate(2400);
             b.env["TALLYROW_FOSSIL"] = "absent";
         },
         1},
        {"FOSSIL port on a device that is not there",
         [](Bbs& b) {
             b.config.comDriver(1).comBaudRate(2400);
             b.env["TALLYROW_FOSSIL_PORT0"] = (b.dir.path() / "no-tty").string();
         },
         1},
        {"FOSSIL configured and answering", [](Bbs& b) { b.config.comDriver(1).comBaudRate(2400); }, 0},
        {"UART rate whose divisor does not fit: the port stays closed",
         [](Bbs& b) { b.config.comDriver(2).comBaudRate(65536); }, 0},
        {"I/O trace that is a FIFO without a reader: a warning",
         [](Bbs& b) {
             makeFifo(b.dir.path() / "trace");
             b.config.comDriver(2).comBaudRate(2400);
             b.env["TALLYROW_IO_TRACE"] = (b.dir.path() / "trace").string();
         },
         0},
        {"a chart of the caller's choosing", [](Bbs& b) { b.chartArgument = "week.pcb"; }, 0},
        {"a chart name in a directory that is not there", [](Bbs& b) { b.chartArgument = "NOWHERE/week.pcb"; },
         3},
        {"a chart name of a read-only file",
         [](Bbs& b) {
             b.chartArgument = "week.pcb";
             b.dir.write("week.pcb", "last week");
             readOnly(b.dir.path() / "week.pcb");
         },
         5},
        {"a chart name of a link to /dev/null",
         [](Bbs& b) {
             b.chartArgument = "week.pcb";
             linkTo(b.dir.path() / "week.pcb", "/dev/null");
         },
         0},
        {"a chart named after the user base", [](Bbs& b) { b.chartArgument = "c:\\tolven\\data\\users.dat"; }, 5},
        {"a chart named after a node file", [](Bbs& b) { b.chartArgument = "TOLVEN/DATA/BBS1.DAT"; }, 5},
        {"a chart named after TALROW.INI", [](Bbs& b) { b.chartArgument = "talrow.ini"; }, 5},
        {"a chart named after the first missing node file", [](Bbs& b) { b.chartArgument = "TOLVEN/DATA/BBS3.DAT"; },
         5},
        {"a chart past the first missing node file", [](Bbs& b) { b.chartArgument = "TOLVEN/DATA/bbs4.dat"; }, 0},
        {"a chart named after a missing TALROW.INI",
         [](Bbs& b) {
             fs::remove(b.dir.path() / "TALROW.INI");
             b.chartArgument = "TALROW.INI";
         },
         5},
        {"a chart named after a missing string table",
         [](Bbs& b) {
             fs::remove(b.home() / "STRS" / "STRS1.1");
             b.chartArgument = "TOLVEN/STRS/strs1.1";
         },
         5},
        {"a chart named after the missing user base",
         [](Bbs& b) {
             fs::remove(b.data() / "USERS.DAT");
             b.chartArgument = "TOLVEN/DATA/USERS.DAT";
         },
         2},
        {"a chart on standard output", [](Bbs& b) { b.chartArgument = "-"; }, 0},
        {"QUICK skips a short string table",
         [](Bbs& b) {
             b.chartArgument = "quick";
             b.dir.write("TOLVEN/STRS/STRS1.1", std::string(256 * 10, 'S'));
         },
         0},
        {"TOLVEN as a host path", [](Bbs& b) { b.tolven = b.home().string(); }, 0},
        {"TALROW.INI that is no list of codes",
         [](Bbs& b) { b.dir.write("TALROW.INI", "\xEF\xBB\xBF@X1F\r\n; colours\r\n@X1\r\n@X1f\r\n@X00\r\n"); }, 0},
    };
    const bool root = ::geteuid() == 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bbs bbs;
        row.arrange(bbs);
        bbs.writeRecords();
        const bool unprivileged = row.unprivileged && root;
        if (unprivileged) testkit::handOverTree(bbs.dir.path());

        testkit::RunOptions options = bbs.options(unprivileged);
        std::vector<std::string> checkArgs{"--check", bbs.tolven, "1"}, runArgs{"1"};
        if (!bbs.chartArgument.empty()) {
            checkArgs.push_back(bbs.chartArgument);
            runArgs.push_back(bbs.chartArgument);
        }
        const std::vector<std::string> before = stateOf(bbs.dir.path());
        const testkit::RunResult check = testkit::run(TALLYROW_INSPECT_BINARY, checkArgs, options);
        // The check runs the run's own code, and changes nothing.
        EXPECT_EQ(stateOf(bbs.dir.path()), before);
        options.env["TOLVEN"] = bbs.tolven;
        const testkit::RunResult run = testkit::run(testkit::tallyrowBinary(), runArgs, options);

        const std::string predicted = lastLine(check.out);
        ASSERT_EQ(predicted.rfind("run: exit ", 0), 0u) << check.out << check.err;
        EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
        EXPECT_EQ(predicted.rfind("run: exit " + std::to_string(run.exitCode) + ", ", 0), 0u)
            << predicted << "\nthe run: " << run.err;
        const std::string what = predicted.substr(predicted.find(", ") + 2);
        if (run.exitCode == 0 && bbs.chartArgument == "-") {
            EXPECT_EQ(what, "chart standard output written with its footer");
            EXPECT_NE(run.out.find("Total Upload/Week"), std::string::npos) << run.out;
        } else if (run.exitCode == 0) {
            const fs::path chart = bbs.chartArgument.empty() ? bbs.chart() : bbs.dir.path() / bbs.chartArgument;
            const bool footer = testkit::readFile(chart).find("Total Upload/Week") != std::string::npos;
            const std::string host = fs::is_symlink(chart) ? fs::read_symlink(chart).string() : chart.string();
            EXPECT_EQ(what.rfind("chart " + host + " written", 0), 0u) << what;
            if (!fs::is_symlink(chart)) {
                EXPECT_EQ(what.ends_with(" with its footer"), footer) << what;
            }
        } else if (what.rfind("Runtime error ", 0) == 0) {
            // The run names the same place (the DOS name, or what it did).
            const std::string place = what.substr(what.find(" at ") + 4);
            EXPECT_NE(run.err.find(place.substr(place.find(' ') + 1)), std::string::npos) << what << "\n" << run.err;
        } else {
            EXPECT_NE(run.out.find(what.substr(0, what.find('.'))), std::string::npos) << what << "\n" << run.out;
        }
        // Nothing to report is only the run line; anything else, or a run
        // that fails, is exit 1.
        const bool alone = check.out == predicted + "\n";
        EXPECT_EQ(check.exitCode, alone && run.exitCode == 0 ? 0 : 1) << check.out;
    }
}

// What --check says about what the run meets and goes on with, before the
// run line.
TEST(InspectCheckPredictsTheRun, SaysWhatTheRunDoesOnTheWay) {
    struct Case {
        const char* name;
        std::function<void(Bbs&)> arrange;
        std::vector<std::string> lines;  // each found in the output
        bool unprivileged = false;
        std::vector<std::string> absent = {};  // none found in the output
    };
    const std::vector<Case> cases{
        {"clean: the run line stands alone", [](Bbs&) {}, {}},
        {"TALROW.INI line by line",
         [](Bbs& b) { b.dir.write("TALROW.INI", "\xEF\xBB\xBF@X1F\r\n; colours\r\n@X1\r\n@X1f\r\n@X00\r\n@X07\r\n"); },
         {"TALROW.INI line 1: starts with a byte-order mark, which the run writes into the chart as code 1 "
          "\"\\xEF\\xBB\\xBF@\"",
          "TALROW.INI line 2: a ';' comment is no comment here: the run writes its first four characters as code 2 "
          "; co",
          "TALROW.INI line 3: code 3 @X1 is shorter than four characters; written as it stands",
          "TALROW.INI line 4: code 4 @X1f has a lower-case hex digit: written as it stands, and tallyrow-view --png "
          "(libansilove) refuses to draw the chart",
          "TALROW.INI line 5: code 5 @X00 is black on black here, but some BBS software reads @X00 as \"save the "
          "colour\"",
          "TALROW.INI: 6 lines, so codes 7 to 9 are empty"}},
        {"TALROW.INI bytes outside 20h-7Eh, and a byte-order mark after line 1",
         [](Bbs& b) {
             b.dir.write("TALROW.INI", "@X1\x1A\r\n\xEF\xBB\xBF@X1E\r\n@\rX9\r\n@X\x1B" "1\r\n\x9A" "X17\r\n");
         },
         {"TALROW.INI line 1: code 1 \"@X1\\x1A\" holds bytes outside 20h-7Eh: the run writes 1Ah, CR and LF as "
          "blanks, any other byte as it stands",
          "TALROW.INI line 2: holds a byte-order mark after the file's start, which the run writes into the chart "
          "as code 2 \"\\xEF\\xBB\\xBF@\"",
          "TALROW.INI line 3: code 3 \"@\\x0DX9\" holds bytes outside 20h-7Eh: the run writes 1Ah, CR and LF as "
          "blanks",
          "TALROW.INI line 4: code 4 \"@X\\x1B1\" holds bytes outside 20h-7Eh, which the run writes as they stand",
          "TALROW.INI line 5: code 5 \"\\x9AX17\" holds bytes outside 20h-7Eh, which the run writes as they stand"},
         false,
         {"line 2: starts with a byte-order mark", "line 1: starts with"}},
        {"no first node file",
         [](Bbs& b) { fs::remove(b.data() / "bbs1.dat"); },
         {"C:\\TOLVEN\\DATA\\bbs1.dat: not there, so the chart has no footer",
          "run: exit 0, chart " + std::string("<chart>") + " written without a footer"}},
        {"configuration of mode 0444",
         [](Bbs& b) {
             b.config.writeTo(b.home() / "CONFIG.1");
             readOnly(b.home() / "CONFIG.1");
         },
         {"C:\\TOLVEN\\CONFIG.1: read-only; the run opens record files for reading and writing, so it goes on "
          "without it and has no data path",
          "run: exit 2, Runtime error 2 at open \\USERS.DAT"}},
        {"configuration this user may not read",
         [](Bbs& b) {
             b.config.writeTo(b.home() / "CONFIG.1");
             fs::permissions(b.home() / "CONFIG.1", fs::perms::owner_write | fs::perms::others_read);
         },
         {"C:\\TOLVEN\\CONFIG.1: cannot be opened for reading and writing by this user (error 5); the run goes on "
          "without it: no data path",
          "run: exit 2, Runtime error 2 at open \\USERS.DAT"},
         true},
        {"caller record this user may not read",
         [](Bbs& b) {
             b.caller.write(b.data() / "TOLDOOR.1");
             fs::permissions(b.data() / "TOLDOOR.1", fs::perms::owner_write | fs::perms::others_read);
         },
         {"C:\\TOLVEN\\DATA\\TOLDOOR.1: cannot be opened for reading and writing by this user (error 5); the run "
          "goes on without this door record",
          "run: exit 0, chart <chart> written with its footer"},
         true},
        {"data path on an unmapped drive",
         [](Bbs& b) { b.config.dataPath("D:\\TOLVEN\\DATA"); },
         {"D:\\TOLVEN\\DATA\\USERS.DAT: not there; the run stops with run-time error 3",
          "run: exit 3, Runtime error 3 at open D:\\TOLVEN\\DATA\\USERS.DAT"}},
        {"data folder takes no new file",
         [](Bbs& b) {
             fs::permissions(b.data(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         {"<chart>: its directory takes no new file from this user, so the run writes the chart in place",
          "run: exit 0, chart <chart> written in place with its footer"},
         true},
        {"capture folder missing",
         [](Bbs& b) {
             b.caller.captureOn();
             fs::remove_all(b.home() / "CAP");
         },
         {"run: exit 3, Runtime error 3 at open capture file C:\\TOLVEN\\CAP\\TOLCAP.1"}},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bbs bbs;
        c.arrange(bbs);
        bbs.writeRecords();
        const bool unprivileged = c.unprivileged && root;
        if (unprivileged) testkit::handOverTree(bbs.dir.path());
        const auto check =
            testkit::run(TALLYROW_INSPECT_BINARY, {"--check", "C:\\TOLVEN", "1"}, bbs.options(unprivileged));
        if (c.lines.empty()) {
            EXPECT_EQ(check.exitCode, 0);
            EXPECT_EQ(check.out, "run: exit 0, chart " + bbs.chart().string() + " written with its footer\n");
        }
        for (std::string line : c.lines) {
            if (auto at = line.find("<chart>"); at != std::string::npos) line.replace(at, 7, bbs.chart().string());
            EXPECT_NE(check.out.find(line), std::string::npos) << line << "\n" << check.out;
        }
        for (const std::string& text : c.absent) EXPECT_EQ(check.out.find(text), std::string::npos) << check.out;
    }
}

// A configuration of another account whose folders leave the BBS tree: the
// run stops with 3 at the first one it uses, and the check says so. Root
// only: the configuration is given to the unprivileged account.
TEST(InspectCheckPredictsTheRun, AnotherAccountsFoldersOutsideTheTree) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the configuration to another account needs root";
    testkit::TempDir outside;
    outside.write("data/USERS.DAT", testkit::usersFile({UserRecordBuilder().name("ROOT SECRET").upBytes(999)}));
    outside.write("cap/TOLCAP.1", "root's log\r\n");
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    struct Case {
        const char* name;
        std::function<void(Bbs&)> arrange;
        std::string place;
    };
    const std::vector<Case> cases{
        {"the data path", [&](Bbs& b) { b.config.dataPath((outside.path() / "data").string()); },
         "data path " + (outside.path() / "data").string() + " of C:\\TOLVEN\\CONFIG.1"},
        {"the string table path, climbing", [&](Bbs& b) { b.config.stringTablePath("C:\\..\\..\\..\\STRS"); },
         "string table path C:\\..\\..\\..\\STRS of C:\\TOLVEN\\CONFIG.1"},
        {"the capture path",
         [&](Bbs& b) {
             b.caller.captureOn();
             b.config.capturePath((outside.path() / "cap").string());
         },
         "capture path " + (outside.path() / "cap").string() + " of C:\\TOLVEN\\CONFIG.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bbs bbs;
        c.arrange(bbs);
        bbs.writeRecords();
        ASSERT_EQ(::chown((bbs.home() / "CONFIG.1").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        testkit::RunOptions options = bbs.options(false);
        const testkit::RunResult check = testkit::run(TALLYROW_INSPECT_BINARY, {"--check", "C:\\TOLVEN", "1"}, options);
        options.env["TOLVEN"] = bbs.tolven;
        const testkit::RunResult run = testkit::run(testkit::tallyrowBinary(), {"1"}, options);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_EQ(lastLine(check.out), "run: exit 3, Runtime error 3 at " + c.place) << check.out;
        EXPECT_EQ(check.exitCode, 1);
    }
}

}  // namespace
