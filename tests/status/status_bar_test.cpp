// The status bar, cell by cell on the in-memory screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process/heap.h"
#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"
#include "status/status_bar.h"
#include "support/door_info_builder.h"
#include "support/test_console.h"

namespace console = testkit::console;

namespace {

constexpr std::uint8_t bar = 0x1F;        // white on blue
// Built as 14 + 16 * (1 + 8) = 158: adding 8 to the background sets bit 7, the blink bit.
constexpr std::uint8_t highlight = 0x9E;  // yellow on blue, blinking

// Cuts as well as pads, because resize drops what lies beyond the width. An expected text that is
// too long is shortened silently.
std::string pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Starts as a caller with plain values and the bar on. Tests change single fields before draw(),
// so a difference on the screen comes from the field they changed.
struct BarFixture {
    records::BbsConfig config;
    records::DoorInfo info;
    records::DoorState state;
    std::size_t freeHeap = 640 * 1024;  // 640k free

    BarFixture() {
        config.statusForeground = 15;
        config.statusBackground = 1;
        config.statusHighlight = 14;
        info.statusBarOn = true;
        info.userName.assign("SYSOP");
        info.userLocation.assign("Springfield");
        // One second short of an hour, so the expected 59 shows that minutes are cut and not
        // rounded up.
        info.secondsLeft = 3599;
        info.graphicsMode.assign("ANS");
        info.flagS = true;
        state.screenRows = 25;
        state.statusPage = 1;
        state.eventTime.assign("00:00");
        state.eventCode = 1;
    }

    // Restarts the screen on each call, which wipes the cursor, colours and window. Tests about
    // keeping those call drawStatusBar directly. The rows given here set the real screen's height,
    // while state.screenRows stays as it was.
    void draw(int rows = 25) {
        console::startupForTest(rows);
        status::drawStatusBar(console::screen(), config, info, state, freeHeap);
    }
};

const std::string location = pad(" Location:Springfield", 40);

// Row 2 for every page, with the fixture's values.
TEST(StatusBar, RowTwoOfEveryPage) {
    struct Case {
        int page;
        std::string row;
    };
    const std::string heap = " Heap memory: " + pad("640k", 10) + std::string(16, ' ');
    // The amounts end in a half to pin the rounding, which goes away from zero: 1234567.5 shows as
    // 1234568 and -2.5 as -3. Page numbers without a layout of their own (0, 5, 13, 15, 17 and
    // 255) keep the location and show just the heap figure, from column 64.
    const std::vector<Case> cases = {
        {1, location + heap},
        {2, location + " UL:" + pad("1234568(12)", 16) + " DL:" + pad("-3(-1)", 16)},
        {3, location + " Next event:" + pad("00:00 BBS Reset", 28)},
        {4, location + " ConfAxx: [" + "AB " + "] Securitylevel: [" + "  5" + "]    "},
        {9, pad(" Hidden: Yes Lines: 24", 80)},
        {10, " Password:" + pad("********", 30) + heap},
        {11, pad(" System password:********", 63) + pad("640k", 17)},
        {12, pad(" System password:********", 63) + pad("640k", 17)},
        {14, pad(pad(" Newuser password:********", 33) + " VIP password:********", 63) + pad("640k", 17)},
        {16, pad(" INCOMMING CALL!", 40) + heap},
        {0, location + std::string(23, ' ') + pad("640k", 17)},
        {5, location + std::string(23, ' ') + pad("640k", 17)},
        {13, location + std::string(23, ' ') + pad("640k", 17)},
        {15, location + std::string(23, ' ') + pad("640k", 17)},
        {17, location + std::string(23, ' ') + pad("640k", 17)},
        {255, location + std::string(23, ' ') + pad("640k", 17)},
    };
    for (const Case& c : cases) {
        BarFixture f;
        f.state.statusPage = static_cast<std::uint8_t>(c.page);
        f.info.uploadBytes = 1234567.5;
        f.info.uploadFiles = 12;
        f.info.downloadBytes = -2.5;
        f.info.downloadFiles = -1;
        f.info.conferenceAccess.assign("AB");
        f.info.securityLevel = 5;
        f.info.hiddenUser = true;
        f.info.screenLines = 24;
        f.info.userPassword.assign("secret");
        f.config.systemPassword1.assign("sys1");
        f.config.systemPassword2.assign("sys2");
        f.config.newUserPassword.assign("new");
        f.config.vipPassword.assign("vip");
        f.draw();
        // Checks the table and not the bar: a miscounted expected row is reported as such before
        // it is compared.
        ASSERT_EQ(c.row.size(), 80u) << "page " << c.page;
        EXPECT_EQ(console::rowText(2), c.row) << "page " << c.page;
        for (int column = 1; column <= 80; ++column) {
            // The highlight on page 16 is exactly as long as " INCOMMING CALL!", 16 characters
            // with the leading blank.
            std::uint8_t expected = (c.page == 16 && column <= 16) ? highlight : bar;
            ASSERT_EQ(console::cellAt(column, 2).attribute, expected) << "page " << c.page << " column " << column;
        }
        // The bar owns two rows; nothing may spill into the text area below.
        EXPECT_EQ(console::rowText(3), std::string(80, ' ')) << "page " << c.page;
    }
}

TEST(StatusBar, RowOneAndItsFlags) {
    struct Case {
        const char* name;
        void (*change)(BarFixture&);
        std::string time;   // columns 47-56
        std::string flags;  // columns 73-77
    };
    // Seconds become minutes by division towards zero, so -61 gives -1, and INT32_MIN gives
    // -35791394, which still fits the ten right-aligned columns. A flag that is on shows as a
    // capital. The A needs exactly "ANS": lower case, an empty text or "AN" leave it small.
    const Case cases[] = {
        {"fixture", [](BarFixture&) {}, "        59", "AScqf"},
        {"59 seconds", [](BarFixture& f) { f.info.secondsLeft = 59; }, "         0", "AScqf"},
        {"negative time", [](BarFixture& f) { f.info.secondsLeft = -61; }, "        -1", "AScqf"},
        {"most negative time", [](BarFixture& f) { f.info.secondsLeft = INT32_MIN; }, " -35791394", "AScqf"},
        {"lower-case ans", [](BarFixture& f) { f.info.graphicsMode.assign("ans"); }, "        59", "aScqf"},
        {"empty graphics mode", [](BarFixture& f) { f.info.graphicsMode.assign(""); }, "        59", "aScqf"},
        {"AN", [](BarFixture& f) { f.info.graphicsMode.assign("AN"); }, "        59", "aScqf"},
        {"all set",
         [](BarFixture& f) {
             // Sets flagF2 and leaves flagF1 off; the next row does the reverse. Either one alone
             // is enough for the capital F.
             f.info.flagC = f.info.captureOn = f.info.flagF2 = true;
         },
         "        59", "ASCQF"},
        {"F from the first switch alone", [](BarFixture& f) { f.info.flagF1 = true; }, "        59", "AScqF"},
        {"none", [](BarFixture& f) { f.info.flagS = false; f.info.graphicsMode.assign(""); }, "        59", "ascqf"},
    };
    for (const Case& c : cases) {
        BarFixture f;
        c.change(f);
        f.draw();
        // The widths add up to the full row: 6 + 30 for the user, 10 + 10 for the time, 16 + 5 for
        // the flags and 3 to close, 80 in all.
        const std::string expected = " User:" + pad("SYSOP", 30) + "     Time:" + c.time + "        Flags: [" +
                                     c.flags + "-] ";
        EXPECT_EQ(console::rowText(1), expected) << c.name;
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(console::cellAt(column, 1).attribute, bar) << c.name << " column " << column;
        }
    }
}

