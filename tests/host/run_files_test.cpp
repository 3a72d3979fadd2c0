// The run's own files: an output settled on a file the run reads is refused,
// an input that is the file being written is refused in turn, both as access
// denied that never reads as "not there"; and what "the same file" means for
// names that exist and names not made yet.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "files/files.h"
#include "host/run_files.h"

#include "support/file_fixtures.h"

namespace {

using namespace filetest;

TEST_F(Files, AnOutputIsNeverAFileTheRunReadOrFound) {
    tmp.write("DATA/USERS.DAT", records(2, 1000));
    tmp.write("DATA/CONFIG.1", "found, never opened");
    files::RecordFile users;
    ASSERT_EQ(users.open(fileHost, "C:\\DATA\\USERS.DAT", 1000, files::openModeDenyNone).number, 0);
    ASSERT_EQ(users.close().number, 0);
    std::uint32_t stamp = 0;
    ASSERT_TRUE(files::findFirst(fileHost, "C:\\DATA\\config.1", 0x20, stamp));

    for (const char* name : {"C:\\DATA\\users.dat", "C:\\DATA\\CONFIG.1"}) {
        SCOPED_TRACE(name);
        files::TextFile chart;
        const host::FileError e = chart.create(fileHost, name, /*replaceAtClose=*/true);
        EXPECT_EQ(e.number, 5);
        EXPECT_EQ(e.hostError, EBUSY);
        EXPECT_FALSE(host::meansAbsent(e));
        EXPECT_EQ(e.reason, "one of the files this run reads");
        EXPECT_EQ(entries(tmp.path() / "DATA").size(), 2u) << "nothing made beside it";
    }
    EXPECT_EQ(testkit::readFile(tmp.path() / "DATA/USERS.DAT"), records(2, 1000));
}

// A file opened after the output was settled on it: refused as the file
// being written, which an optional file's probe must not take for absence
// (the chart would then replace it without its totals); once the output is
// in place under a new inode, the name is an ordinary file again.
TEST_F(Files, AnInputMetAfterTheOutputWasSettledOnItIsRefused) {
    tmp.write("DATA/bbs1.dat", records(1, 350));
    files::TextFile chart;
    ASSERT_EQ(chart.create(fileHost, "C:\\DATA\\BBS1.DAT", /*replaceAtClose=*/true).number, 0);
    ASSERT_EQ(chart.write("the chart\r\n").number, 0);
    files::TextFile stats;
    const host::FileError e = stats.openRead(fileHost, "C:\\DATA\\bbs1.dat");
    EXPECT_EQ(e.number, 5);
    EXPECT_EQ(e.hostError, EBUSY);
    EXPECT_FALSE(host::meansAbsent(e));
    EXPECT_EQ(e.reason, "the file this run writes");
    chart.abandon();
    EXPECT_EQ(testkit::readFile(tmp.path() / "DATA/bbs1.dat"), records(1, 350));
}

TEST_F(Files, SameTargetByIdentityOrByTheNameNotYetMade) {
    tmp.write("a.pcb", "a");
    tmp.write("b.pcb", "b");
    fs::create_hard_link(tmp.path() / "a.pcb", tmp.path() / "hard.pcb");
    fs::create_symlink("new.pcb", tmp.path() / "dangling.lnk");
    fs::create_directories(tmp.path() / "sub");
    const std::string d = tmp.str() + "/";
    struct Row {
        std::string a, b;
        bool same;
    };
    const Row rows[] = {
        {d + "a.pcb", d + "./a.pcb", true},
        {d + "a.pcb", d + "sub/../a.pcb", true},
        {d + "a.pcb", d + "hard.pcb", true},
        {d + "a.pcb", d + "b.pcb", false},
        {d + "new.pcb", d + "./new.pcb", true},
        {d + "new.pcb", d + "dangling.lnk", true},
        {d + "new.pcb", d + "NEW.PCB", false},
        {d + "new.pcb", d + "sub/new.pcb", false},
        {d + "a.pcb", d + "new.pcb", false},
        {d + "nowhere/x.pcb", d + "nowhere/x.pcb", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.a + " / " + row.b);
        EXPECT_EQ(host::sameTarget(row.a, row.b), row.same);
    }
}

}  // namespace
