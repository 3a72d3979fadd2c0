// The weekly run as the sysop's guide sets it up: its cron line, and the systemd
// units with the example environment file, run against a BBS tree; the
// units checked by systemd-analyze; what the install and the package carry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/docs_tables.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = TALLYROW_SOURCE_DIR;
const fs::path units = source / "docs" / "systemd";

using testkit::replaceAll;

// The lines of the sysop guide's first fenced block of `language` after `heading`.
std::vector<std::string> guideBlock(const std::string& heading, const std::string& language) {
    const std::string readme = testkit::readFile(source / "docs" / "sysop-guide.md");
    std::size_t at = readme.find(heading);
    if (at == std::string::npos) return {};
    at = readme.find("```" + language + "\n", at);
    if (at == std::string::npos) return {};
    at += language.size() + 4;
    const std::size_t end = readme.find("```", at);
    std::vector<std::string> lines;
    std::istringstream in(readme.substr(at, end - at));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A BBS at `root` as the guide's examples have it at /srv/bbs: home
// TOLVEN on drive C:, TALROW.INI in /srv/bbs with codes of its own.
struct SrvBbs {
    testkit::TempDir dir;
    SrvBbs() {
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").use25Lines(1).writeTo(dir.path() / "TOLVEN" /
                                                                                         "CONFIG.1");
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP").upBytes(77)}));
        dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n");
        testkit::NodeStatsBuilder().weekCalls(3).writeTo(dir.path() / "TOLVEN" / "DATA" / "bbs1.dat");
    }
    fs::path chart() const { return dir.path() / "TOLVEN" / "DATA" / "talrow.pcb"; }
    // The chart took its codes from the TALROW.INI of the working directory.
    bool chartUsesTheIni() const {
        return fs::exists(chart()) && testkit::readFile(chart()).find("@X1F") != std::string::npos;
    }
};

const std::string summaryLine =
    "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} tallyrow: node 1: chart "
    "C:\\\\TOLVEN\\\\DATA\\\\talrow\\.pcb \\(.*/TOLVEN/DATA/talrow\\.pcb\\) written, 1 row, [0-9]+ bytes\n";

TEST(WeeklyRun, TheGuidesCronLineMakesTheChartAndLogsItsSummary) {
    const std::vector<std::string> block = guideBlock("## Running it weekly from cron", "cron");
    ASSERT_EQ(block.size(), 1u);
    // Five time fields, then the command cron gives to /bin/sh.
    std::istringstream fields(block[0]);
    std::string minute, hour, day, month, weekday;
    fields >> minute >> hour >> day >> month >> weekday;
    EXPECT_EQ(minute + " " + hour + " " + day + " " + month + " " + weekday, "0 5 * * 1");
    std::string command;
    std::getline(fields >> std::ws, command);
    ASSERT_NE(command.find("/usr/bin/tallyrow"), std::string::npos) << command;

    SrvBbs bbs;
    const fs::path log = bbs.dir.path() / "tallyrow.log";
    command = replaceAll(command, "/srv/bbs", bbs.dir.str());
    command = replaceAll(command, "/usr/bin/tallyrow", testkit::tallyrowBinary());
    command = replaceAll(command, "/var/log/tallyrow.log", log.string());
    testkit::RunOptions cron;
    cron.clearEnvironment = true;
    testkit::RunResult r = testkit::run("/bin/sh", {"-c", command}, cron);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << testkit::readFile(log);
    EXPECT_TRUE(bbs.chartUsesTheIni());
    const std::string text = testkit::readFile(log);
    EXPECT_NE(text.find("Tallyrow v1.0 By "), std::string::npos) << text;
    // The console's last line is ended, then the summary.
    EXPECT_TRUE(std::regex_search(text, std::regex("done!\n" + summaryLine + "$"))) << text;
}

