// The summary line of TALLYROW_LOG=summary says how the chart was written
// when it is not the usual whole replacement: in place, as its directory
// takes no new file, and without the footer, as bbs1.dat is missing (a run
// that ends with status 0 all the same).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/bbs_config_builder.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/user_record_builder.h"

namespace {

namespace fs = std::filesystem;

TEST(ChartSummary, SaysInPlaceAndMissingFooter) {
    struct Row {
        const char* name;
        bool statsFile;
        bool lockedDirectory;  // the data directory takes no new file; the chart is there, writable
        const char* written;
        const char* tail;
    } rows[] = {
        {"replaced, with footer", true, false, " written, ", " bytes\n"},
        {"no bbs1.dat", false, false, " written, ", " bytes, no footer: no C:\\\\TOLVEN\\\\DATA\\\\bbs1\\.dat\n"},
        {"in place", true, true, " written in place, ", " bytes\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").use25Lines(1).writeTo(dir.path() / "TOLVEN" /
                                                                                         "CONFIG.1");
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("ANNA").upBytes(9)}));
        if (row.statsFile) testkit::NodeStatsBuilder().weekCalls(2).writeTo(dir.path() / "TOLVEN/DATA/bbs1.dat");
        const fs::path chart = dir.write("TOLVEN/DATA/talrow.pcb", "last week\r\n");
        testkit::handOverTree(dir.path());
        if (row.lockedDirectory) {
            ::chmod(chart.c_str(), 0666);
            ::chmod(chart.parent_path().c_str(), 0555);
        }
        testkit::RunOptions options;
        options.clearEnvironment = true;
        options.unprivileged = true;
        options.workingDirectory = dir.str();
        options.env = {{"TOLVEN", "C:\\TOLVEN"}, {"TALLYROW_DRIVE_C", dir.str()}, {"TALLYROW_LOG", "summary"}};
        const testkit::RunResult r = testkit::run(testkit::tallyrowBinary(), {"1"}, options);
        ::chmod(chart.parent_path().c_str(), 0755);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string line = std::string(" tallyrow: node 1: chart C:\\\\TOLVEN\\\\DATA\\\\talrow\\.pcb \\(.*\\)") +
                                 row.written + "1 row, [0-9]+" + row.tail;
        EXPECT_TRUE(std::regex_search(r.err, std::regex(line))) << r.err;
        EXPECT_NE(testkit::readFile(chart).find("ANNA"), std::string::npos);
        // The console's "done!" comes with the footer only.
        EXPECT_EQ(r.out.find("done!") != std::string::npos, row.statsFile) << r.out;
    }
}

}  // namespace
