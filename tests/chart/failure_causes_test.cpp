// What a failed run's line says about the cause, for failures the failure
// seam cannot make: the host's own answer to one system call, which strace
// changes. Each row finds the call in a traced run of the same tree (the
// n-th call of its kind that names the file), makes that one fail, and
// checks the exit status, the failure line and what the run leaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/node_tree.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string strace() {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        const std::string path = std::string(dir) + "/strace";
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// The first call of `calls` in a traced run whose line names `path` (as a
// path, or as a descriptor with -y): its system call and its number among
// the calls of that name (from 1; 0 when none), as strace's when= counts.
struct TracedCall {
    std::string name;
    unsigned n = 0;
};
TracedCall callNaming(const testkit::NodeTree& tree, const std::string& calls, const std::string& path,
                      const testkit::TempDir& scratch) {
    const fs::path log = scratch.path() / "strace.log";
    const testkit::RunResult traced = tree.run({"1"}, {}, {strace(), "-y", "-o", log.string(), "-e", "trace=" + calls});
    EXPECT_EQ(traced.exitCode, 0) << traced.err;
    std::istringstream in(testkit::readFile(log));
    std::map<std::string, unsigned> seen;
    for (std::string line; std::getline(in, line);) {
        const std::size_t paren = line.find('(');
        if (line.starts_with("+++") || line.starts_with("---") || paren == std::string::npos) continue;
        const std::string name = line.substr(0, paren);
        const unsigned n = ++seen[name];
        if (line.find("\"" + path + "\"") != std::string::npos || line.find("<" + path + ">") != std::string::npos)
            return {name, n};
    }
    return {};
}

TEST(FailureCauses, TheLineNamesTheHostsReason) {
    if (strace().empty()) GTEST_SKIP() << "no strace (install-deps.sh test)";
    const std::string earlierCapture = std::string("an earlier capture\r\n") + '\x1A' + "after the mark";
    struct Row {
        const char* name;
        std::function<void(testkit::NodeTree&)> arrange;
        std::function<fs::path(const testkit::NodeTree&)> file;  // the host file whose call fails
        std::string calls;                                         // the kind of call, for strace
        std::string error;                                         // the errno strace gives it
        int exitCode;
        std::string says;  // the end of the failure line, "" for a run that succeeds
    };
    const std::vector<Row> rows{
        {"the string table folder cannot be looked at", [](testkit::NodeTree&) {},
         [](const testkit::NodeTree& t) { return t.home() / "STRS"; }, "%stat,%lstat,%fstat", "EIO", 5,
         "at open C:\\TOLVEN\\STRS\\STRS1.1: {home}/STRS: Input/output error (exit 5)"},
        {"the data folder cannot be looked at in the search for SXDOOR.1",
         [](testkit::NodeTree& t) {
             t.config.useSxDoor(1);
             t.caller.write(t.data() / "SXDOOR.1");
         },
         [](const testkit::NodeTree& t) { return t.data() / "SXDOOR.1"; }, "%stat,%lstat,%fstat", "EIO", 5,
         "at search for C:\\TOLVEN\\DATA\\SXDOOR.1: {home}/DATA: Input/output error (exit 5)"},
        {"the capture file's end cannot be found",
         [&](testkit::NodeTree& t) {
             t.caller.captureOn();
             t.dir.write("TOLVEN/CAP/TOLCAP.1", "an earlier capture\r\n");
         },
         [](const testkit::NodeTree& t) { return t.home() / "CAP" / "TOLCAP.1"; }, "lseek", "EIO", 5,
         "at open capture file C:\\TOLVEN\\CAP\\TOLCAP.1: {home}/CAP/TOLCAP.1: Input/output error (exit 5)"},
        {"the capture file's cut is interrupted once: tried again",
         [&](testkit::NodeTree& t) {
             t.caller.captureOn();
             t.dir.write("TOLVEN/CAP/TOLCAP.1", earlierCapture);
         },
         [](const testkit::NodeTree& t) { return t.home() / "CAP" / "TOLCAP.1"; }, "ftruncate", "EINTR", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::NodeTree tree;
        testkit::TempDir scratch;
        row.arrange(tree);
        const fs::path file = row.file(tree);
        const std::string before = fs::exists(file) && fs::is_regular_file(file) ? testkit::readFile(file) : "";
        const TracedCall call = callNaming(tree, row.calls, file.string(), scratch);
        ASSERT_GT(call.n, 0u) << "no " << row.calls << " call names " << file;
        tree.dir.write("TOLVEN/DATA/talrow.pcb", testkit::NodeTree::previousChart);
        if (fs::is_regular_file(file)) tree.dir.write(fs::relative(file, tree.dir.path()).string(), before);
        const testkit::RunResult r =
            tree.run({"1"}, {}, {strace(), "-o", "/dev/null", "-e", "trace=" + call.name, "-e",
                                 "inject=" + call.name + ":error=" + row.error + ":when=" + std::to_string(call.n)});
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        if (row.exitCode == 0) {
            EXPECT_NE(testkit::readFile(tree.chart()), testkit::NodeTree::previousChart);
            EXPECT_EQ(testkit::readFile(file), "an earlier capture\r\n") << "cut at its end-of-file mark";
            continue;
        }
        std::string says = row.says;
        says.replace(says.find("{home}"), 6, tree.home().string());
        EXPECT_TRUE(r.err.ends_with(says + "\n")) << r.err;
        EXPECT_EQ(testkit::readFile(tree.chart()), testkit::NodeTree::previousChart);
    }
}

}  // namespace