// The example environment file as systemd reads it. systemd's own parser
// is reached through its environment.d generator, which reads the same
// syntax; without it, the example's one form (NAME='value') is read here.
std::map<std::string, std::string> readAsSystemd(const std::string& envText, const fs::path& scratch) {
    std::map<std::string, std::string> values;
    std::vector<std::string> names;
    std::istringstream in(envText);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << line;
        const std::string value = line.substr(eq + 1);
        EXPECT_TRUE(value.size() >= 2 && value.front() == '\'' && value.back() == '\'' &&
                    value.find('\'', 1) == value.size() - 1 && value.find('$') == std::string::npos)
            << "every value in single quotes, without a $: " << line;
        names.push_back(line.substr(0, eq));
        values[names.back()] = value.substr(1, value.size() - 2);
    }
    const fs::path generator = "/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator";
    if (!fs::exists(generator)) return values;
    fs::create_directories(scratch / "environment.d");
    std::ofstream(scratch / "environment.d" / "60-node.conf") << envText;
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.env["XDG_CONFIG_HOME"] = scratch.string();
    testkit::RunResult r = testkit::run(generator.string(), {}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> read;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') {  // shell-quoted on the way out
            std::string plain;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                if (value[i] == '\\' && i + 2 < value.size()) ++i;
                plain += value[i];
            }
            value = plain;
        }
        read[line.substr(0, eq)] = value;
    }
    for (const std::string& name : names) {
        EXPECT_EQ(read[name], values[name]) << name << ": systemd reads it otherwise";
        values[name] = read[name];
    }
    return values;
}

// ExecStart= of a unit, expanded as systemd does: %i the instance, ${NAME}
// the value as it stands, a lone $NAME split at blanks (nothing when unset).
std::vector<std::string> execStart(const std::string& unit, const std::string& instance,
                                   const std::map<std::string, std::string>& env) {
    std::istringstream in(unit);
    std::string line;
    while (std::getline(in, line) && line.rfind("ExecStart=", 0) != 0) {
    }
    std::vector<std::string> argv;
    std::istringstream words(line.substr(std::string("ExecStart=").size()));
    for (std::string word; words >> word;) {
        word = replaceAll(word, "%i", instance);
        if (word.size() > 1 && word[0] == '$' && word[1] != '{') {
            auto found = env.find(word.substr(1));
            if (found == env.end()) continue;
            std::istringstream split(found->second);
            for (std::string part; split >> part;) argv.push_back(part);
            continue;
        }
        for (std::size_t at = word.find("${"); at != std::string::npos; at = word.find("${")) {
            const std::size_t close = word.find('}', at);
            auto found = env.find(word.substr(at + 2, close - at - 2));
            word.replace(at, close + 1 - at, found == env.end() ? std::string() : found->second);
        }
        argv.push_back(word);
    }
    return argv;
}

// The service with the program where this build has it.
std::string serviceFor(const std::string& bindir) {
    return replaceAll(testkit::readFile(units / "tallyrow@.service.in"), "@TALLYROW_BINDIR@", bindir);
}

TEST(WeeklyRun, TheServiceWithTheExampleEnvironmentMakesTheChart) {
    SrvBbs bbs;
    const std::string envText = replaceAll(testkit::readFile(units / "node-1.env"), "/srv/bbs", bbs.dir.str());
    testkit::TempDir scratch;
    const std::map<std::string, std::string> env = readAsSystemd(envText, scratch.path());
    EXPECT_EQ(env.at("TOLVEN"), "C:\\TOLVEN");

    const std::string service = serviceFor(fs::path(testkit::tallyrowBinary()).parent_path().string());
    EXPECT_NE(service.find("\nType=oneshot\n"), std::string::npos);
    EXPECT_NE(service.find("\nEnvironmentFile=/etc/tallyrow/node-%i.env\n"), std::string::npos);
    EXPECT_NE(service.find("\nUser="), std::string::npos);
    const std::vector<std::string> argv = execStart(service, "1", env);
    ASSERT_GE(argv.size(), 2u);
    // The run starts elsewhere, as systemd starts it in /: the unit itself
    // goes to the folder of TALROW.INI.
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = "/";
    options.env = env;
    testkit::RunResult r = testkit::run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(bbs.chartUsesTheIni());
    EXPECT_TRUE(std::regex_match(r.err, std::regex(summaryLine))) << r.err;

    // CHART, when set, names the chart file.
    std::map<std::string, std::string> withChart = env;
    withChart["CHART"] = (bbs.dir.path() / "week.pcb").string();
    const std::vector<std::string> named = execStart(service, "1", withChart);
    EXPECT_EQ(named.back(), withChart["CHART"]);
    EXPECT_EQ(execStart(service, "1", env).size() + 1, named.size());
}

