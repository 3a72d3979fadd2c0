// What the real program says on standard error when a sysop's set-up is
// wrong: one failure line per failing run, naming the host path and the
// host's reason; hints for files that are there but were refused; the dated
// summary line of TALLYROW_LOG=summary.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

// Runs the real tallyrow binary against small temporary BBS trees and compares its exit code and
// standard error with expected text. A Tree starts out in working order, a table row may then
// damage it, and runCase starts the program on it with a cleared environment. Expected lines carry
// <root> until withRoot puts in the directory of the tree in use, which is not known when the
// table is built. The constant here marks an environment variable that the run should be without;
// its leading control byte keeps it apart from ordinary values.
const char* const unset = "\x01unset";

// Node 1 of a BBS under drive C: = the temporary directory: home C:\TOLVEN,
// data, string table and capture directory C:\TOLVEN\DATA, two users; the
// run's working directory is the temporary directory.
struct Tree {
    testkit::TempDir dir;

    // Leaves a tree on which a plain run of node 1 succeeds, so a failure in a case comes from
    // what that case changed. Both files are needed for that: without USERS.DAT the run stops with
    // error 2.
    Tree() {
        config().writeTo(home() / "CONFIG.1");
        // The number of records shows up later: the summary test expects "2 rows" from exactly
        // these two users.
        dir.write("TOLVEN/DATA/USERS.DAT",
                  testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP").upBytes(1234567),
                                      testkit::UserRecordBuilder().name("TOM").upBytes(100)}));
    }
    // Returns a fresh builder on each call, so a case can add settings, such as the FOSSIL ones,
    // and write CONFIG.1 again over the constructor's version. The three paths share one
    // directory, which is why cases place TOLDOOR.1 and STRS0.1 beside USERS.DAT.
    static testkit::BbsConfigBuilder config() {
        testkit::BbsConfigBuilder b;
        b.dataPath("C:\\TOLVEN\\DATA").stringTablePath("C:\\TOLVEN\\DATA").capturePath("C:\\TOLVEN\\DATA").use25Lines(1);
        return b;
    }
    fs::path home() const { return dir.path() / "TOLVEN"; }
    fs::path data() const { return home() / "DATA"; }
    std::string root() const { return dir.str(); }
};

// One misconfiguration and everything the program must say about it. The text fields may hold
// <root>, because the table is filled before any tree exists.
struct Case {
    const char* name;
    // May be nullptr for a case that needs only other variables or arguments; the loop tests it
    // before calling, as calling an empty std::function throws.
    std::function<void(Tree&)> setUp;
    std::map<std::string, std::string> env;  // over TOLVEN=C:\TOLVEN and TALLYROW_DRIVE_C=<root>
    std::vector<std::string> args;
    bool unprivileged;  // run as a user the permission bits bind
    // Equals the run-time error number when the run is stopped by one, is 1 for a start-up fault,
    // and 0 when only optional files were refused.
    int exitCode;
    // Standard error, line by line; "<root>" stands for the tree's directory.
    std::vector<std::string> err;
};

// Works on its own copy and replaces each <root> in turn. With root /tmp/a, "<root>/srv" becomes
// "/tmp/a/srv".
std::string withRoot(std::string text, const std::string& root) {
    // The search goes on behind the inserted directory, not inside it, so a directory that itself
    // contained the marker could not make the loop run forever.
    for (std::size_t at = text.find("<root>"); at != std::string::npos; at = text.find("<root>", at + root.size()))
        text.replace(at, 6, root);
    return text;
}

// Starts the program on a tree that is already set up. Only the values of env go through withRoot;
// args are passed as written, so a <root> in an argument would reach the program literally.
testkit::RunResult runCase(Tree& tree, const std::map<std::string, std::string>& env,
                           const std::vector<std::string>& args, bool unprivileged) {
    testkit::RunOptions options;
    // Without this, a TALLYROW_ variable or TZ set in the developer's shell could change the
    // messages under test.
    options.clearEnvironment = true;
    // Relative chart names such as week.pcb or one.pcb land in the tree because of this, and the
    // expected host paths count on it.
    options.workingDirectory = tree.root();
    options.env = {{"TALLYROW_DRIVE_C", tree.root()}, {"TOLVEN", "C:\\TOLVEN"}};
    // Assigning by key replaces a default of the same name, so the defaults have to be in place
    // first. A case giving TALLYROW_DRIVE_C as <root>/srv thus overrides the plain root.
    for (const auto& [k, v] : env) options.env[k] = withRoot(v, tree.root());
    if (unprivileged) {
        // Comes after the case's setUp, so that files it created or whose mode it changed are
        // already there when the tree is handed over.
        testkit::handOverTree(tree.dir.path());
        options.unprivileged = true;
    }
    return testkit::run(testkit::tallyrowBinary(), args, options);
}