TEST(StatusBar, FieldsAreCutOrPaddedToTheirWidths) {
    struct Case {
        const char* name;
        void (*change)(BarFixture&);
        int row, column;
        std::string expected;
    };
    // Kilobytes are cut, not rounded, so 1023 bytes show as 0k. The upload text
    // "123456789012(123456)" has 20 characters and keeps its first 16. Passwords show as eight
    // asterisks whether empty or 15 characters long, so the bar does not give away their length.
    const Case cases[] = {
        {"free heap 1023 bytes", [](BarFixture& f) { f.freeHeap = 1023; }, 2, 55, "0k        "},
        {"free heap 1024 bytes", [](BarFixture& f) { f.freeHeap = 1024; }, 2, 55, "1k        "},
        {"free heap as TALLYROW_HEAP allows at most",
         [](BarFixture& f) { f.freeHeap = process::HeapArena::maximumCapacity; }, 2, 55, "2097151k  "},
        {"upload text over 16 loses the parenthesis",
         [](BarFixture& f) {
             f.state.statusPage = 2;
             f.info.uploadBytes = 123456789012.0;
             f.info.uploadFiles = 123456;
         },
         2, 45, "123456789012(123"},
        {"security level 255", [](BarFixture& f) { f.state.statusPage = 4; f.info.securityLevel = 255; }, 2, 73,
         "255]"},
        {"conference access cut at 3",
         [](BarFixture& f) { f.state.statusPage = 4; f.info.conferenceAccess.assign("ABCDEFG"); }, 2, 52, "ABC]"},
        {"location cut at 30", [](BarFixture& f) { f.info.userLocation.assign(std::string(92, 'L')); }, 2, 11,
         std::string(30, 'L') + " Heap"},
        {"empty password and a 15-character one",
         [](BarFixture& f) {
             f.state.statusPage = 14;
             f.config.newUserPassword.assign("");
             f.config.vipPassword.assign("ABCDEFGHIJKLMNO");
         },
         2, 19, "********        VIP password:********       "},
        {"no location, no name", [](BarFixture& f) { f.info.userLocation.assign(""); f.info.userName.assign(""); }, 1, 7,
         std::string(30, ' ') + "     Time:"},
        {"page 9 not hidden", [](BarFixture& f) { f.state.statusPage = 9; }, 2, 1, " Hidden: No  Lines:  0 "},
    };
    for (const Case& c : cases) {
        BarFixture f;
        c.change(f);
        f.draw();
        // Columns count from 1 and string positions from 0, hence the subtraction.
        EXPECT_EQ(console::rowText(c.row).substr(static_cast<std::size_t>(c.column - 1), c.expected.size()),
                  c.expected)
            << c.name;
    }
}