TEST(WeeklyRun, GuideEnablesANodeWithTheInstalledFiles) {
    const std::vector<std::string> commands = guideBlock("## Running it weekly with systemd", "sh");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_NE(commands[0].find("/usr/share/doc/tallyrow/examples/node-1.env /etc/tallyrow/node-1.env"),
              std::string::npos) << commands[0];
    EXPECT_NE(commands[1].find("systemctl edit tallyrow@.service"), std::string::npos) << commands[1];
    EXPECT_NE(commands[2].find("systemctl enable --now tallyrow@1.timer"), std::string::npos) << commands[2];
    const std::string timer = testkit::readFile(units / "tallyrow@.timer");
    EXPECT_NE(timer.find("\nOnCalendar=Mon *-*-* 05:00:00\n"), std::string::npos);
    EXPECT_NE(timer.find("\nPersistent=true\n"), std::string::npos);
}

TEST(WeeklyRun, SystemdAnalyzeVerifiesTheUnits) {
    testkit::RunResult found = testkit::run("/bin/sh", {"-c", "command -v systemd-analyze"});
    if (found.exitCode != 0) GTEST_SKIP() << "systemd-analyze is not installed (Debian: systemd)";
    const std::string analyze = found.out.substr(0, found.out.find('\n'));
    testkit::TempDir dir;
    auto verify = [&](const std::vector<std::string>& files) {
        std::vector<std::string> args = {"verify", "--man=no"};
        for (const std::string& f : files) args.push_back((dir.path() / f).string());
        testkit::RunOptions options;
        options.env["SYSTEMD_LOG_COLOR"] = "0";
        return testkit::run(analyze, args, options);
    };
    // A unit that is right in any case: where even it does not verify, the
    // machine cannot run the check (a container without what it needs).
    dir.write("probe.service", "[Unit]\nDescription=probe\n[Service]\nType=oneshot\nExecStart=/bin/true\n");
    testkit::RunResult probe = verify({"probe.service"});
    if (probe.exitCode != 0 || !probe.err.empty())
        GTEST_SKIP() << "systemd-analyze cannot verify here (exit " << probe.exitCode << "): " << probe.err;

    dir.write("tallyrow@.service", serviceFor("/usr/bin"));
    dir.write("tallyrow@.timer", testkit::readFile(units / "tallyrow@.timer"));
    testkit::RunResult ours = verify({"tallyrow@.service", "tallyrow@.timer"});
    EXPECT_EQ(ours.exitCode, 0) << ours.err;
    // A setting systemd ignores is only a warning: none may be there.
    EXPECT_EQ(ours.err, "");
    // The check catches a wrong setting.
    dir.write("tallyrow@.service", replaceAll(serviceFor("/usr/bin"), "Type=oneshot", "Type=oneshoot"));
    EXPECT_NE(verify({"tallyrow@.service"}).err, "");
}

// Every command line of the service, in the order systemd runs them
// (ExecStartPre=, then each ExecStart=), split and expanded as systemd does:
// words in single or double quotes kept whole, %i the instance and %% a %,
// $$ a $, ${NAME} the value within a word, a lone $NAME word split at
// blanks (nothing when empty or unset).
std::vector<std::vector<std::string>> commandLines(const std::string& unit, const std::string& instance,
                                                   const std::map<std::string, std::string>& env) {
    std::vector<std::vector<std::string>> pre, main;
    std::istringstream in(unit);
    for (std::string line; std::getline(in, line);) {
        const bool isPre = line.rfind("ExecStartPre=", 0) == 0;
        if (!isPre && line.rfind("ExecStart=", 0) != 0) continue;
        const std::string text = line.substr(line.find('=') + 1);
        std::vector<std::pair<std::string, bool>> words;  // the word, and whether it was quoted
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] == ' ') {
                ++i;
                continue;
            }
            std::string word;
            bool quoted = false;
            while (i < text.size() && text[i] != ' ') {
                if (text[i] == '\'' || text[i] == '"') {
                    const char quote = text[i];
                    const std::size_t close = text.find(quote, i + 1);
                    word += text.substr(i + 1, close - i - 1);
                    i = close + 1;
                    quoted = true;
                } else {
                    word += text[i++];
                }
            }
            words.emplace_back(word, quoted);
        }
        std::vector<std::string> argv;
        for (auto [word, quoted] : words) {
            std::string out;
            for (std::size_t i = 0; i < word.size(); ++i) {
                if (word[i] == '%' && i + 1 < word.size()) {
                    out += word[i + 1] == 'i' ? instance : std::string(1, word[i + 1]);
                    ++i;
                } else {
                    out += word[i];
                }
            }
            word = out;
            if (!quoted && word.size() > 1 && word[0] == '$' && word[1] != '{' && word[1] != '$') {
                const auto found = env.find(word.substr(1));
                if (found == env.end()) continue;
                std::istringstream split(found->second);
                for (std::string part; split >> part;) argv.push_back(part);
                continue;
            }
            out.clear();
            for (std::size_t i = 0; i < word.size(); ++i) {
                if (word.compare(i, 2, "$$") == 0) {
                    out += '$';
                    ++i;
                } else if (word.compare(i, 2, "${") == 0) {
                    const std::size_t close = word.find('}', i);
                    const auto found = env.find(word.substr(i + 2, close - i - 2));
                    if (found != env.end()) out += found->second;
                    i = close;
                } else {
                    out += word[i];
                }
            }
            argv.push_back(out);
        }
        (isPre ? pre : main).push_back(argv);
    }
    pre.insert(pre.end(), main.begin(), main.end());
    return pre;
}