// Mode 0464 leaves the write bit with the group alone, so the expected reason is the host's
// "Permission denied" and not the read-only wording. Cases that use it must set unprivileged,
// since root is not held back by permission bits.
void makeUnwritable(const fs::path& file) { ::chmod(file.c_str(), 0464); }  // a write bit, not for the owner
// With mode 0444 the expected reason is "read-only (no write permission bit)". The user base and
// configuration cases expect it without switching user, so the refusal must hold even when the
// tests run as root.
void makeReadOnly(const fs::path& file) { ::chmod(file.c_str(), 0444); }    // no write bit: read-only

TEST(RunReport, EveryMisconfigurationEndsWithOneLineNamingTheHostSide) {
    // Expected behind the host path where a configuration or a folder on drive C: is missing. A
    // fault of the file itself in an existing folder is reported without it, as are relative names
    // and /dev/full.
    const std::string drive = " (drive C: is TALLYROW_DRIVE_C=<root>)";
    // The DOS name appears both in the stop's line and in the failure line, ahead of the host
    // path.
    const std::string users = "C:\\TOLVEN\\DATA\\USERS.DAT";
    // A start-up fault gives one line; a run-time error gives the "Runtime error" line first and
    // the failure line last, with hints about skipped files in between. The order inside err
    // matters, since the whole text is compared.
    const Case cases[] = {
        // Start-up screens: the screen on standard output, the line on
        // standard error.
        {"TOLVEN unset", nullptr, {{"TOLVEN", unset}}, {"1"}, false, 1,
         {"tallyrow: node 1: TOLVEN is not set: it names the BBS home directory, such as C:\\TOLVEN or a host "
          "path (exit 1)"}},
        {"no node number", nullptr, {}, {"0"}, false, 1,
         {"tallyrow: no node number 1 to 225 on the command line, got \"0\" (exit 1)"}},
        {"no arguments", nullptr, {}, {}, false, 1, {"tallyrow: no node number 1 to 225 on the command line (exit 1)"}},
        {"drive C: at the wrong folder", nullptr, {{"TALLYROW_DRIVE_C", "<root>/srv"}}, {"1"}, false, 1,
         {"tallyrow: node 1: configuration C:\\TOLVEN\\CONFIG.1 does not exist: <root>/srv/TOLVEN/CONFIG.1 (drive "
          "C: is TALLYROW_DRIVE_C=<root>/srv): no folder <root>/srv (exit 1)"}},
        {"home directory without the configuration", nullptr, {}, {"2"}, false, 1,
         {"tallyrow: node 2: configuration C:\\TOLVEN\\CONFIG.2 does not exist: <root>/TOLVEN/CONFIG.2" + drive +
          ": No such file or directory (exit 1)"}},
        {"configured FOSSIL switched off",
         [](Tree& t) { Tree::config().comDriver(1).comBaudRate(2400).comPort(1).writeTo(t.home() / "CONFIG.1"); },
         {{"TALLYROW_FOSSIL", "absent"}}, {"1"}, false, 1,
         {"tallyrow: node 1: the FOSSIL driver does not answer on port 1: TALLYROW_FOSSIL=absent (exit 1)"}},
        {"FOSSIL port device missing",
         [](Tree& t) { Tree::config().comDriver(1).comBaudRate(2400).comPort(1).writeTo(t.home() / "CONFIG.1"); },
         {{"TALLYROW_FOSSIL_PORT0", "<root>/ttyS0"}}, {"1"}, false, 1,
         {"tallyrow: node 1: the FOSSIL driver does not answer on port 1: TALLYROW_FOSSIL_PORT0=<root>/ttyS0 does "
          "not open as a serial device (exit 1)"}},
        // Run-time errors: the stop's line, then the failure line with the
        // host path and the host's reason.
        {"host-path home, data path on an unmapped drive", nullptr,
         {{"TOLVEN", "<root>/TOLVEN"}, {"TALLYROW_DRIVE_C", unset}}, {"1"}, false, 3,
         {"Runtime error 3 at open " + users,
          "tallyrow: node 1: run-time error 3 (path not found) at open " + users +
              ": drive C: is not mapped, TALLYROW_DRIVE_C is not set (exit 3)"}},
        {"data directory missing", [](Tree& t) { fs::remove_all(t.data()); }, {}, {"1"}, false, 3,
         {"Runtime error 3 at open " + users,
          "tallyrow: node 1: run-time error 3 (path not found) at open " + users +
              ": <root>/TOLVEN/DATA/USERS.DAT: no folder <root>/TOLVEN/DATA" + drive + " (exit 3)"}},
        {"user base missing", [](Tree& t) { fs::remove(t.data() / "USERS.DAT"); }, {}, {"1"}, false, 2,
         {"Runtime error 2 at open " + users,
          "tallyrow: node 1: run-time error 2 (file not found) at open " + users +
              ": <root>/TOLVEN/DATA/USERS.DAT: No such file or directory (exit 2)"}},
        {"user base the runner may not write", [](Tree& t) { makeUnwritable(t.data() / "USERS.DAT"); }, {}, {"1"},
         true, 5,
         {"Runtime error 5 at open " + users,
          "tallyrow: node 1: run-time error 5 (access denied) at open " + users +
              ": <root>/TOLVEN/DATA/USERS.DAT: Permission denied (exit 5)"}},
        {"user base read-only", [](Tree& t) { makeReadOnly(t.data() / "USERS.DAT"); }, {}, {"1"}, false, 5,
         {"Runtime error 5 at open " + users,
          "tallyrow: node 1: run-time error 5 (access denied) at open " + users +
              ": <root>/TOLVEN/DATA/USERS.DAT: read-only (no write permission bit) (exit 5)"}},
        {"user base with no permission bit", [](Tree& t) { ::chmod((t.data() / "USERS.DAT").c_str(), 0000); }, {},
         {"1"}, false, 5,
         {"Runtime error 5 at open " + users,
          "tallyrow: node 1: run-time error 5 (access denied) at open " + users +
              ": <root>/TOLVEN/DATA/USERS.DAT: not readable (no read or write permission bit) (exit 5)"}},
        {"user base a folder", [](Tree& t) {
             // The file has to go first, because a directory cannot be created under a name that a
             // regular file holds.
             fs::remove(t.data() / "USERS.DAT");
             fs::create_directories(t.data() / "USERS.DAT");
         },
         {}, {"1"}, false, 5,
         {"Runtime error 5 at open " + users,
          "tallyrow: node 1: run-time error 5 (access denied) at open " + users +
              ": <root>/TOLVEN/DATA/USERS.DAT: Is a directory (exit 5)"}},
        {"empty user base", [](Tree& t) { t.dir.write("TOLVEN/DATA/USERS.DAT", ""); }, {}, {"1"}, false, 100,
         {"Runtime error 100 at read " + users,
          "tallyrow: node 1: run-time error 100 (read error, a record file shorter than one record) at read " +
              users + ": <root>/TOLVEN/DATA/USERS.DAT: 0 bytes, shorter than one record of 1000 (exit 100)"}},
        {"chart in a folder that is not there", nullptr, {}, {"1", "C:\\WEB\\week.pcb"}, false, 3,
         {"Runtime error 3 at create C:\\WEB\\week.pcb",
          "tallyrow: node 1: run-time error 3 (path not found) at create C:\\WEB\\week.pcb: <root>/WEB/week.pcb: no "
          "folder <root>/WEB" + drive + " (exit 3)"}},
        // No host file behind it: the failure line has no host side.
        {"kit's heap too small", nullptr, {{"TALLYROW_HEAP", "1000"}}, {"1"}, false, 203,
         {"Runtime error 203 at heap allocation of 1262 bytes",
          "tallyrow: node 1: run-time error 203 (out of memory) at heap allocation of 1262 bytes "
          "(exit 203)"}},
        // The chart's lines are written at its close.
        {"chart on a full disk", nullptr, {}, {"1", "/dev/full"}, false, 101,
         {"Runtime error 101 at close chart file",
          "tallyrow: node 1: run-time error 101 (write failure) at close chart file: /dev/full: No space left on "
          "device (exit 101)"}},
        // A control byte in a host path is shown as \xHH, in the DOS name as
        // its glyph, as the stop's line shows it.
        {"control byte in the chart's folder", nullptr, {}, {"1", "C:\\W\x01" "B\\week.pcb"}, false, 3,
         {"Runtime error 3 at create C:\\W\u263AB\\week.pcb",
          "tallyrow: node 1: run-time error 3 (path not found) at create C:\\W\u263AB\\week.pcb: \"<root>/W\\x01B/"
          "week.pcb\": no folder \"<root>/W\\x01B\"" + drive + " (exit 3)"}},
        {"byte that is not UTF-8 in the chart's folder", nullptr, {}, {"1", "C:\\W\xFF" "B\\week.pcb"}, false, 3,
         {"Runtime error 3 at create C:\\W\u00A0B\\week.pcb",
          "tallyrow: node 1: run-time error 3 (path not found) at create C:\\W\u00A0B\\week.pcb: \"<root>/W\\xFFB/"
          "week.pcb\": no folder \"<root>/W\\xFFB\"" + drive + " (exit 3)"}},
        // A relative name is shown from the working directory.
        {"relative chart in a folder that is not there", nullptr, {}, {"1", "WEB\\week.pcb"}, false, 3,
         {"Runtime error 3 at create WEB\\week.pcb",
          "tallyrow: node 1: run-time error 3 (path not found) at create WEB\\week.pcb: <root>/WEB/week.pcb: no "
          "folder <root>/WEB (exit 3)"}},
        // A configuration that is there but does not open for reading and
        // writing is skipped, and said so; the empty data path then stops
        // the run.
        {"configuration the runner may not write", [](Tree& t) { makeUnwritable(t.home() / "CONFIG.1"); }, {},
         {"1"}, true, 2,
         {"Runtime error 2 at open \\USERS.DAT",
          "tallyrow: node 1: C:\\TOLVEN\\CONFIG.1 (<root>/TOLVEN/CONFIG.1) exists but could not be opened for "
          "reading and writing: Permission denied; it is skipped",
          "tallyrow: node 1: run-time error 2 (file not found) at open \\USERS.DAT: /USERS.DAT: No such file or "
          "directory (exit 2)"}},
        {"configuration read-only", [](Tree& t) { makeReadOnly(t.home() / "CONFIG.1"); }, {}, {"1"}, false, 2,
         {"Runtime error 2 at open \\USERS.DAT",
          "tallyrow: node 1: C:\\TOLVEN\\CONFIG.1 (<root>/TOLVEN/CONFIG.1) exists but could not be opened for "
          "reading and writing: read-only (no write permission bit); it is skipped",
          "tallyrow: node 1: run-time error 2 (file not found) at open \\USERS.DAT: /USERS.DAT: No such file or "
          "directory (exit 2)"}},
        // Refused optional record files are named and the run goes on.
        {"door record and string table refused", [](Tree& t) {
             // Both files are written before their modes change; the other way round, the writes
             // could be refused by the very bits the case sets up.
             testkit::DoorInfoBuilder().userName("SYSOP").write(t.data() / "TOLDOOR.1");
             // The content is 51200 bytes long, so the file is not refused for being empty; the
             // hint expected for it comes from its mode.
             t.dir.write("TOLVEN/DATA/STRS0.1", std::string(200 * 256, 'S'));
             // The two files get different modes so that one run shows both reasons: read-only for
             // the door record, "Permission denied" for the string table. The door record's hint
             // is expected first.
             makeReadOnly(t.data() / "TOLDOOR.1");
             makeUnwritable(t.data() / "STRS0.1");
         },
         {}, {"1", "week.pcb"}, true, 0,
         {"tallyrow: node 1: C:\\TOLVEN\\DATA\\TOLDOOR.1 (<root>/TOLVEN/DATA/TOLDOOR.1) exists but could not be "
          "opened for reading and writing: read-only (no write permission bit); it is skipped",
          "tallyrow: node 1: C:\\TOLVEN\\DATA\\STRS0.1 (<root>/TOLVEN/DATA/STRS0.1) exists but could not be opened "
          "for reading and writing: Permission denied; it is skipped"}},
        {"a FIFO for the door record", [](Tree& t) { ::mkfifo((t.data() / "TOLDOOR.1").c_str(), 0666); }, {},
         {"1", "week.pcb"}, false, 0,
         {"tallyrow: node 1: C:\\TOLVEN\\DATA\\TOLDOOR.1 (<root>/TOLVEN/DATA/TOLDOOR.1) exists but could not be "
          "opened for reading and writing: not a regular file; it is skipped"}},
        {"a normal run says nothing", nullptr, {}, {"1"}, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps one case's removed files and changed modes from reaching
        // the next.
        Tree tree;
        if (c.setUp) c.setUp(tree);
        testkit::RunResult r = runCase(tree, c.env, c.args, c.unprivileged);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        std::string expected;
        // Each expected line gets its own line feed, so a missing final line end fails too. A case
        // with an empty err list therefore demands that standard error stays completely empty.
        for (const std::string& line : c.err) expected += withRoot(line, tree.root()) + "\n";
        EXPECT_EQ(r.err, expected);
    }
}

// --help and --version that cannot be written fail, and say so where they
// still can.
TEST(RunReport, HelpThatCannotBeWrittenSaysSo) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // After -c and the script, sh takes the next arguments as $0 and $1, here the binary and
        // the option. The exec replaces the shell, so the exit code is the program's own. Only
        // standard output goes to /dev/full, where writes fail; standard error is still captured.
        testkit::RunResult r =
            testkit::run("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", testkit::tallyrowBinary(), option});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "tallyrow: cannot write to standard output (exit 1)\n");
    }
}

