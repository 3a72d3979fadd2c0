// The guide's cron lines as a sysop puts them in the BBS account's
// crontab: the step that makes the log, then each line run by /bin/sh as
// that account (nobody, when the suite runs as root) with cron's empty
// environment, against a BBS tree standing in for /srv/bbs. Only the paths
// are changed: the tree, the programs of this build, a log directory that
// takes no new file from the account, as /var/log does not. Then the
// guide's lines that enable a node's timer, on a root directory of the
// installed package's files.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/docs_tables.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = TALLYROW_SOURCE_DIR;

using testkit::replaceAll;

// The lines of every fenced block of `language` in the sysop's guide and
// then in the page of the top lists, in order: the chart's cron line, then
// the week's.
std::vector<std::string> guideLines(const std::string& language) {
    std::vector<std::string> lines = testkit::fencedLines("docs/sysop-guide.md", language);
    for (const std::string& line : testkit::fencedLines("docs/top-lists.md", language)) lines.push_back(line);
    return lines;
}

// The command of a crontab line: what follows the five time fields.
std::string cronCommand(const std::string& line) {
    std::istringstream fields(line);
    std::string field, command;
    for (int i = 0; i < 5; ++i) fields >> field;
    std::getline(fields >> std::ws, command);
    return command;
}

// The account the lines run as, and its group.
struct Account {
    std::string user, group;
};
Account bbsAccount() {
    const bool root = ::geteuid() == 0;
    const passwd* pw = root ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
    const group* gr = pw != nullptr ? ::getgrgid(pw->pw_gid) : nullptr;
    return {pw != nullptr ? pw->pw_name : "", gr != nullptr ? gr->gr_name : ""};
}

struct SrvBbs {
    testkit::TempDir dir;  // /srv/bbs
    testkit::TempDir log;  // /var/log
    SrvBbs() {
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").use25Lines(1).writeTo(dir.path() / "TOLVEN" /
                                                                                         "CONFIG.1");
        dir.write("TOLVEN/DATA/USERS.DAT",
                  testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP").upBytes(77),
                                      testkit::UserRecordBuilder().name("ANNA").upBytes(900)}));
        testkit::NodeStatsBuilder().weekCalls(3).writeTo(dir.path() / "TOLVEN" / "DATA" / "bbs1.dat");
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n");
        dir.write("top-exclude.txt", "SYSOP\n");
        // The programs where the account may run them.
        fs::create_directories(dir.path() / "bin");
        fs::copy_file(testkit::tallyrowBinary(), dir.path() / "bin" / "tallyrow");
        fs::copy_file(TALLYROW_TOP_FOR_PACKAGE, dir.path() / "bin" / "tallyrow-top");
        testkit::handOverTree(dir.path());
    }
    std::string logFile() const { return (log.path() / "tallyrow.log").string(); }
    std::string asHere(std::string line) const {
        line = replaceAll(line, "/usr/bin/tallyrow", (dir.path() / "bin" / "tallyrow").string());
        line = replaceAll(line, "/var/log/tallyrow.log", logFile());
        return replaceAll(line, "/srv/bbs", dir.str());
    }
    // /bin/sh -c LINE as the account, with cron's empty environment.
    testkit::RunResult asAccount(const std::string& line, std::map<std::string, std::string> env = {}) const {
        testkit::RunOptions cron;
        cron.clearEnvironment = true;
        cron.unprivileged = true;
        cron.workingDirectory = "/";
        cron.env = std::move(env);
        cron.env["HOME"] = "/";
        cron.env["SHELL"] = "/bin/sh";
        return testkit::run("/bin/sh", {"-c", asHere(line)}, cron);
    }
};

