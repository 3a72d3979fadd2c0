// The FOSSIL driver's two calls through the interrupt 14h substitute.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "process/runtime.h"
#include "serial/fossil.h"
#include "support/emulated_machine.h"
#include "support/fake_backends.h"

namespace {

using Lines = std::vector<std::string>;

// The expected bytes pack four fields: rate in bits 7-5, parity in bits 4-3, stop bits in bit 2
// and data bits in bits 1-0. For 9600 7E1 that is 111 11 0 10, or FAh. Parity letters count in
// either case.
TEST(FossilDriver, LineByte) {
    struct Row {
        std::uint16_t rate;
        std::uint8_t dataBits;
        char parity;
        std::uint8_t stopBits, expected;
    };
    // Values without a code of their own fall back to zero bits: rate 100 gives 000, the same as
    // 19200 and 38400, while 9 or 4 data bits, parity X and 3 stop bits leave their fields clear,
    // so 9600 9X3 is E0h.
    const std::vector<Row> rows{
        {2400, 8, 'N', 1, 0xA3}, {9600, 8, 'N', 1, 0xE3}, {9600, 7, 'E', 1, 0xFA},  {1200, 7, 'e', 2, 0x9E},
        {300, 8, 'o', 1, 0x4B},  {19200, 8, 'N', 1, 0x03}, {38400, 8, 'N', 1, 0x03}, {150, 5, 'n', 1, 0x20},
        {600, 6, 'O', 2, 0x6D},  {4800, 8, 'E', 1, 0xDB},  {100, 8, 'N', 1, 0x03},   {9600, 9, 'X', 3, 0xE0},
        {9600, 4, 'N', 1, 0xE0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.rate << " " << int{row.dataBits} << row.parity << int{row.stopBits});
        EXPECT_EQ(serial::fossilLineByte(row.rate, row.dataBits, row.parity, row.stopBits), row.expected);
    }
}

TEST(FossilDriver, CallsCarryThePortInDx) {
    testkit::FreshMachine machine;
    serial::fossilCheckPresent(machine.pc(), 1);
    EXPECT_EQ(serial::fossilRegisters(machine.pc()).ax, 0x1954);
    serial::fossilSetLine(machine.pc(), 1, 2400, 8, 'N', 1);
    serial::fossilCheckPresent(machine.pc(), 2);
    serial::fossilSetLine(machine.pc(), 2, 9600, 7, 'E', 1);
    // Ports count from 1 and DX from 0, so port 0 wraps to FFFFh in 16 bits.
    serial::fossilSetLine(machine.pc(), 0, 9600, 8, 'N', 1);
    EXPECT_EQ(machine.newTrace(), (Lines{
                                      "int14 AX=0400 DX=0000 -> AX=1954",
                                      "int14 AX=00A3 DX=0000 -> AX=6008",
                                      "int14 AX=0400 DX=0001 -> AX=1954",
                                      "int14 AX=00FA DX=0001 -> AX=6008",
                                      "int14 AX=00E3 DX=FFFF -> AX=6008",
                                  }));
}

TEST(FossilDriver, RateZeroCallsNothingAndLeavesAClearBlock) {
    testkit::FreshMachine machine;
    serial::fossilCheckPresent(machine.pc(), 1);
    // Drains the presence check's line, so the empty trace below speaks for the set-line call
    // alone.
    machine.newTrace();
    serial::fossilSetLine(machine.pc(), 1, 0, 8, 'N', 1);
    EXPECT_TRUE(machine.newTrace().empty());
    // The OR is zero just when all ten registers are. The check before had left AX=1954, so a
    // block that was merely untouched would fail here.
    const serial::FossilRegisters& r = serial::fossilRegisters(machine.pc());
    EXPECT_EQ(r.ax | r.bx | r.cx | r.dx | r.bp | r.si | r.di | r.ds | r.es | r.flags, 0);
}

// Turns a program stop into an exception, so the test process survives and can read the exit code.
[[noreturn]] void throwStop(int code) { throw process::ProgramStop{code}; }

TEST(FossilDriver, NoFossilShowsTheFailureScreenAndEndsWithCode1) {
    testkit::FreshMachine machine;
    machine->fossil.configure(std::make_unique<testkit::RecordingLines>(/*loaded=*/false, std::set<std::uint16_t>{}));
    // Fifty rows, a smaller window, another colour and old text are set up so that the checks
    // below can tell whether the failure screen resets them.
    machine->screen.startupForTest(50);
    machine->screen.setWindow(1, 3, 80, 50);
    machine->screen.setTextAttribute(0x1E);
    machine->screen.writeLine("left over from before");
    process::setStopHandler(&throwStop);
    int code = -1;
    try {
        serial::fossilCheckPresent(machine.pc(), 1);
    } catch (const process::ProgramStop& stop) {
        code = stop.code;
    }
    // The handler is process-wide state. It is taken back before the first ASSERT, which could
    // otherwise return early and leave it installed for later tests.
    process::setStopHandler(nullptr);
    EXPECT_EQ(code, 1);

    EXPECT_EQ(machine->screen.screenRows(), 25) << "video mode 3";
    const std::string title = "tOLvEN BBS System v1.0 - door kit for the Tallyrow chart" + std::string(20, ' ');
    ASSERT_EQ(title.size(), 76u);
    EXPECT_EQ(machine->screen.rowText(1), title + std::string(4, ' '));
    // C4h and FEh are the code page 437 line and square; the rule is as wide as the 76-column
    // title, and the last four columns stay blank.
    EXPECT_EQ(machine->screen.rowText(2), std::string(76, '\xC4') + std::string(4, ' '));
    EXPECT_EQ(machine->screen.rowText(3), ("\xFE BBS closed with errors." + std::string(80, ' ')).substr(0, 80));
    EXPECT_EQ(machine->screen.rowText(4), ("\xFE Fossil driver is not loaded." + std::string(80, ' ')).substr(0, 80));
    EXPECT_EQ(machine->screen.rowText(5), std::string(80, ' '));
    EXPECT_EQ(machine->screen.cellAt(1, 1).attribute, 0x07) << "normal attribute after the mode switch";
    EXPECT_EQ(machine->screen.cursorScreenRow(), 5);
    EXPECT_EQ(machine.newTrace(), (Lines{"int14 AX=0400 DX=0000 -> AX=0400"}));
}

}  // namespace