// With TALLYROW_LOG=summary every run ends with one dated line: the chart
// and its size, or the failure line.
TEST(RunReport, SummaryLineDatesEveryEnding) {
    struct Row {
        // TZ strings count hours west of Greenwich as positive, the reverse of the printed offset:
        // CET-1 is one hour east and prints +01:00, while 3:30 prints -03:30.
        const char* zone;
        const char* offset;
    } zones[] = {{"UTC0", "+00:00"}, {"CET-1", "+01:00"}, {"<-0330>3:30", "-03:30"}};
    const std::string date = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}";
    for (const Row& z : zones) {
        SCOPED_TRACE(z.zone);
        Tree tree;
        std::map<std::string, std::string> env = {{"TALLYROW_LOG", "summary"}, {"TZ", z.zone}};
        testkit::RunResult r = runCase(tree, env, {"1"}, false);
        // Must stop the test on failure, because fs::file_size below throws when no chart was
        // written.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // No chart name is given in this run, so the chart is expected under its default name in
        // the data directory.
        const fs::path chart = tree.data() / "talrow.pcb";
        const std::string size = std::to_string(fs::file_size(chart));
        // The backslash before the offset is needed because a bare + would be a repeat sign in the
        // pattern. The tree has no node statistics files, hence the "no footer" ending.
        const std::string line = "^" + date + "\\" + z.offset + " tallyrow: node 1: chart C:\\\\TOLVEN\\\\DATA\\\\talrow\\.pcb \\(" +
                                 tree.root() + "/TOLVEN/DATA/talrow\\.pcb\\) written, 2 rows, " + size +
                                 " bytes, no footer: no C:\\\\TOLVEN\\\\DATA\\\\bbs1\\.dat\n$";
        // regex_match has to cover the whole text, so any further line on standard error fails the
        // test.
        EXPECT_TRUE(std::regex_match(r.err, std::regex(line))) << r.err << "\n" << line;

        // Removed only now, since the first run needed it; the second run on the same tree must
        // then stop with error 2.
        fs::remove(tree.data() / "USERS.DAT");
        r = runCase(tree, env, {"1", "week.pcb"}, false);
        ASSERT_EQ(r.exitCode, 2);
        // Only the summary line is dated, the stop's line before it is not. The .* cannot cross a
        // line end, so the failure must fit on one line.
        const std::string failed = "^Runtime error 2 at open C:\\\\TOLVEN\\\\DATA\\\\USERS\\.DAT\n" + date + "\\" +
                                   z.offset + " tallyrow: node 1: run-time error 2 \\(file not found\\) at open .*" +
                                   "No such file or directory \\(exit 2\\)\n$";
        EXPECT_TRUE(std::regex_match(r.err, std::regex(failed))) << r.err;
    }
    // Another value is no summary; a chart of one row says so.
    Tree tree;
    // Replaces the two-user base with a single record, which gives the singular "1 row" checked at
    // the end.
    tree.dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().upBytes(5)}));
    testkit::RunResult r = runCase(tree, {{"TALLYROW_LOG", "yes"}}, {"1"}, false);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // A relative chart name is shown with the absolute host path.
    r = runCase(tree, {{"TALLYROW_LOG", "summary"}}, {"1", "one.pcb"}, false);
    // Searches for a part of the line because the date in front varies. The comma after "1 row"
    // makes a wrong "1 rows" fail.
    EXPECT_NE(r.err.find(" tallyrow: node 1: chart one.pcb (" + tree.root() + "/one.pcb) written, 1 row, "),
              std::string::npos)
        << r.err;
}

}  // namespace
