// Record files: whole records, the batched read, open errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_fixtures.h"
#include "support/unprivileged.h"

namespace {

using namespace filetest;
using testkit::readFile;

TEST_F(Files, RecordReadsWholeRecordsThenReportsReadPastEnd) {
    tmp.write("DATA/USERS.DAT", records(3, 10) + "tail");  // a partial fourth record
    files::RecordFile file;
    ASSERT_EQ(file.open(fileHost, "C:\\DATA\\users.dat", 10, files::openModeDenyNone).number, 0);
    EXPECT_EQ(file.openMode(), files::openModeDenyNone);
    EXPECT_EQ(file.recordSize(), 10u);
    std::vector<std::uint8_t> record(10);
    for (char expected : {'A', 'B', 'C'}) {
        EXPECT_TRUE(file.moreRecords());
        ASSERT_EQ(file.read(record).number, 0);
        EXPECT_EQ(record, std::vector<std::uint8_t>(10, static_cast<std::uint8_t>(expected)));
    }
    EXPECT_FALSE(file.moreRecords());
    // The partial record never reaches the caller's buffer.
    EXPECT_EQ(file.read(record).number, 100);
    EXPECT_EQ(record, std::vector<std::uint8_t>(10, 'C'));
    EXPECT_EQ(file.close().number, 0);
    EXPECT_EQ(file.close().number, 0);

    tmp.write("DATA/SHORT.DAT", "12345");
    ASSERT_EQ(file.open(fileHost, "C:\\DATA\\SHORT.DAT", 10, files::openModeCompatibility).number, 0);
    EXPECT_EQ(file.openMode(), files::openModeCompatibility);
    EXPECT_FALSE(file.moreRecords());
    EXPECT_EQ(file.read(record).number, 100);
}

TEST_F(Files, ReadManyFillsTheBufferAndIgnoresAPartialLastRecord) {
    tmp.write("USERS.DAT", records(5, 10) + "part");
    files::RecordFile file;
    ASSERT_EQ(file.open(fileHost, "C:\\USERS.DAT", 10, files::openModeCompatibility).number, 0);
    std::vector<std::uint8_t> buffer(25);  // room for two records
    std::size_t count = 99;
    std::string seen;
    for (std::size_t expected : {2u, 2u, 1u, 0u, 0u}) {
        ASSERT_EQ(file.readMany(buffer, count).number, 0);
        EXPECT_EQ(count, expected);
        for (std::size_t r = 0; r < count; ++r) seen += static_cast<char>(buffer[r * 10]);
    }
    EXPECT_EQ(seen, "ABCDE");
}

TEST_F(Files, ReadManyMakesOneHostReadPerBuffer) {
    tmp.write("USERS.DAT", records(1000, 100));
    files::RecordFile file;
    ASSERT_EQ(file.open(fileHost, "C:\\USERS.DAT", 100, files::openModeCompatibility).number, 0);
    std::vector<std::uint8_t> buffer(4096);  // 40 records
    unsigned before = fileHost.callCount();
    std::size_t total = 0, count = 0;
    do {
        ASSERT_EQ(file.readMany(buffer, count).number, 0);
        total += count;
    } while (count > 0);
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(fileHost.callCount() - before, 26u);  // 25 full buffers and the read at the end
}

TEST_F(Files, RecordOpenErrors) {
    tmp.write("DATA/USERS.DAT", records(1, 10));
    fs::create_directories(tmp.path() / "DATA/DIR");
    struct Row {
        const char* name;
        const char* dos;
        int error;
    };
    const Row rows[] = {
        {"missing file", "C:\\DATA\\NONE.DAT", 2},
        {"missing directory", "C:\\NONE\\USERS.DAT", 3},
        {"file used as a directory", "C:\\DATA\\USERS.DAT\\X", 3},
        {"unmapped drive", "K:\\USERS.DAT", 3},
        {"a directory", "C:\\DATA\\DIR", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        files::RecordFile file;
        EXPECT_EQ(file.open(fileHost, row.dos, 10, files::openModeCompatibility).number, row.error);
        EXPECT_FALSE(file.isOpen());
    }
}

TEST_F(Files, ReadOnlyRecordFileGivesAccessDenied) {
    fs::path p = tmp.write("USERS.DAT", records(1, 10));
    fs::permissions(p, fs::perms::owner_read);
    testkit::asUnprivilegedUser(tmp.path(), [this] {
        files::RecordFile file;
        EXPECT_EQ(file.open(fileHost, "C:\\USERS.DAT", 10, files::openModeCompatibility).number, 5);
    });
}

}  // namespace
