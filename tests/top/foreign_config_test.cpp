// tallyrow-top reads the data path of CONFIG.<node> as the chart does: when
// another account owns the configuration, a data path outside the BBS tree
// stops the run with 3 and no list is written. Root only, since only root can
// give the configuration away.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/bbs_config_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "top/top_bbs.h"

namespace fs = std::filesystem;

namespace {

TEST(TopForeignConfig, ADataPathOutsideTheTreeIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving the configuration to another account needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    testkit::TempDir outside;
    outside.write("USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("ROOT SECRET").upBytes(999)}));
    for (bool foreign : {true, false}) {
        SCOPED_TRACE(foreign ? "another account's configuration" : "root's own");
        toptest::TopBbs bbs;
        const fs::path config = bbs.home() / "CONFIG.1";
        testkit::BbsConfigBuilder().dataPath(outside.str()).use25Lines(1).writeTo(config);
        if (foreign) {
            ASSERT_EQ(::chown(config.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        const testkit::RunResult r = bbs.top({"1", "list.pcb"});
        const fs::path list = bbs.dir.path() / "list.pcb";
        if (foreign) {
            EXPECT_EQ(r.exitCode, 3) << r.err;
            const std::string place = "data path " + outside.str() + " of C:\\TOLVEN\\CONFIG.1";
            EXPECT_EQ(r.err, "Runtime error 3 at " + place + "\ntallyrow-top: node 1: run-time error 3 (path not found) at " +
                                 place + ": " + outside.str() +
                                 ": outside the BBS tree (the mapped drives' folders and TOLVEN's); "
                                 "C:\\TOLVEN\\CONFIG.1 belongs to uid " + std::to_string(nobody->pw_uid) +
                                 ", not to the user running the program (exit 3)\n");
            EXPECT_FALSE(fs::exists(list));
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_NE(testkit::readFile(list).find("ROOT SECRET"), std::string::npos);
        }
    }
}

}  // namespace
