// Door set-up on the in-memory screen: blocks, start values, the row
// fall-back, the text area below the bar and the cursor's round trip. No BBS
// files are present, so the records keep what the test puts in the kit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "door/kit.h"
#include "door/setup.h"
#include "process/heap.h"
#include "support/fresh_kit.h"
#include "support/test_console.h"

namespace console = testkit::console;

namespace {

class DoorSetupScreen : public ::testing::Test {
protected:
    void SetUp() override {
        kit.reset();
        kit().setNode(1);
        kit().bbsConfig.statusForeground = 15;
        kit().bbsConfig.statusBackground = 1;
        kit().bbsConfig.use25Lines = true;
        kit().bbsConfig.tallScreenOption = true;
        kit().bbsConfig.dataPath.assign("/nonexistent-tallyrow-data");
        kit().bbsConfig.stringTablePath.assign("/nonexistent-tallyrow-data");
        kit().doorInfo.statusBarOn = true;
        kit().doorInfo.userName.assign("SYSOP");
        kit().doorInfo.secondsLeft = 1800;
        kit().doorInfo.doorNodeNumber = 7;
    }
    void TearDown() override { kit.reset(); }

    testkit::FreshKit kit;
    records::DoorState& state() { return *kit().doorBlocks->doorState; }
};

TEST_F(DoorSetupScreen, RowFallBackAndTextAreaBelowTheBar) {
    struct Case {
        const char* name;
        int screen;
        bool use25Lines, barOn;
        int rows;  // screenRows afterwards, also the area's bottom
        bool use25After, tallAfter;
    };
    const Case cases[] = {
        {"25-row setting on 25 rows", 25, true, true, 25, true, true},
        {"50-row setting on 25 rows falls back", 25, false, true, 25, true, false},
        {"50-row setting on 25 rows, bar off", 25, false, false, 25, true, false},
        {"50-row setting on 50 rows", 50, false, true, 50, false, true},
        {"50-row setting on 50 rows, bar off", 50, false, false, 50, false, true},
        {"25-row setting on 50 rows", 50, true, true, 25, true, true},
    };
    for (const Case& c : cases) {
        SetUp();
        kit().bbsConfig.use25Lines = c.use25Lines;
        kit().doorInfo.statusBarOn = c.barOn;
        console::startupForTest(c.screen);
        door::doorSetup(kit());
        EXPECT_EQ(state().screenRows, c.rows) << c.name;
        EXPECT_EQ(console::window().top, 3) << c.name;
        EXPECT_EQ(console::windowBottom(), c.rows) << c.name;
        EXPECT_EQ(kit().bbsConfig.use25Lines, c.use25After) << c.name;
        EXPECT_EQ(kit().bbsConfig.tallScreenOption, c.tallAfter) << c.name;
        EXPECT_EQ(console::rowText(1).substr(0, 11), c.barOn ? " User:SYSOP" : std::string(11, ' ')) << c.name;
        EXPECT_EQ(console::cursorScreenRow(), 3) << c.name;
        EXPECT_EQ(console::cursorScreenColumn(), 1) << c.name;
    }
}

TEST_F(DoorSetupScreen, CursorComesBackToTheSameScreenPosition) {
    struct Case {
        int column, row;              // screen position before the set-up
        int afterColumn, afterRow;    // and after it
    };
    const Case cases[] = {
        {5, 20, 5, 20}, {80, 25, 80, 25}, {1, 3, 1, 3}, {40, 2, 1, 3}, {40, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SetUp();
        console::startupForTest(25);
        console::gotoXY(c.column, c.row);
        door::doorSetup(kit());
        EXPECT_EQ(console::cursorScreenColumn(), c.afterColumn) << c.column << "," << c.row;
        EXPECT_EQ(console::cursorScreenRow(), c.afterRow) << c.column << "," << c.row;
        EXPECT_EQ(console::whereY(), c.afterRow - 2) << c.column << "," << c.row;
    }
}

TEST_F(DoorSetupScreen, BlocksAndStartValues) {
    console::startupForTest(25);
    kit().quickStart = true;  // the string blocks are allocated all the same
    door::doorSetup(kit());
    const records::DoorBlocks& blocks = *kit().doorBlocks;
    EXPECT_NE(blocks.stringBlock1, nullptr);
    EXPECT_NE(blocks.stringBlock4, nullptr);
    EXPECT_EQ(kit().heap.freeBytes(), 640u * 1024 - (32 + 1262 + 12800 + 12544 + 13056 + 12800));
    // 602866 bytes free: the bar shows 588k.
    EXPECT_EQ(console::rowText(2).substr(40, 24), " Heap memory: 588k      ");

    const records::DoorState& s = state();
    EXPECT_EQ(s.node, 7);
    EXPECT_EQ(s.timeLimit, 1800);
    EXPECT_EQ(s.screenRows, 25);
    EXPECT_EQ(s.eventTime, std::string_view("00:00"));
    EXPECT_EQ(s.eventCode, 1);
    EXPECT_EQ(s.kitTime, std::string_view("xx:xx"));
    EXPECT_EQ(s.statusPage, 1);
    EXPECT_EQ(s.kit1, 1);
    EXPECT_EQ(s.kit2, 1);
    EXPECT_EQ(s.kit4, 1);
    const std::uint8_t kitBytes[9] = {0, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_TRUE(std::equal(std::begin(kitBytes), std::end(kitBytes), std::begin(s.kitBytes)));
    ASSERT_EQ(s.startTime.size(), 8u);
    EXPECT_EQ(s.startTime[2], ':');
    EXPECT_EQ(s.startTime[5], ':');

    EXPECT_TRUE(kit().doorInfo.localMode) << "comBaudRate 0 makes a local node";
    EXPECT_EQ(kit().recordOpenMode, 0x02) << "no capture file: compatibility mode throughout";
    EXPECT_FALSE(kit().captureFile.isOpen());
}

TEST_F(DoorSetupScreen, LocalModeKeepsTheFileValueWhenThereIsARate) {
    console::startupForTest(25);
    kit().bbsConfig.comBaudRate = 2400;
    kit().bbsConfig.comDriver = 0;  // no driver: no port work
    door::doorSetup(kit());
    EXPECT_FALSE(kit().doorInfo.localMode);
}

}  // namespace