TEST(CronLines, TheGuidesLinesRunAsTheBbsAccount) {
    const std::vector<std::string> cron = guideLines("cron");
    ASSERT_EQ(cron.size(), 2u);
    std::string logStep;
    for (const std::string& line : guideLines("sh"))
        if (line.find("install ") != std::string::npos && line.find("/var/log/tallyrow.log") != std::string::npos)
            logStep = line;
    ASSERT_NE(logStep, "") << "the guide gives no step that makes the log";
    ASSERT_NE(logStep.find("-o bbs -g bbs"), std::string::npos) << logStep;

    SrvBbs bbs;
    const Account account = bbsAccount();
    ASSERT_NE(account.user, "");
    ::chmod(bbs.log.path().c_str(), 0555);

    // Without the log the shell stops before tallyrow starts.
    testkit::RunResult r = bbs.asAccount(cronCommand(cron[0]));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(bbs.dir.path() / "TOLVEN/DATA/talrow.pcb"));

    // The step, as root gives it (the account's own user gives it to itself).
    std::string step = replaceAll(logStep, "sudo ", "");
    step = replaceAll(step, "-o bbs -g bbs", "-o " + account.user + " -g " + account.group);
    ::chmod(bbs.log.path().c_str(), 0755);
    testkit::RunOptions asRoot;
    r = testkit::run("/bin/sh", {"-c", bbs.asHere(step)}, asRoot);
    ASSERT_EQ(r.exitCode, 0) << step << "\n" << r.err;
    ::chmod(bbs.log.path().c_str(), 0555);
    struct stat st {};
    ASSERT_EQ(::stat(bbs.logFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(::getpwuid(st.st_uid)->pw_name, account.user);

    // The chart's line.
    r = bbs.asAccount(cronCommand(cron[0]));
    ASSERT_EQ(r.exitCode, 0) << r.err << testkit::readFile(bbs.logFile());
    EXPECT_NE(testkit::readFile(bbs.dir.path() / "TOLVEN/DATA/talrow.pcb").find("@X1F"), std::string::npos);
    std::string log = testkit::readFile(bbs.logFile());
    EXPECT_TRUE(std::regex_search(log, std::regex("done!\n[-0-9T:+]{25} tallyrow: node 1: chart C:\\\\TOLVEN\\\\DATA\\\\"
                                                  "talrow\\.pcb \\(.*\\) written, 2 rows, [0-9]+ bytes\n$")))
        << log;

    // The line of the chart and the week's top uploaders, on a history it
    // starts itself.
    const std::string week = cronCommand(cron[1]);
    r = bbs.asAccount(week);
    ASSERT_EQ(r.exitCode, 0) << r.err << testkit::readFile(bbs.logFile());
    log = testkit::readFile(bbs.logFile()).substr(log.size());
    EXPECT_TRUE(std::regex_search(log, std::regex("\n[-0-9T:+]{25} tallyrow: node 1: chart .* written, 2 rows, [0-9]+ "
                                                  "bytes\n[-0-9T:+]{25} tallyrow-top: node 1: list .*/topweek\\.pcb "
                                                  "\\(.*\\) written, [0-9]+ rows?, [0-9]+ bytes, snapshot recorded\n$")))
        << log;
    EXPECT_TRUE(fs::exists(bbs.dir.path() / "TOLVEN/DATA/topweek.pcb"));
    EXPECT_TRUE(fs::exists(bbs.dir.path() / "top.db"));
}

// The guide's systemd lines on an installed tree: the environment file put
// in place, and the timer enabled with systemctl on that root (offline, so
// without --now, which starts it). systemctl edit asks for a running
// system and an editor: its drop-in is the sysop's.
TEST(CronLines, TheGuidesSystemdLinesEnableANode) {
    if (::access(TALLYROW_BUILD_DIR, W_OK) != 0) GTEST_SKIP() << "the build tree is not writable by this user";
    const testkit::RunResult found = testkit::run("/bin/sh", {"-c", "command -v systemctl"});
    if (found.exitCode != 0) GTEST_SKIP() << "systemctl is not installed (Debian: systemd)";
    std::vector<std::string> lines;
    const std::string guide = testkit::readDoc("docs/sysop-guide.md");
    const std::size_t at = guide.find("```sh\n", guide.find("## Running it weekly with systemd"));
    std::istringstream block(guide.substr(at + 6, guide.find("```", at + 6) - at - 6));
    for (std::string line; std::getline(block, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);

    testkit::TempDir root;
    testkit::RunOptions install;
    install.env["DESTDIR"] = root.str();
    testkit::RunResult r = testkit::run(TALLYROW_CMAKE_COMMAND, {"--install", TALLYROW_BUILD_DIR, "--prefix", "/usr"},
                                        install);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto onRoot = [&](std::string line) {
        line = replaceAll(line, "sudo ", "");
        line = replaceAll(line, "/usr/share/doc/tallyrow", root.str() + "/usr/share/doc/tallyrow");
        return replaceAll(line, "/etc/tallyrow", root.str() + "/etc/tallyrow");
    };
    r = testkit::run("/bin/sh", {"-c", onRoot(lines[0])});
    ASSERT_EQ(r.exitCode, 0) << lines[0] << r.err;
    const fs::path env = root.path() / "etc/tallyrow/node-1.env";
    EXPECT_EQ(testkit::readFile(env), testkit::readFile(source / "docs/systemd/node-1.env"));
    struct stat st {};
    ASSERT_EQ(::stat(env.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    std::string enable = replaceAll(lines[2], "sudo systemctl ", "systemctl --root=" + root.str() + " ");
    enable = replaceAll(enable, " --now", "");
    r = testkit::run("/bin/sh", {"-c", enable});
    ASSERT_EQ(r.exitCode, 0) << enable << r.err;
    const fs::path wanted = root.path() / "etc/systemd/system/timers.target.wants/tallyrow@1.timer";
    ASSERT_TRUE(fs::is_symlink(wanted)) << r.err;
    EXPECT_EQ(fs::read_symlink(wanted), "/usr/lib/systemd/system/tallyrow@.timer");
}

}  // namespace