// The service as this build runs it: the chart program and tallyrow-top
// where the build has them.
std::string builtService() {
    std::string unit = testkit::readFile(units / "tallyrow@.service.in");
    unit = replaceAll(unit, "@TALLYROW_BINDIR@/tallyrow-top", TALLYROW_TOP_FOR_UNITS);
    return replaceAll(unit, "@TALLYROW_BINDIR@", fs::path(testkit::tallyrowBinary()).parent_path().string());
}

// Runs the command lines in order as systemd runs a oneshot service: from
// /, with only the environment file's variables, stopping at the first
// that fails. Gives the statuses and everything written to standard error.
struct ServiceRun {
    std::vector<int> statuses;
    std::string err;
};
ServiceRun runService(const std::map<std::string, std::string>& env) {
    ServiceRun run;
    for (const std::vector<std::string>& argv : commandLines(builtService(), "1", env)) {
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.workingDirectory = "/";
        options.env = env;
        const testkit::RunResult r = testkit::run(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options);
        run.statuses.push_back(r.exitCode);
        run.err += r.err;
        if (r.exitCode != 0) break;
    }
    return run;
}

std::map<std::string, std::string> exampleEnvironment(const SrvBbs& bbs, const fs::path& scratch) {
    return readAsSystemd(replaceAll(testkit::readFile(units / "node-1.env"), "/srv/bbs", bbs.dir.str()), scratch);
}

TEST(WeeklyRun, TheServiceRunsTheTopListAfterTheChartWhenSet) {
    SrvBbs bbs;
    testkit::TempDir scratch;
    const std::map<std::string, std::string> env = exampleEnvironment(bbs, scratch.path());
    // As the example comes: the chart alone.
    for (const char* name : {"TOP_HISTORY", "TOP_OUT", "TOP_OPTIONS"}) EXPECT_EQ(env.at(name), "") << name;
    ServiceRun off = runService(env);
    EXPECT_EQ(off.statuses, (std::vector<int>{0, 0, 0})) << off.err;
    EXPECT_TRUE(bbs.chartUsesTheIni());
    EXPECT_FALSE(fs::exists(bbs.dir.path() / "top.db"));

    // With a history and a list: the snapshot recorded and the list
    // written, with the options, from the folder of TALROW.INI.
    std::map<std::string, std::string> on = env;
    on["TOP_HISTORY"] = (bbs.dir.path() / "top.db").string();
    on["TOP_OUT"] = (bbs.dir.path() / "TOLVEN" / "DATA" / "topweek.pcb").string();
    on["TOP_OPTIONS"] = "--top 5  --hide-zero";
    ServiceRun both = runService(on);
    EXPECT_EQ(both.statuses, (std::vector<int>{0, 0, 0})) << both.err;
    const std::string list = testkit::readFile(on["TOP_OUT"]);
    EXPECT_NE(list.find("Top 5 Uploaded Bytes"), std::string::npos) << list;
    EXPECT_NE(list.find("@X1F"), std::string::npos) << "the list takes the codes of TALROW.INI";
    EXPECT_NE(list.find("SYSOP"), std::string::npos);

    // A history alone: the snapshot only.
    std::map<std::string, std::string> historyOnly = on;
    historyOnly["TOP_OUT"] = "";
    historyOnly["TOP_OPTIONS"] = "";
    const std::string before = testkit::readFile(on["TOP_HISTORY"]);
    ServiceRun snapshot = runService(historyOnly);
    EXPECT_EQ(snapshot.statuses, (std::vector<int>{0, 0, 0})) << snapshot.err;
    EXPECT_NE(testkit::readFile(on["TOP_HISTORY"]), before);

    // A failing top list fails the service with its own failure line.
    std::map<std::string, std::string> wrong = on;
    wrong["TOP_OPTIONS"] = "--by nothing";
    ServiceRun failed = runService(wrong);
    EXPECT_EQ(failed.statuses, (std::vector<int>{0, 0, 64})) << failed.err;
    EXPECT_NE(failed.err.find("tallyrow-top: --by takes"), std::string::npos) << failed.err;
}

