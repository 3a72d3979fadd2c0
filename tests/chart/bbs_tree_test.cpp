// Where the folders of CONFIG.<node> may lead. The BBS account writes the
// configuration; when the user running the chart (root, the sysop) is not its
// owner, its data, string table and capture paths must stay inside the BBS
// tree (the mapped drives' folders and TOLVEN's) and pass no folder link of
// another account, or the run stops with 3 before a file there is read, cut
// or written. A configuration of the running user's own is followed as
// before. Each row runs twice as root (the configuration given to the
// unprivileged account, then root's own) and once, the ordinary way, as any
// other user.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/node_stats_builder.h"
#include "support/node_tree.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

const std::string rootCapture = std::string("root's own log\r\n") + '\x1A' + "after the mark";

uid_t accountId() {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

// Gives `p` (a link itself, not what it names) to the account, as root.
void account(const fs::path& p) {
    if (::geteuid() == 0) {
        EXPECT_EQ(::lchown(p.c_str(), accountId(), static_cast<gid_t>(-1)), 0) << p;
    }
}

// A folder standing for files outside the BBS: a user base, a capture file
// with its end-of-file mark, a string table, each under a folder of its own.
struct Outside {
    testkit::TempDir dir;
    Outside() {
        dir.write("data/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("ROOT SECRET").upBytes(999999)}));
        dir.write("cap/TOLCAP.1", rootCapture);
        dir.write("strs/STRS1.1", std::string(200 * 256, 'R'));
        dir.write("a/b/keep", "");
        dir.write("a/DATA/USERS.DAT", testkit::usersFile({testkit::UserRecordBuilder().name("ROOT SECRET").upBytes(999999)}));
    }
    fs::path path() const { return dir.path(); }
    // The path from drive C: (the tree's folder) up and over to `name` here.
    std::string climbingTo(const testkit::NodeTree& tree, const std::string& name) const {
        return "C:\\..\\" + fs::relative(path() / name, tree.dir.path().parent_path()).string();
    }
};

TEST(BbsTree, AnotherAccountsConfigurationStaysInsideTheTree) {
    struct Row {
        const char* name;
        std::function<void(testkit::NodeTree&, const Outside&)> arrange;
        const char* refusal;  // the end of the failure line for another account's configuration; "" when followed
        int ownExit;          // the run with the runner's own configuration
    };
    const std::vector<Row> rows{
        {"a host-absolute data path outside",
         [](testkit::NodeTree& t, const Outside& o) { t.config.dataPath((o.path() / "data").string()); },
         "outside the BBS tree (the mapped drives' folders and TOLVEN's)", 0},
        {"a data path climbing out with ..",
         [](testkit::NodeTree& t, const Outside& o) { t.config.dataPath(o.climbingTo(t, "data")); },
         "outside the BBS tree (the mapped drives' folders and TOLVEN's)", 0},
        {"a capture path outside: the file there is not cut",
         [](testkit::NodeTree& t, const Outside& o) {
             t.caller.captureOn();
             t.config.capturePath((o.path() / "cap").string());
         },
         "outside the BBS tree (the mapped drives' folders and TOLVEN's)", 0},
        {"a string table path climbing out",
         [](testkit::NodeTree& t, const Outside& o) { t.config.stringTablePath(o.climbingTo(t, "strs")); },
         "outside the BBS tree (the mapped drives' folders and TOLVEN's)", 0},
        {"the data folder a link of the account's to a folder outside",
         [](testkit::NodeTree& t, const Outside& o) {
             fs::rename(t.data(), t.home() / "DATA.real");
             fs::create_symlink(o.path() / "data", t.data());
             account(t.data());
         },
         "a folder link of another account (uid {account})", 0},
        {"root's link to a folder whose link the account made",
         [](testkit::NodeTree& t, const Outside& o) {
             fs::create_symlink(t.home() / "DATA.real", o.path() / "via");
             account(o.path() / "via");
             fs::rename(t.data(), t.home() / "DATA.real");
             fs::create_symlink(o.path() / "via", t.data());
         },
         "a folder link of another account (uid {account})", 0},
        {"\"..\" after the sysop's folder link climbs from its target",
         [](testkit::NodeTree& t, const Outside& o) {
             fs::create_symlink(o.path() / "a" / "b", t.home() / "ARCHIVE");
             t.config.dataPath("C:\\TOLVEN\\ARCHIVE\\..\\DATA");
         },
         "\"..\" climbs back out of a folder link", 0},
        {"the sysop's own folder link to a folder outside is followed",
         [](testkit::NodeTree& t, const Outside&) {
             fs::rename(t.data(), t.home() / "DATA.real");
             fs::create_symlink(t.home() / "DATA.real", t.data());
         },
         "", 0},
        {"a host-absolute data path inside the tree",
         [](testkit::NodeTree& t, const Outside&) { t.config.dataPath(t.data().string()); }, "", 0},
        {"a data path with .. that stays inside",
         [](testkit::NodeTree& t, const Outside&) { t.config.dataPath("C:\\TOLVEN\\STRS\\..\\DATA"); }, "", 0},
        {"a relative data path, from the current directory inside the tree",
         [](testkit::NodeTree& t, const Outside&) { t.config.dataPath("TOLVEN\\DATA"); }, "", 0},
        {"a relative data path climbing out of the current directory",
         [](testkit::NodeTree& t, const Outside& o) {
             t.config.dataPath("..\\" + fs::relative(o.path() / "data", t.dir.path().parent_path()).string());
         },
         "outside the BBS tree (the mapped drives' folders and TOLVEN's)", 0},
        {"a data path in TOLVEN's tree given as a host path",
         [](testkit::NodeTree& t, const Outside&) { t.config.dataPath("c:\\tolven\\data"); }, "", 0},
    };
    const bool root = ::geteuid() == 0;
    for (const Row& row : rows) {
        for (bool foreign : {true, false}) {
            if (foreign && !root) continue;  // only root can give the configuration away
            SCOPED_TRACE(std::string(row.name) + (foreign ? ", another account's configuration" : ", the runner's own"));
            testkit::NodeTree tree;
            Outside outside;
            row.arrange(tree, outside);
            tree.writeRecords();
            if (foreign) account(tree.home() / "CONFIG.1");
            const auto before = testkit::treeListing(outside.path());
            const testkit::RunResult r = tree.run();
            const bool refused = foreign && *row.refusal != '\0';
            if (!refused) {
                EXPECT_EQ(r.exitCode, foreign ? 0 : row.ownExit) << r.err;
                continue;
            }
            EXPECT_EQ(r.exitCode, 3) << r.err;
            std::string says = row.refusal;
            if (auto at = says.find("{account}"); at != std::string::npos)
                says.replace(at, 9, std::to_string(accountId()));
            says += "; C:\\TOLVEN\\CONFIG.1 belongs to uid " + std::to_string(accountId()) +
                    ", not to the user running the program (exit 3)\n";
            EXPECT_TRUE(r.err.ends_with(says)) << r.err;
            EXPECT_EQ(r.err.rfind("Runtime error 3 at ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "the stop and one failure line: " << r.err;
            EXPECT_EQ(testkit::treeListing(outside.path()), before) << "a file outside the tree written or cut";
            if (fs::exists(tree.chart())) {
                EXPECT_EQ(testkit::readFile(tree.chart()), testkit::NodeTree::previousChart);
            }
        }
    }
}

}  // namespace