TEST(StatusBar, NoPasswordCharacterReachesTheScreen) {
    // These are the pages whose second row has a password field.
    for (int page : {10, 11, 12, 14}) {
        BarFixture f;
        f.state.statusPage = static_cast<std::uint8_t>(page);
        // These capitals occur nowhere else in what the bar draws here, so one found on the screen
        // must come from a password. Switching on the flag shown as Q would break that, as the
        // fixture shows a small q.
        f.info.userPassword.assign("QZXJ");
        f.config.systemPassword1.assign("QZXJ");
        f.config.systemPassword2.assign("QZXJ");
        f.config.newUserPassword.assign("QZXJ");
        f.config.vipPassword.assign("QZXJ");
        f.draw();
        // Searches the whole screen and not just the two bar rows, so a stray write further down
        // is found too.
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(console::rowText(row).find_first_of("QZXJ"), std::string::npos) << page;
        }
    }
}

TEST(StatusBar, HighlightedNameCoversColumns7To36Only) {
    BarFixture f;
    f.info.highlightUser = true;
    // A 35-character name in the file is cut to the field's 30.
    testkit::DoorInfoBuilder b;
    b.userName(std::string(30, 'N') + "EXTRA", 35).statusBarOn();
    f.info.userName = records::decodeDoorInfo(b.bytes()).userName;
    f.draw();
    // Covers columns 6 to 37, one more on either side of the name, to show that the cut name does
    // not run into its neighbours.
    EXPECT_EQ(console::rowText(1).substr(5, 32), ":" + std::string(30, 'N') + " ");
    for (int column = 1; column <= 80; ++column) {
        std::uint8_t expected = (column >= 7 && column <= 36) ? highlight : bar;
        EXPECT_EQ(console::cellAt(column, 1).attribute, expected) << column;
    }
    // Bit 7 of the highlight makes text blink only in blink mode; otherwise it means a bright
    // background.
    EXPECT_TRUE(console::blinkEnabled());
}

TEST(StatusBar, LeavesTheTextAreaBelowWithCursorAndAttributeRestored) {
    BarFixture f;
    console::startupForTest(25);
    // These settings differ from what the bar uses, so finding them again afterwards shows that
    // they were saved and restored. draw() cannot be used here, as it would restart the screen.
    console::setTextAttribute(0x4A);
    console::setBlinkMode(true);
    console::gotoXY(5, 20);
    status::drawStatusBar(console::screen(), f.config, f.info, f.state, f.freeHeap);
    console::Window w = console::window();
    EXPECT_EQ(w.top, 3);
    EXPECT_EQ(w.bottom, 25);
    EXPECT_EQ(w.left, 1);
    EXPECT_EQ(w.right, 80);
    EXPECT_EQ(console::textAttribute(), 0x4A);
    EXPECT_TRUE(console::blinkEnabled());
    EXPECT_TRUE(console::cursorShape().visible);
    EXPECT_EQ(console::cursorShape().startLine, 5);
    // The saved position applied to the new area: two screen rows lower.
    EXPECT_EQ(console::whereX(), 5);
    EXPECT_EQ(console::whereY(), 20);
    EXPECT_EQ(console::cursorScreenRow(), 22);
}