TEST(WeeklyRun, AServiceWithoutItsWorkingDirectorySaysSo) {
    SrvBbs bbs;
    testkit::TempDir scratch;
    std::map<std::string, std::string> env = exampleEnvironment(bbs, scratch.path());
    struct Row {
        const char* name;
        std::string value;  // "\x01unset": not in the file at all
        std::string message;
    };
    for (const Row& row : std::vector<Row>{
             {"empty", "", "tallyrow: node 1: WORKING_DIRECTORY is not set in /etc/tallyrow/node-1.env: it names the "
                           "folder of TALROW.INI, where the run starts (exit 1)\n"},
             {"unset", "\x01unset", "tallyrow: node 1: WORKING_DIRECTORY is not set in /etc/tallyrow/node-1.env"},
             {"no folder", (bbs.dir.path() / "gone").string(),
              "tallyrow: node 1: WORKING_DIRECTORY=" + (bbs.dir.path() / "gone").string() +
                  " of /etc/tallyrow/node-1.env is not a folder (exit 1)\n"},
         }) {
        SCOPED_TRACE(row.name);
        std::map<std::string, std::string> without = env;
        if (row.value == "\x01unset") without.erase("WORKING_DIRECTORY");
        else without["WORKING_DIRECTORY"] = row.value;
        ServiceRun run = runService(without);
        EXPECT_EQ(run.statuses, std::vector<int>{1}) << run.err;
        EXPECT_EQ(run.err.rfind(row.message, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find("env: cannot"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(bbs.chart()));
    }
}

// The service's exposure as systemd rates it: 2.0 or lower ("SAFE" up to
// 2.0 on its scale).
TEST(WeeklyRun, TheServiceIsHardened) {
    testkit::RunResult found = testkit::run("/bin/sh", {"-c", "command -v systemd-analyze"});
    if (found.exitCode != 0) GTEST_SKIP() << "systemd-analyze is not installed (Debian: systemd)";
    const std::string analyze = found.out.substr(0, found.out.find('\n'));
    testkit::TempDir dir;
    dir.write("tallyrow@.service", serviceFor("/usr/bin"));
    testkit::RunOptions options;
    options.env["SYSTEMD_LOG_COLOR"] = "0";
    options.env["SYSTEMD_COLORS"] = "0";
    options.workingDirectory = dir.str();
    testkit::RunResult r = testkit::run(analyze, {"security", "--offline=yes", "tallyrow@.service"}, options);
    std::smatch level;
    const bool rated = std::regex_search(r.out, level, std::regex("Overall exposure level for tallyrow@[^:]*: ([0-9.]+)"));
    if (!rated) GTEST_SKIP() << "systemd-analyze cannot rate a unit file here (exit " << r.exitCode << "): " << r.err;
    EXPECT_LE(std::stod(level[1].str()), 2.0) << r.out;
    // What the guide promises the unit holds.
    const std::string unit = testkit::readFile(units / "tallyrow@.service.in");
    for (const char* setting : {"\nProtectSystem=strict\n", "\nReadWritePaths=", "\nPrivateTmp=yes\n",
                                "\nProtectHome=yes\n", "\nPrivateDevices=yes\n", "\nPrivateNetwork=yes\n",
                                "\nRestrictAddressFamilies=AF_UNIX\n", "\nCapabilityBoundingSet=\n",
                                "\nSystemCallFilter=@system-service\n", "\nUMask=0027\n", "\nNoNewPrivileges=yes\n"})
        EXPECT_NE(unit.find(setting), std::string::npos) << setting;
}

// Installing and packaging write into the build tree; a run on a read-only
// copy of the build leaves them to the run that owns it.
bool buildTreeWritable() { return ::access(TALLYROW_BUILD_DIR, W_OK) == 0; }

TEST(WeeklyRun, InstallCarriesTheUnitsAndTheExampleButNoLintianOverride) {
    if (!buildTreeWritable()) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::TempDir prefix;
    testkit::RunResult r =
        testkit::run(TALLYROW_CMAKE_COMMAND, {"--install", TALLYROW_BUILD_DIR, "--prefix", prefix.str()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::path unitDir = prefix.path() / "lib/systemd/system";
    const std::string service = testkit::readFile(unitDir / "tallyrow@.service");
    // The service names the program where this install put it.
    EXPECT_NE(service.find(" " + (prefix.path() / "bin/tallyrow").string() + " %i $CHART\n"), std::string::npos)
        << service;
    EXPECT_TRUE(fs::is_regular_file(unitDir / "tallyrow@.timer"));
    EXPECT_EQ(testkit::readFile(prefix.path() / "share/doc/tallyrow/examples/node-1.env"),
              testkit::readFile(units / "node-1.env"));
    EXPECT_FALSE(fs::exists(prefix.path() / "share/lintian"));
}

TEST(WeeklyRun, PackageCarriesUnitsAndOverrideAndNoHomepage) {
    if (testkit::run("/bin/sh", {"-c", "command -v dpkg-deb"}).exitCode != 0) GTEST_SKIP() << "no dpkg-deb";
    if (!buildTreeWritable()) GTEST_SKIP() << "the build tree is not writable by this user";
    testkit::TempDir out;
    testkit::RunOptions inBuild;
    inBuild.workingDirectory = TALLYROW_BUILD_DIR;
    testkit::RunResult r = testkit::run(TALLYROW_CPACK_COMMAND,
                                        {"-G", "DEB", "-B", out.str(), "--config", "CPackConfig.cmake"}, inBuild);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out.path()))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty());
    const std::string files = testkit::run("/bin/sh", {"-c", "dpkg-deb -c \"$0\"", deb.string()}).out;
    for (const char* file : {"./usr/lib/systemd/system/tallyrow@.service", "./usr/lib/systemd/system/tallyrow@.timer",
                             "./usr/share/doc/tallyrow/examples/node-1.env", "./usr/share/lintian/overrides/tallyrow"})
        EXPECT_NE(files.find(file), std::string::npos) << file;
    const std::string service = testkit::run("/bin/sh", {"-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xO "
                                                               "./usr/lib/systemd/system/tallyrow@.service",
                                                         deb.string()})
                                    .out;
    EXPECT_NE(service.find(" /usr/bin/tallyrow %i $CHART\n"), std::string::npos) << service;
    // No home page to name; no maintainer script enables anything (postinst
    // and postrm only make systemd read the units anew).
    const std::string control = testkit::run("/bin/sh", {"-c", "dpkg-deb -f \"$0\"", deb.string()}).out;
    EXPECT_EQ(control.find("Homepage:"), std::string::npos) << control;
    const std::string scripts = testkit::run("/bin/sh", {"-c", "dpkg-deb -I \"$0\"", deb.string()}).out;
    for (const char* script : {" preinst", " prerm"}) EXPECT_EQ(scripts.find(script), std::string::npos) << script;
    for (const char* script : {"postinst", "postrm"}) {
        const std::string text =
            testkit::run("/bin/sh", {"-c", "dpkg-deb -I \"$0\" \"$1\"", deb.string(), script}).out;
        EXPECT_NE(text.find("daemon-reload"), std::string::npos) << text;
        for (const char* action : {" enable", " start", " restart"})
            EXPECT_EQ(text.find(std::string("systemctl") + action), std::string::npos) << script << text;
    }
}

}  // namespace
