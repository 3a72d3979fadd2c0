// What a whole run writes to the BBS's own files: only the capture file, and
// only at the door set-up when the caller's record asks for capture. A
// missing TOLCAP.<node> is created empty; an existing one loses a 1Ah in its
// last 128 bytes together with what follows it, and nothing else; the cut
// stands even when the run stops later. Every other BBS file stays
// byte-identical.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

TEST(BbsFilesWritten, OnlyTheCaptureFileAndOnlyItsEndMark) {
    struct Row {
        const char* name;
        bool captureOn;
        std::optional<std::string> before;  // the capture file, when there is one
        std::optional<std::string> after;   // what the run leaves, nullopt: no file
        bool usersThere;                    // false: the run stops after the set-up (error 2)
    };
    const std::string early = "early\x1A" + std::string(200, 'x');
    const Row rows[] = {
        {"capture off, no file", false, std::nullopt, std::nullopt, true},
        {"capture off, file with a mark", false, "log\r\n\x1A", "log\r\n\x1A", true},
        {"capture on, no file", true, std::nullopt, "", true},
        {"capture on, mark at the end", true, "log\r\n\x1A", "log\r\n", true},
        {"capture on, mark and bytes after it", true, "abc\x1Axyz\x1A", "abc", true},
        {"capture on, mark before the last 128 bytes", true, early, early, true},
        {"capture on, no mark", true, "plain\r\n", "plain\r\n", true},
        {"capture on, the run stops later", true, "log\r\n\x1A", "log\r\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testkit::TempDir dir;
        const fs::path home = dir.path() / "TOLVEN";
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").capturePath("C:\\TOLVEN\\CAP").writeTo(home / "CONFIG.2");
        testkit::DoorInfoBuilder caller;
        caller.userName("NIGHT OWL").doorNodeNumber(2);
        if (row.captureOn) caller.captureOn();
        caller.write(home / "DATA" / "TOLDOOR.2");
        fs::create_directories(home / "CAP");
        if (row.before) dir.write("TOLVEN/CAP/TOLCAP.2", *row.before);
        if (row.usersThere) {
            dir.write("TOLVEN/DATA/USERS.DAT",
                      testkit::usersFile({testkit::UserRecordBuilder().name("SYSOP").upBytes(1234567)}));
        }
        testkit::NodeStatsBuilder().weekUpBytes(1234567).writeTo(home / "DATA" / "bbs1.dat");
        auto before = testkit::treeListing(dir.path());

        const testkit::RunResult result = testkit::runOnTree(dir.path(), "2", "");
        EXPECT_EQ(result.exitCode, row.usersThere ? 0 : 2) << result.err;

        auto after = testkit::treeListing(dir.path());
        if (row.usersThere) {
            ASSERT_EQ(after.count("TOLVEN/DATA/talrow.pcb"), 1u);
            after.erase("TOLVEN/DATA/talrow.pcb");
        }
        before.erase("TOLVEN/CAP/TOLCAP.2");
        std::optional<std::string> capture;
        if (auto found = after.find("TOLVEN/CAP/TOLCAP.2"); found != after.end()) {
            capture = found->second;
            after.erase(found);
        }
        EXPECT_EQ(capture, row.after);
        EXPECT_EQ(after, before) << "a BBS file other than the capture file changed";
    }
}

}  // namespace
