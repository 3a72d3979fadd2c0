// What a success promises: the new file's bytes are on the disk (fsync) before
// the file takes the target's name, so a power cut after the rename finds the
// new file whole or the old one. Seen on the real programs with strace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// strace where it can be run: a name that is there but no program (not
// executable) is none.
std::string strace() {
    for (const char* candidate : {"/usr/bin/strace", "/bin/strace"})
        if (fs::is_regular_file(candidate) && ::access(candidate, X_OK) == 0) return candidate;
    return {};
}

// In the trace of a run that wrote `target`: whether a file in the target's
// directory (the new file, named or not) was flushed successfully before the
// first link or rename that names the target. "" when so, else why not.
std::string flushedBeforePlaced(const std::string& trace, const fs::path& target) {
    const std::string dir = target.parent_path().string();
    const std::string base = target.filename().string();
    const std::regex flush("(fsync|fdatasync)\\(\\d+<" + std::regex_replace(dir, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                              R"(\$&)") +
                           "/[^>]+>.*\\) += 0");
    const std::regex placing("(linkat|renameat2?|rename)\\(");
    bool flushed = false;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, flush)) flushed = true;
        if (std::regex_search(line, placing) && line.find(base) != std::string::npos)
            return flushed ? "" : "placed without a flush first: " + line;
    }
    return "never placed";
}

TEST(DurableWrite, TheNewFileIsFlushedBeforeItTakesTheName) {
    const std::string tracer = strace();
    if (tracer.empty()) GTEST_SKIP() << "strace is not installed";
    testkit::TempDir dir;
    testkit::BbsConfigBuilder().dataPath((dir.path() / "data").string()).writeTo(dir.path() / "CONFIG.1");
    testkit::DoorInfoBuilder().userName("SYSOP").write(dir.path() / "data/TOLDOOR.1");
    dir.write("data/USERS.DAT", std::string(1000, '\0'));
    const fs::path chart = dir.write("data/talrow.pcb", "the previous chart\r\n");
    const std::string view = std::string(TALLYROW_BUILD_DIR) + "/viewer/tallyrow-view";
    struct Row {
        const char* name;
        std::vector<std::string> command;
        fs::path target;
    };
    const std::vector<Row> rows{
        {"the chart", {testkit::tallyrowBinary(), "1"}, chart},
        {"the viewer's ANSI file", {view, chart.string(), "--ans", (dir.path() / "out.ans").string()},
         dir.path() / "out.ans"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path log = dir.path() / "strace.log";
        std::vector<std::string> args{"-f", "-y", "-qq", "-o", log.string(), "-e",
                                      "trace=fsync,fdatasync,linkat,rename,renameat,renameat2"};
        args.insert(args.end(), row.command.begin(), row.command.end());
        testkit::RunOptions options;
        options.workingDirectory = dir.str();
        options.env["TOLVEN"] = dir.str();
        // A sanitizer build's leak check cannot run under ptrace.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        const testkit::RunResult r = testkit::run(tracer, args, options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(flushedBeforePlaced(testkit::readFile(log), row.target), "") << testkit::readFile(log);
    }
}

}  // namespace
