// The door information file, the SXDOOR take-over, the string table and the
// capture file, against BBS files in a temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/door_info_loader.h"
#include "door/kit.h"
#include "door/setup.h"
#include "door/string_table_loader.h"
#include "files/files.h"
#include "process/heap.h"
#include "process/runtime.h"
#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/fresh_kit.h"
#include "support/temp_dir.h"
#include "support/test_console.h"

namespace fs = std::filesystem;

namespace {

// The kit with its blocks in plain test storage and node 3's data directory.
class DoorFiles : public ::testing::Test {
protected:
    void SetUp() override {
        kit.reset();
        kit().setNode(3);
        kit().bbsConfig.dataPath.assign(data().string());
        kit().bbsConfig.stringTablePath.assign(strings().string());
        doorState = records::DoorState{};
        blocks.doorState = &doorState;
        blocks.stringBlock1 = block1.data();
        blocks.stringBlock2 = block2.data();
        blocks.stringBlock3 = block3.data();
        blocks.stringBlock4 = block4.data();
        kit().doorBlocks = &blocks;
    }
    void TearDown() override { kit.reset(); }

    testkit::FreshKit kit;
    fs::path data() const { return dir.path() / "data"; }
    fs::path strings() const { return dir.path() / "strings"; }

    // A string table of `records` records; record i holds i in its first two
    // bytes and i & 0xFF everywhere else.
    void writeStringTable(const std::string& name, int records) {
        std::string bytes;
        for (int i = 1; i <= records; ++i) {
            std::string record(256, static_cast<char>(i & 0xFF));
            record[0] = static_cast<char>(i & 0xFF);
            record[1] = static_cast<char>(i >> 8);
            bytes += record;
        }
        dir.write("strings/" + name, bytes);
    }
    // The first two bytes of the record held at `place` of a block.
    static int recordAt(const std::vector<std::uint8_t>& block, int place) {
        std::size_t at = static_cast<std::size_t>(place) * 256;
        return block[at] | (block[at + 1] << 8);
    }