TEST(StatusBar, SwitchedOffWritesNothingButShowsTheCursor) {
    BarFixture f;
    f.info.statusBarOn = false;
    console::startupForTest(25);
    console::setCursorType(0x26, 0x07);
    console::setTextAttribute(0x4A);
    console::setBlinkMode(true);
    ASSERT_TRUE(console::setWindow(1, 1, 80, 25));
    console::gotoXY(3, 4);
    status::drawStatusBar(console::screen(), f.config, f.info, f.state, f.freeHeap);
    EXPECT_EQ(console::rowText(1), std::string(80, ' '));
    // Still the start-up attribute and not 4Ah: the row was not even cleared in the current
    // colour.
    EXPECT_EQ(console::cellAt(1, 1).attribute, 0x07);
    EXPECT_EQ(console::window().top, 1);
    EXPECT_EQ(console::textAttribute(), 0x4A);
    // Unlike the case with the bar on, blink mode does not survive: it was on before the call and
    // is off after it.
    EXPECT_FALSE(console::blinkEnabled());
    EXPECT_TRUE(console::cursorShape().visible);
    EXPECT_EQ(console::cursorShape().startLine, 5);
    EXPECT_EQ(console::cursorShape().endLine, 6);
    EXPECT_EQ(console::cursorScreenRow(), 4);
}

TEST(StatusBar, FiftyRowsOnATwentyFiveRowScreenDrawInTheAreaInForce) {
    BarFixture f;
    f.state.screenRows = 50;
    console::startupForTest(25);
    // The state claims 50 rows but the screen has 25, so a window reaching down to row 50 is
    // refused. The bar must still come out in rows 1 and 2, since the window then in force covers
    // the whole screen.
    status::drawStatusBar(console::screen(), f.config, f.info, f.state, f.freeHeap);
    EXPECT_EQ(console::rowText(1).substr(0, 11), " User:SYSOP");
    EXPECT_EQ(console::rowText(2).substr(0, 21), " Location:Springfield");
    EXPECT_EQ(console::window().top, 1) << "both area requests were refused";
    EXPECT_EQ(console::windowBottom(), 25);

    // The same on a 50-row screen is accepted.
    f.draw(50);
    EXPECT_EQ(console::window().top, 3);
    EXPECT_EQ(console::windowBottom(), 50);
}

TEST(StatusBar, ColoursWrapModulo256) {
    BarFixture f;
    f.config.statusForeground = 0x0C;
    f.config.statusBackground = 0x1F;  // 16 * 31 + 12 = 508 -> 0xFC
    f.config.statusHighlight = 0x0A;   // 10 + 16 * 39 = 634 -> 0x7A
    // Without this the name would have the bar's normal colour, and the cell at column 7 would not
    // test the highlight sum. The 39 in that sum is the background 31 plus 8 for blinking.
    f.info.highlightUser = true;
    f.draw();
    EXPECT_EQ(console::cellAt(1, 1).attribute, 0xFC);
    EXPECT_EQ(console::cellAt(7, 1).attribute, 0x7A);
}

}  // namespace

namespace {

// A door information record of nothing but FFh bytes: every length byte above
// its capacity, negative numbers, NaN amounts. Every page draws what the
// fields hold, inside their fields.
TEST(StatusBar, GarbageRecordOnEveryPage) {
    testkit::DoorInfoBuilder b;
    // A length byte of FFh is above the capacity of these texts, so they read as full. Integers
    // become -1, and a floating-point number with all bits set is NaN.
    for (std::size_t i = 0; i < 1453; ++i) b.byteAt(i, 0xFF);
    BarFixture f;
    f.info = records::decodeDoorInfo(b.bytes());
    // A switch holding FFh counts as on. Without this the loop below would look at a bar that was
    // never drawn.
    ASSERT_TRUE(f.info.statusBarOn);
    // Counts in an int because a std::uint8_t wraps before it reaches 256 and the loop would never
    // end. All values the page byte can hold are drawn.
    for (int page = 0; page < 256; ++page) {
        f.state.statusPage = static_cast<std::uint8_t>(page);
        f.draw();
        const std::string one = console::rowText(1);
        EXPECT_EQ(one.substr(0, 6), " User:") << page;
        EXPECT_EQ(one.substr(6, 30), std::string(30, '\xFF')) << page;
        EXPECT_EQ(one.substr(36, 20), "     Time:         0") << page << ": -1 second is 0 minutes";
        EXPECT_EQ(one.substr(71, 9), "[aSCQF-] ") << page << ": FFh in graphicsMode is not ANS";
        EXPECT_EQ(console::rowText(3), std::string(80, ' ')) << page;
        if (page == 2) {
            // The byte amount is NaN and the file count -1; the text must still be padded to its
            // 16 columns like any other.
            EXPECT_EQ(console::rowText(2).substr(40, 40), " UL:" + pad("NAN(-1)", 16) + " DL:" + pad("NAN(-1)", 16));
        }
        if (page == 4) {
            // Columns 52 to 54 hold the conference access, cut to three characters although the
            // field itself is full.
            EXPECT_EQ(console::rowText(2).substr(51, 3), "\xFF\xFF\xFF");
        }
    }
}

}  // namespace
