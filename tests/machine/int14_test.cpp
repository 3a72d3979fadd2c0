// The FOSSIL substitute on interrupt 14h: presence, absence, a host device
// behind a FOSSIL port, and the line byte decoded and programmed on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "machine/int14.h"
#include "support/pseudo_terminal.h"
#include "support/emulated_machine.h"

namespace {

using Lines = std::vector<std::string>;

using testkit::PseudoTerminal;

machine::Registers call(testkit::FreshMachine& fresh, std::uint16_t ax, std::uint16_t dx) {
    machine::Registers r;
    r.ax = ax;
    r.dx = dx;
    fresh->interrupt14(r);
    return r;
}

TEST(Int14, InitialiseAnswers1954UnlessAbsent) {
    testkit::FreshMachine machine;
    {
        const auto r = call(machine, 0x0400, 0x0000);
        EXPECT_EQ(r.ax, 0x1954);
        EXPECT_EQ(r.bx, 0x0505);
        EXPECT_EQ(call(machine, 0x0400, 0xFFFF).ax, 0x1954) << "a port without a host device is served as well";
    }
    {
        process::FossilSettings absent;
        absent.absent = true;
        machine->fossil.configure(absent);
        EXPECT_EQ(call(machine, 0x0400, 0x0001).ax, 0x0400) << "nobody answers: registers come back unchanged";
    }
    EXPECT_EQ(machine.newTrace(), (Lines{"int14 AX=0400 DX=0000 -> AX=1954", "int14 AX=0400 DX=FFFF -> AX=1954",
                                         "int14 AX=0400 DX=0001 -> AX=0400"}));
}

TEST(Int14, HostDeviceMustOpenForThePortToAnswer) {
    testkit::FreshMachine machine;
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slaveName().empty());
    process::FossilSettings fossil;
    fossil.devices[0] = pty.slaveName();
    fossil.devices[1] = "/nonexistent/ttyS9";
    machine->fossil.configure(fossil);
    EXPECT_EQ(call(machine, 0x0400, 0).ax, 0x1954);
    EXPECT_NE(call(machine, 0x0400, 1).ax, 0x1954);
}

TEST(Int14, LineByteDecodesInTheFossilLayout) {
    struct Row {
        std::uint8_t lineByte;
        machine::LineSettings line;
    };
    const std::vector<Row> rows{
        {0xA3, {2400, 8, 'N', 1}}, {0xE3, {9600, 8, 'N', 1}}, {0xFA, {9600, 7, 'E', 1}},
        {0x9E, {1200, 7, 'E', 2}}, {0x4B, {300, 8, 'O', 1}},  {0x03, {19200, 8, 'N', 1}},
        {0x30, {38400, 5, 'N', 1}},  // parity bits 10 mean none
        {0x65, {600, 6, 'N', 2}},  {0xC3, {4800, 8, 'N', 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "line byte " << std::hex << int{row.lineByte});
        EXPECT_EQ(machine::fossilLineSettings(row.lineByte), row.line);
    }
}

TEST(Int14, SetLineProgramsTheOpenedDevice) {
    // A Linux pseudo-terminal keeps rate and stop bits but forces 8 bits
    // without parity, so only those two are visible on it.
    PseudoTerminal pty;
    ASSERT_FALSE(pty.slaveName().empty());
    process::FossilSettings fossil;
    fossil.devices[1] = pty.slaveName();
    testkit::FreshMachine machine;
    machine->fossil.configure(fossil);
    call(machine, 0x00E7, 1);  // before the initialise: no device open yet, nothing programmed
    termios before = pty.settings();
    EXPECT_NE(cfgetospeed(&before), B9600);
    ASSERT_EQ(call(machine, 0x0400, 1).ax, 0x1954);
    EXPECT_EQ(call(machine, 0x00A7, 1).ax, 0x6008) << "line and modem status";
    termios tio = pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B2400);
    EXPECT_TRUE((tio.c_cflag & CSTOPB) != 0);
    call(machine, 0x00E3, 1);
    tio = pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    EXPECT_FALSE((tio.c_cflag & CSTOPB) != 0);
}

}  // namespace