    testkit::TempDir dir;
    records::DoorState doorState;
    records::DoorBlocks blocks;
    std::vector<std::uint8_t> block1 = std::vector<std::uint8_t>(12800, 0xEE);
    std::vector<std::uint8_t> block2 = std::vector<std::uint8_t>(12544, 0xEE);
    std::vector<std::uint8_t> block3 = std::vector<std::uint8_t>(13056, 0xEE);
    std::vector<std::uint8_t> block4 = std::vector<std::uint8_t>(12800, 0xEE);
};

TEST_F(DoorFiles, DoorInformationAndTheSxDoorTakeOver) {
    struct Case {
        const char* name;
        bool toldoor, sxdoor, useSxDoor;
        std::size_t toldoorBytes;
        const char* expectedName;  // "" for the all-zero record
    };
    const Case cases[] = {
        {"the main file", true, false, false, 1453, "MAIN"},
        {"a longer main file uses its first record", true, false, false, 3000, "MAIN"},
        {"no file: all zeros", false, false, false, 1453, ""},
        {"useSxDoor 0 never looks at SXDOOR", true, true, false, 1453, "MAIN"},
        {"SXDOOR replaces the main file whole", true, true, true, 1453, "SECOND"},
        {"SXDOOR taken over without a main file", false, true, true, 1453, "SECOND"},
        {"useSxDoor set, no SXDOOR", true, false, true, 1453, "MAIN"},
    };
    for (const Case& c : cases) {
        SetUp();
        fs::remove_all(data());
        fs::create_directories(data());
        if (c.toldoor) {
            testkit::DoorInfoBuilder().userName("MAIN").userLocation("Main Street").statusBarOn().secondsLeft(600)
                .write(data() / "TOLDOOR.3", c.toldoorBytes);
        }
        if (c.sxdoor) {
            testkit::DoorInfoBuilder().userName("SECOND").write(data() / "SXDOOR.3", 1500);
        }
        kit().bbsConfig.useSxDoor = c.useSxDoor;
        door::loadDoorInfo(kit());
        const records::DoorInfo& d = kit().doorInfo;
        EXPECT_EQ(d.userName.str(), c.expectedName) << c.name;
        if (std::string_view(c.expectedName) == "SECOND") {
            EXPECT_TRUE(d.userLocation.empty()) << c.name << ": nothing of the main file remains";
            EXPECT_FALSE(d.statusBarOn) << c.name;
            EXPECT_NE(doorState.sxDoorStamp, 0u) << c.name << ": the taken-over version is remembered";
        }
        if (std::string_view(c.expectedName) == "MAIN") {
            EXPECT_EQ(d.secondsLeft, 600) << c.name;
        }
    }
}

TEST_F(DoorFiles, AnUnchangedOrUnfindableSxDoorIsNotReadAgain) {
    fs::create_directories(data());
    testkit::DoorInfoBuilder().userName("MAIN").write(data() / "TOLDOOR.3");
    testkit::DoorInfoBuilder().userName("SECOND").write(data() / "SXDOOR.3");
    kit().bbsConfig.useSxDoor = true;
    std::uint32_t stamp = 0;
    ASSERT_TRUE(files::findFirst(kit.host(), (data() / "SXDOOR.3").string(), 0x20, stamp));
    doorState.sxDoorStamp = stamp;
    door::loadDoorInfo(kit());
    EXPECT_EQ(kit().doorInfo.userName.str(), "MAIN") << "same stamp: the version in memory is current";

    // A directory of that name is no file: not found.
    fs::remove(data() / "SXDOOR.3");
    fs::create_directory(data() / "SXDOOR.3");
    doorState.sxDoorStamp = 0;
    door::loadDoorInfo(kit());
    EXPECT_EQ(kit().doorInfo.userName.str(), "MAIN");
}

TEST_F(DoorFiles, StringTableRecordsGoToTheirBlocks) {
    struct Case {
        int records;
        bool whole;
        int lastLoaded;
    };
    const Case cases[] = {{200, true, 200}, {260, true, 200}, {150, false, 150}, {175, false, 175}, {199, false, 199}};
    for (const Case& c : cases) {
        SetUp();
        std::fill(block4.begin(), block4.end(), 0xEE);
        kit().doorInfo.stringTableNumber = 4;
        fs::remove_all(strings());
        writeStringTable("STRS4.3", c.records);
        const door::StringTableLoad loaded = door::loadStringTable(kit());
        EXPECT_FALSE(loaded.openError) << c.records;
        EXPECT_EQ(loaded.whole, c.whole) << c.records;
        EXPECT_EQ(recordAt(block1, 0), 1) << c.records;
        EXPECT_EQ(recordAt(block1, 49), 50) << c.records;
        EXPECT_EQ(recordAt(block2, 0), 51) << c.records;
        EXPECT_EQ(recordAt(block2, 48), 99) << c.records;
        EXPECT_EQ(recordAt(block3, 0), 100) << c.records;
        EXPECT_EQ(recordAt(block3, 50), 150) << c.records;
        for (int i = 151; i <= 200; ++i) {
            int expected = i <= c.lastLoaded ? i : 0xEEEE;  // the rest keeps what it held
            ASSERT_EQ(recordAt(block4, i - 151), expected) << c.records << " record " << i;
        }
        const std::vector<std::uint8_t>& last = c.lastLoaded > 150 ? block4 : block3;
        const int place = c.lastLoaded > 150 ? c.lastLoaded - 151 : c.lastLoaded - 100;
        EXPECT_EQ(last[static_cast<std::size_t>(place) * 256 + 255], c.lastLoaded & 0xFF) << "whole 256 bytes";
    }
}

TEST_F(DoorFiles, StringTableThatDoesNotOpenGivesTheOpenError) {
    const host::FileError noFolder = door::loadStringTable(kit()).openError;
    EXPECT_EQ(noFolder.number, 3) << "no string table directory: path not found";
    EXPECT_FALSE(noFolder.hostPath.empty()) << "the host file it was looked for as";
    fs::create_directories(strings());
    writeStringTable("STRS1.3", 200);  // another table number
    EXPECT_EQ(door::loadStringTable(kit()).openError.number, 2) << "table 0: STRS0.3 is not there";
    EXPECT_EQ(block1[0], 0xEE);
}

// Door set-up with a capture file, against a whole BBS tree for node 3.
class CaptureFile : public ::testing::Test {
protected:
    void SetUp() override {
        kit.reset();
        testkit::console::startupForTest(25);
        testkit::BbsConfigBuilder()
            .dataPath((dir.path() / "data").string())
            .capturePath((dir.path() / "capture").string())
            .use25Lines(1)
            .writeTo(dir.path() / "CONFIG.3");
        testkit::DoorInfoBuilder().userName("SYSOP").statusBarOn().captureOn().write(dir.path() / "data/TOLDOOR.3");
        fs::create_directories(dir.path() / "capture");
        kit().home = dir.str();
        kit().setNode(3);
        kit().quickStart = true;
    }
    void TearDown() override { kit.reset(); }
    testkit::TempDir dir;
    testkit::FreshKit kit;
};

TEST_F(CaptureFile, CreatedWhenMissingAndLeftOpen) {
    door::doorSetup(kit());
    EXPECT_TRUE(kit().captureFile.isOpen());
    EXPECT_EQ(kit().recordOpenMode, 0x42) << "deny-none from the capture file on";
    ASSERT_TRUE(fs::exists(dir.path() / "capture/TOLCAP.3"));
    EXPECT_EQ(fs::file_size(dir.path() / "capture/TOLCAP.3"), 0u);
    EXPECT_EQ(testkit::console::rowText(1).substr(72, 5), "ascQf") << "the bar shows Q";
}

TEST_F(CaptureFile, AppendedWithTheEndOfFileMarkCutOff) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::string early = "early\x1A" + std::string(200, 'x');
    const Case cases[] = {
        {"mark at the end", "log line\r\n\x1A", "log line\r\n"},
        {"mark with bytes after it", "abc\x1Axyz", "abc"},
        {"mark before the last 128 bytes stays", early, early},
        {"no mark", "plain\r\n", "plain\r\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        dir.write("capture/TOLCAP.3", c.before);
        door::doorSetup(kit());
        EXPECT_TRUE(kit().captureFile.isOpen()) << c.name;
        EXPECT_EQ(testkit::readFile(dir.path() / "capture/TOLCAP.3"), c.after) << c.name;
        kit.reset();
    }
}

TEST_F(CaptureFile, NotOpenedWhenNotAskedFor) {
    testkit::DoorInfoBuilder().userName("SYSOP").statusBarOn().write(dir.path() / "data/TOLDOOR.3");
    door::doorSetup(kit());
    EXPECT_FALSE(kit().captureFile.isOpen());
    EXPECT_EQ(kit().recordOpenMode, 0x02);
    EXPECT_FALSE(fs::exists(dir.path() / "capture/TOLCAP.3"));
}

[[noreturn]] void throwStop(int code) { throw process::ProgramStop{code}; }

// A 149-record table would stop the run, so a set-up that returns has not
// read it.
TEST_F(CaptureFile, QuickStartSkipsTheStringTableWhateverIsThere) {
    auto withStringTable = [this] {
        testkit::BbsConfigBuilder()
            .dataPath((dir.path() / "data").string())
            .stringTablePath((dir.path() / "strings").string())
            .capturePath((dir.path() / "capture").string())
            .use25Lines(1)
            .writeTo(dir.path() / "CONFIG.3");
    };
    withStringTable();
    dir.write("strings/STRS0.3", std::string(149 * 256, 'S'));
    process::setStopHandler(throwStop);
    EXPECT_NO_THROW(door::doorSetup(kit()));
    EXPECT_NE(kit().doorBlocks, nullptr) << "the blocks are allocated all the same";

    SetUp();
    withStringTable();
    kit().quickStart = false;
    try {
        door::doorSetup(kit());
        ADD_FAILURE() << "149 records must stop the run";
    } catch (const process::ProgramStop& stop) {
        EXPECT_EQ(stop.code, 100);
    }
    process::setStopHandler(nullptr);

    SetUp();
    withStringTable();
    kit().quickStart = false;
    dir.write("strings/STRS0.3", std::string(200 * 256, 'T'));
    door::doorSetup(kit());
    EXPECT_EQ(kit().doorBlocks->stringBlock1[0], 'T');
    EXPECT_EQ(kit().doorBlocks->stringBlock4[12799], 'T');
}

}  // namespace
