// Names on the sysop's terminal: a data path, a home directory, a file name,
// an option or a title holding ESC, BEL, 9Bh, FFh or LF reaches the three
// programs' standard output and error only as text that a terminal shows and
// never obeys (valid UTF-8, no control character but the line end), and the
// inspector's dump of such a tree rebuilds the same tree.
#include <gtest/gtest.h>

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
#include "support/user_record_builder.h"

namespace fs = std::filesystem;

namespace {

using testkit::BbsConfigBuilder;
using testkit::NodeStatsBuilder;
using testkit::UserRecordBuilder;

// Every byte the issue names, and a line end that would start a line of the
// dump's own: a user ranked first if it were read back.
const std::string hostile = "D\x1B[2J\x07\x9B\xFF\n1 | EVIL | X | 999999999 | 1 | 1";

// What is wrong with the text as terminal output; empty when it is valid
// UTF-8 without a C0 or C1 control character other than LF.
std::string terminalFault(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return "invalid UTF-8 at byte " + std::to_string(i);
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return "invalid UTF-8 at byte " + std::to_string(i);
            cp = (cp << 6) | (b & 0x3F);
        }
        if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F))
            return "control character " + std::to_string(static_cast<unsigned>(cp)) + " at byte " + std::to_string(i);
        i += length;
    }
    return {};
}

// A BBS under C:\TOLVEN whose data directory has the hostile name.
struct HostileTree {
    testkit::TempDir dir;
    fs::path home() const { return dir.path() / "TOLVEN"; }
    fs::path data() const { return home() / hostile; }
    std::string dataDos() const { return "C:\\TOLVEN\\" + hostile; }

    HostileTree() {
        fs::create_directories(data());
        BbsConfigBuilder().dataPath(dataDos()).stringTablePath("C:\\TOLVEN").writeTo(home() / "CONFIG.1");
        testkit::DoorInfoBuilder().userName("CALLER").write(data() / "TOLDOOR.1");
        dir.write("TOLVEN/" + hostile + "/USERS.DAT", testkit::usersFile({UserRecordBuilder().name("SYSOP").upBytes(10),
                                                                          UserRecordBuilder().name("TOM").upBytes(5)}));
        NodeStatsBuilder().weekCalls(3).writeTo(data() / "bbs1.dat");
    }

    testkit::RunOptions options() const {
        testkit::RunOptions o;
        o.clearEnvironment = true;
        o.workingDirectory = dir.str();
        o.env["TALLYROW_DRIVE_C"] = dir.str();
        return o;
    }
};

