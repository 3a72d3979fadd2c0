// The sample shows every top list at once: sample/bbs.txt has downloads
// for the download keys and the ratio, and scripts/sample-history.sh
// records the three weeks before, so this week's list and its movement
// come with the first weekly run.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string top = std::string(TALLYROW_BUILD_DIR) + "/top/tallyrow-top";

testkit::RunResult topList(const testkit::TempDir& root, const std::vector<std::string>& args) {
    testkit::RunOptions options;
    options.workingDirectory = root.str();
    options.env = {{"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_DRIVE_C", root.str()}};
    return testkit::run(top, args, options);
}

// The "value" of each JSON row, in order.
std::vector<std::string> values(const std::string& json) {
    std::vector<std::string> found;
    const std::regex value("\"value\":([-0-9.]+)");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), value); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

TEST(SampleHistory, EveryKeyAndTheWeeksMovementShowAtOnce) {
    testkit::TempDir root;
    ASSERT_EQ(testkit::run(TALLYROW_SAMPLE_BINARY,
                           {std::string(TALLYROW_SOURCE_DIR) + "/sample/bbs.txt", (root.path() / "TOLVEN").string()})
                  .exitCode,
              0);
    for (const char* key : {"down-bytes", "down-files", "ratio"}) {
        SCOPED_TRACE(key);
        const testkit::RunResult r = topList(root, {"--by", key, "--top", "5", "--json", "1", "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> v = values(r.out);
        ASSERT_EQ(v.size(), 5u) << r.out;
        for (const std::string& figure : v) EXPECT_NE(std::stod(figure), 0) << r.out;
    }

    const testkit::RunResult recorded = testkit::run(
        "/bin/bash", {std::string(TALLYROW_SOURCE_DIR) + "/scripts/sample-history.sh", TALLYROW_BUILD_DIR, root.str()});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const std::string history = (root.path() / "top.db").string();
    const testkit::RunResult week =
        topList(root, {"--history", history, "--record", "--period", "week", "--json", "1", "-"});
    ASSERT_EQ(week.exitCode, 0) << week.err;
    // The week's increases, not the lifetime figures, and rows that moved
    // since last week's list.
    EXPECT_EQ(values(week.out).size(), 11u) << week.out;
    const std::regex moved("\"movement\":-?[1-9]");
    EXPECT_TRUE(std::regex_search(week.out, moved)) << week.out;
    EXPECT_EQ(topList(root, {"--history", history, "--period", "month", "1", "-"}).exitCode, 65)
        << "three weeks are no month";
    // The week ranks what grew, not what the users hold.
    const testkit::RunResult lifetime = topList(root, {"--json", "1", "-"});
    EXPECT_NE(values(lifetime.out).front(), values(week.out).front());
}

}  // namespace