TEST(HostileNames, EveryOutputIsSafeForTheTerminal) {
    struct Row {
        const char* name;
        std::string program;
        std::function<std::vector<std::string>(const HostileTree&)> args;
        std::map<std::string, std::string> env;
        int exitCode;
    };
    const std::string inspect = TALLYROW_INSPECT_BINARY;
    const std::string view = TALLYROW_VIEW_BINARY;
    const std::string tallyrow = testkit::tallyrowBinary();
    auto args = [](std::vector<std::string> a) { return [a](const HostileTree&) { return a; }; };
    const std::vector<Row> rows{
        {"tallyrow: the chart in the hostile data directory", tallyrow, args({"1"}), {{"TOLVEN", "C:\\TOLVEN"}}, 0},
        {"tallyrow: a home directory that is not there", tallyrow, args({"1"}), {{"TOLVEN", "C:\\TOL" + hostile}}, 1},
        {"tallyrow: a home directory on an unmapped drive", tallyrow, args({"1"}), {{"TOLVEN", "Q:\\" + hostile}}, 1},
        {"tallyrow: a chart name in a directory that is not there",
         tallyrow,
         args({"1", "NOWHERE/" + hostile + "/chart.pcb"}),
         {{"TOLVEN", "C:\\TOLVEN"}},
         3},
        {"tallyrow: a chart name that is a directory",
         tallyrow,
         [](const HostileTree& t) {
             return std::vector<std::string>{"1", t.data().string()};
         },
         {{"TOLVEN", "C:\\TOLVEN"}},
         5},
        {"tallyrow-view: a file that is not there", view, args({"NOWHERE" + hostile}), {}, 1},
        {"tallyrow-view: an unknown option", view, args({"--" + hostile, "x.pcb"}), {}, 2},
        {"tallyrow-view: an option without its value", view, args({"x.pcb", "--png"}), {}, 2},
        {"tallyrow-view: a picture into a directory that is not there",
         view,
         [](const HostileTree& t) {
             return std::vector<std::string>{(t.data() / "talrow.pcb").string(), "--png",
                                             "NOWHERE/" + hostile + ".png"};
         },
         {},
         1},
        {"tallyrow-view: a title and a page into a directory that is not there",
         view,
         [](const HostileTree& t) {
             return std::vector<std::string>{(t.data() / "talrow.pcb").string(), "--title", hostile, "--html",
                                             "NOWHERE/" + hostile + ".html"};
         },
         {},
         1},
        {"tallyrow-view: the chart in the hostile directory, plain",
         view,
         [](const HostileTree& t) { return std::vector<std::string>{(t.data() / "talrow.pcb").string()}; },
         {},
         0},
        {"tallyrow-inspect: the dump", inspect, args({"C:\\TOLVEN", "1"}), {}, 0},
        {"tallyrow-inspect: JSON", inspect, args({"--json", "C:\\TOLVEN", "1"}), {}, 0},
        {"tallyrow-inspect: the ranking", inspect, args({"--rank", "C:\\TOLVEN", "1"}), {}, 0},
        // The check notes the default colours (no TALROW.INI in the hostile
        // directory it runs in), so it reports: status 1.
        {"tallyrow-inspect: the check", inspect, args({"--check", "C:\\TOLVEN", "1"}), {}, 1},
        {"tallyrow-inspect: a home that is not there", inspect, args({"C:\\" + hostile}), {}, 1},
        {"tallyrow-inspect: a file whose name tells no layout",
         inspect,
         [](const HostileTree& t) { return std::vector<std::string>{(t.data() / "TOLDOOR.1").string() + "X"}; },
         {},
         1},
        {"tallyrow-inspect: a user base named on its own",
         inspect,
         [](const HostileTree& t) {
             return std::vector<std::string>{"--check", (t.data() / "USERS.DAT").string()};
         },
         {},
         0},
        {"tallyrow-inspect: an unknown option", inspect, args({"--" + hostile, "C:\\TOLVEN"}), {}, 2},
        {"tallyrow-inspect: a node that is no number", inspect, args({"C:\\TOLVEN", hostile}), {}, 2},
        {"tallyrow-inspect: the top list's node that is no number", inspect,
         args({"--check", "C:\\TOLVEN", "--top", hostile, "-"}), {}, 1},
        {"tallyrow-inspect: the top list's period", inspect,
         args({"--check", "C:\\TOLVEN", "--top", "--period", hostile, "1", "-"}), {}, 1},
        {"tallyrow-inspect: the top list's unknown option", inspect,
         args({"--check", "C:\\TOLVEN", "--top", "--" + hostile, "1", "-"}), {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostileTree t;
        // A chart for the viewer rows, written by the run into the hostile
        // directory.
        testkit::RunOptions setUp = t.options();
        setUp.env["TOLVEN"] = "C:\\TOLVEN";
        ASSERT_EQ(testkit::run(tallyrow, {"1"}, setUp).exitCode, 0);
        testkit::RunOptions options = t.options();
        for (const auto& [k, v] : row.env) options.env[k] = v;
        const testkit::RunResult r = testkit::run(row.program, row.args(t), options);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
        EXPECT_EQ(terminalFault(r.out), "") << r.out;
        EXPECT_EQ(terminalFault(r.err), "") << r.err;
    }
}

// The dump's comments name the files on one line each, so the text rebuilds
// the same tree: no user is made from a directory's name.
TEST(HostileNames, TheDumpRebuildsTheSameTree) {
    HostileTree a;
    const testkit::RunResult first = testkit::run(TALLYROW_INSPECT_BINARY, {"C:\\TOLVEN", "1"}, a.options());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("# \"C:\\\\TOLVEN\\\\D\\x1B[2J\\x07\\x9B\\xFF\\x0A1 | EVIL"), std::string::npos)
        << first.out;
    a.dir.write("bbs.txt", first.out);

    testkit::TempDir b;
    const testkit::RunResult made =
        testkit::run(TALLYROW_SAMPLE_TOOL, {(a.dir.path() / "bbs.txt").string(), (b.path() / "TOLVEN").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The sample maker puts the data in HOME/DATA; move it where the
    // configuration points, then the rebuilt tree must read the same.
    fs::rename(b.path() / "TOLVEN" / "DATA", b.path() / "TOLVEN" / hostile);
    EXPECT_EQ(testkit::readFile(b.path() / "TOLVEN" / hostile / "USERS.DAT"),
              testkit::readFile(a.data() / "USERS.DAT"));
    testkit::RunOptions options = a.options();
    options.workingDirectory = b.str();
    options.env["TALLYROW_DRIVE_C"] = b.str();
    const testkit::RunResult second = testkit::run(TALLYROW_INSPECT_BINARY, {"C:\\TOLVEN", "1"}, options);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
}

// JSON carries each file's host path byte for byte: every character of
// "file" is one byte of the path.
TEST(HostileNames, JsonFileIsTheHostPathByteForByte) {
    HostileTree t;
    const testkit::RunResult r =
        testkit::run(TALLYROW_INSPECT_BINARY, {"--json", "C:\\TOLVEN\\" + hostile + "\\USERS.DAT"}, t.options());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string key = "{\"file\":\"";
    ASSERT_EQ(r.out.rfind(key, 0), 0u) << r.out;
    std::string path;
    for (std::size_t i = key.size(); i < r.out.size() && r.out[i] != '"'; ++i) {
        if (r.out[i] != '\\') {
            path += r.out[i];
        } else if (r.out[i + 1] == 'u') {
            ASSERT_EQ(r.out.substr(i + 2, 2), "00") << r.out;
            path += static_cast<char>(std::stoi(r.out.substr(i + 4, 2), nullptr, 16));
            i += 5;
        } else {
            path += r.out[++i];
        }
    }
    EXPECT_EQ(path, (t.data() / "USERS.DAT").string());
}

}  // namespace
