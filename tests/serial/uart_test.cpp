// The UART driver against the emulated 8250 and 8259: what it programs, what
// it restores, the order of its register accesses, and the receive ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/uart.h"
#include "support/emulated_machine.h"

namespace {

using Lines = std::vector<std::string>;

// Drives uartOpen, uartClose and the receive interrupt directly, without the port layer. State and
// machine belong together: the state holds the register values found on the machine at open, and
// the interrupt handler is bound to the address of state_, so both must outlive an open port.
class UartDriver : public ::testing::Test {
protected:
    // Names no overrides, so base, IRQ and vector come from the port table. It may be called again
    // without a close, since opening an open port restores the old settings first; the
    // table-driven tests below rely on that.
    void open(std::uint16_t port, std::uint16_t rate = 2400, char parity = 'N', std::uint8_t dataBits = 8,
                     std::uint8_t stopBits = 1) {
        serial::uartOpen(pc, state_, {.portNumber = port, .baudRate = rate, .dataBits = dataBits, .parity = parity, .stopBits = stopBits});
    }
    // The pointer is not checked, so base must be an address where the machine has a UART.
    machine::Uart8250& uart(std::uint16_t base) { return *pc.uartAt(base); }
    serial::UartState& uartState() { return state_; }

    testkit::FreshMachine machine_;
    machine::Machine& pc = machine_.pc();
    serial::UartState state_;
};

TEST_F(UartDriver, OpenTakesPortFromTableOrOverride) {
    struct Row {
        const char* name;
        std::uint16_t port, baseOverride, irqOverride, vectorOverride;
        std::uint16_t base, irq, vector;
        // Bit n of the mask blocks IRQ n, and opening clears just that bit: from B8h, IRQ 4 leaves
        // A8h, IRQ 3 leaves B0h and IRQ 5 leaves 98h.
        std::uint8_t maskAfter;  // from the BIOS mask B8h
    };
    // In the table rows the vector is the IRQ plus 8, so IRQ 4 uses 0Ch. An override vector is not
    // derived from its IRQ: the last row pairs IRQ 3 with 0Dh, where the sum would be 0Bh. Only
    // the low byte is kept, so 10Dh is stored as 0Dh.
    const std::vector<Row> rows{
        {"port 1", 1, 0, 0, 0, 0x3F8, 4, 0x0C, 0xA8},
        {"port 2", 2, 0, 0, 0, 0x2F8, 3, 0x0B, 0xB0},
        {"port 5", 5, 0, 0, 0, 0x4220, 3, 0x0B, 0xB0},
        {"port 8", 8, 0, 0, 0, 0x5228, 3, 0x0B, 0xB0},
        {"override ignores the table", 1, 0x3E8, 5, 0x0D, 0x3E8, 5, 0x0D, 0x98},
        {"override vector is taken as given", 2, 0x2E8, 3, 0x10D, 0x2E8, 3, 0x0D, 0xB0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        machine_.reset();
        // Each row leaves its port open. Without this reset the next uartOpen would first restore
        // the registers saved in the previous row, and so write old values into the fresh machine.
        serial::uartResetState(state_);
        // Must be read before the open, which replaces the vector with the driver's handler.
        const machine::FarPointer before = pc.getVector(static_cast<std::uint8_t>(row.vector));
        serial::uartOpen(pc, state_, {.portNumber = row.port, .baudRate = 9600, .baseOverride = row.baseOverride, .irqOverride = row.irqOverride, .vectorOverride = row.vectorOverride});
        const serial::UartState& s = uartState();
        ASSERT_TRUE(s.isOpen);
        EXPECT_EQ(s.portNumber, row.port);
        EXPECT_EQ(s.baseAddress, row.base);
        EXPECT_EQ(s.irq, row.irq);
        EXPECT_EQ(s.vector, row.vector);
        EXPECT_EQ(pc.inPort(0x21), row.maskAfter);
        EXPECT_EQ(s.savedPicMask, 0xB8);
        EXPECT_EQ(s.savedVector, before);
        EXPECT_EQ(pc.getVector(static_cast<std::uint8_t>(row.vector)),
                  pc.handlerAddress(&serial::uartReceiveInterrupt, &state_));
        machine::Uart8250& u = uart(row.base);
        EXPECT_EQ(u.ier(), 0x01);
        EXPECT_EQ(u.mcr() & 0x08, 0x08) << "OUT2";
        EXPECT_EQ(u.divisor(), 12);
        EXPECT_TRUE(pc.interruptsEnabled());
    }
}

TEST_F(UartDriver, LineControlByte) {
    struct Row {
        char parity;
        std::uint8_t dataBits, stopBits, expected;
    };
    // Bits 0 and 1 hold the data length: 7 gives 02h, and the other lengths here, 5 and 6
    // included, give 03h as for 8. Bit 2 is set for exactly 2 stop bits, so 3 counts as 1. Parity
    // adds 18h for 'E' and 08h for 'O'; lower-case letters add nothing. Thus 'O', 8, 2 is 08h +
    // 04h + 03h = 0Fh.
    const std::vector<Row> rows{
        {'E', 7, 1, 0x1A}, {'N', 8, 1, 0x03}, {'O', 8, 2, 0x0F}, {'e', 7, 1, 0x02},
        {'o', 8, 1, 0x03}, {'N', 5, 1, 0x03}, {'N', 6, 2, 0x07}, {'E', 8, 3, 0x1B},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.parity << int{row.dataBits} << int{row.stopBits});
        EXPECT_EQ(serial::uartLineControl(row.dataBits, row.parity, row.stopBits), row.expected);
        open(1, 2400, row.parity, row.dataBits, row.stopBits);
        // Programming the divisor sets bit 7 of this register for a while, so an exact match also
        // proves that the bit was cleared again.
        EXPECT_EQ(uart(0x3F8).lcr(), row.expected) << "the format remains after the divisor";
    }
}

TEST_F(UartDriver, DivisorFromTheRate) {
    struct Row {
        std::uint16_t rate;
        std::uint8_t low, high;
    };
    // The quotient is rounded down: 115200 / 110 is 1047, or 417h, split into 17h and 04h. 57600
    // still gives 2, while 57601 already drops to 1.
    const std::vector<Row> rows{
        {9600, 0x0C, 0x00}, {300, 0x80, 0x01}, {1200, 0x60, 0x00}, {2400, 0x30, 0x00}, {38400, 0x03, 0x00},
        {57600, 0x02, 0x00}, {57601, 0x01, 0x00}, {65535, 0x01, 0x00}, {110, 0x17, 0x04},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        machine_.newTrace();
        open(2, row.rate);
        EXPECT_EQ(uart(0x2F8).divisor(), row.low | row.high << 8);
        Lines trace = machine_.newTrace();
        // Protects the subtractions below, since size() is unsigned and would wrap on a shorter
        // trace.
        ASSERT_GE(trace.size(), 3u);
        char low[16], high[16];
        std::snprintf(low, sizeof low, "out 02F8 %02X", row.low);
        std::snprintf(high, sizeof high, "out 02F9 %02X", row.high);
        // Counted from the end, because from the second row on the trace begins with the restore
        // of the port still open. The last three lines are the low byte, the high byte and the
        // write that switches the latch off.
        EXPECT_EQ(trace[trace.size() - 3], low);
        EXPECT_EQ(trace[trace.size() - 2], high);
        EXPECT_EQ(serial::uartDivisor(row.rate), row.low | row.high << 8);
    }
    // No divisor: the rates uartOpen refuses.
    EXPECT_EQ(serial::uartDivisor(0), 0);
    EXPECT_EQ(serial::uartDivisor(1), 0);
    // The lowest rate with a divisor: 57600 fits in 16 bits, whereas rate 1 would need 115200.
    EXPECT_EQ(serial::uartDivisor(2), 57600);
}

TEST_F(UartDriver, OpenAndCloseTouchTheRegistersInOrder) {
    open(1, 2400);
    // The handler is in place before IRQ 4 is unmasked, so no interrupt can reach the old vector.
    // DLAB is cleared first because the latch shares addresses 3F8h and 3F9h with the receiver
    // buffer and IER. For the same reason the late "out 03F9 00" is the high divisor byte and
    // leaves the interrupt enable alone.
    EXPECT_EQ(machine_.newTrace(), (Lines{
                                       "in 03FB 00", "out 03FB 03",                 // save LCR, line format
                                       "getvect 0C", "setvect 0C",                  // handler
                                       "cli",                                       //
                                       "in 03FB 03", "out 03FB 03",                 // DLAB off
                                       "in 03FD 60", "in 03F8 00",                  // clear LSR, RBR
                                       "in 0021 B8", "out 0021 A8",                 // unmask IRQ 4
                                       "in 03F9 00", "out 03F9 01",                 // save IER, RDI only
                                       "in 03FC 00", "out 03FC 08",                 // OUT2
                                       "sti",                                       //
                                       "in 03FB 03", "out 03FB 83",                 // DLAB on
                                       "out 03F8 30", "out 03F9 00", "out 03FB 03", // divisor 48, DLAB off
                                   }));
    serial::uartClose(pc, state_);
    // The interrupt source is turned off and the mask restored before the vector goes back, so the
    // old handler is not exposed to interrupts the driver had enabled.
    EXPECT_EQ(machine_.newTrace(), (Lines{"cli", "out 03F9 00", "out 03FB 00", "out 0021 B8", "sti", "setvect 0C"}));
    serial::uartClose(pc, state_);
    EXPECT_TRUE(machine_.newTrace().empty()) << "closing a closed port touches nothing";
}

// Starts from values that differ from both the machine's defaults and the driver's settings, so a
// close that wrote constants would fail. IER, LCR, the PIC mask and the vector are put back; MCR
// and the divisor are not.
TEST_F(UartDriver, CloseRestoresWhatOpenFoundAndLeavesOut2AndRate) {
    machine::Uart8250& u = uart(0x2F8);
    pc.outPort(0x2FB, 0x1F);  // 8E2 with break off
    pc.outPort(0x2F9, 0x08);  // modem-status interrupt only
    pc.outPort(0x2FC, 0x03);  // DTR, RTS
    pc.outPort(0x21, 0xBC);
    const machine::FarPointer original = pc.getVector(0x0B);

    open(2, 9600, 'E', 7, 1);
    // 03h with 08h added is 0Bh, so opening must merge its bit into MCR and not overwrite the
    // register.
    EXPECT_EQ(u.mcr(), 0x0B) << "DTR and RTS kept, OUT2 added";
    serial::uartClose(pc, state_);
    EXPECT_FALSE(uartState().isOpen);
    EXPECT_EQ(u.ier(), 0x08);
    EXPECT_EQ(u.lcr(), 0x1F);
    EXPECT_EQ(pc.inPort(0x21), 0xBC);
    EXPECT_EQ(pc.getVector(0x0B), original);
    EXPECT_EQ(u.mcr(), 0x0B) << "OUT2 stays on";
    EXPECT_EQ(u.divisor(), 12) << "the rate stays as programmed";
}

TEST_F(UartDriver, OpenOnAnOpenPortRestoresFirst) {
    pc.outPort(0x3FB, 0x07);
    const machine::FarPointer original = pc.getVector(0x0C);
    open(1, 2400);
    machine_.newTrace();
    open(1, 9600, 'E', 7);
    Lines trace = machine_.newTrace();
    ASSERT_GE(trace.size(), 7u);
    // Six lines of closing come first, and the seventh is the new open reading LCR. It finds 07h,
    // the value just restored. Without the restore it would save the driver's own 03h as the
    // original, and a later close could never return to the first state.
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 7),
              (Lines{"cli", "out 03F9 00", "out 03FB 07", "out 0021 B8", "sti", "setvect 0C", "in 03FB 07"}));
    const serial::UartState& s = uartState();
    EXPECT_EQ(s.savedLineControl, 0x07) << "saved values are those from before the first open";
    EXPECT_EQ(s.savedPicMask, 0xB8);
    EXPECT_EQ(s.savedInterruptEnable, 0x00);
    EXPECT_EQ(s.savedVector, original);
    serial::uartClose(pc, state_);
    // One close is enough after two opens, as the saved values do not nest.
    EXPECT_EQ(pc.getVector(0x0C), original);
    EXPECT_EQ(pc.inPort(0x21), 0xB8);
}

TEST_F(UartDriver, RequestsTheHardwareCannotServeAreRefused) {
    struct Row {
        const char* name;
        std::uint16_t port, rate, irqOverride;
    };
    // All rows carry a base and a vector override, yet ports 0 and 9 are refused: with an IRQ
    // override of 0 the other two are ignored and the table decides. IRQs from 8 up have no bit in
    // the eight-bit mask at port 21h.
    const std::vector<Row> rows{
        {"port 0 without override", 0, 2400, 0},
        {"port 9 without override", 9, 2400, 0},
        {"IRQ of the second controller", 1, 2400, 8},
        {"IRQ 15", 1, 2400, 15},
        {"rate 0", 1, 0, 0},
        {"rate 1: divisor 115200 does not fit the latch", 1, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        serial::uartResetState(state_);
        machine_.newTrace();
        serial::uartOpen(pc, state_, {.portNumber = row.port, .baudRate = row.rate, .baseOverride = 0x3E8, .irqOverride = row.irqOverride, .vectorOverride = 0x70});
        EXPECT_FALSE(uartState().isOpen);
        // The request is judged before the first register access, so a refusal leaves no trace on
        // the hardware.
        EXPECT_TRUE(machine_.newTrace().empty());
    }
    // An override may still name a port outside the table.
    serial::uartOpen(pc, state_, {.portNumber = 0, .baudRate = 2400, .baseOverride = 0x3E8, .irqOverride = 5, .vectorOverride = 0x0D});
    EXPECT_TRUE(uartState().isOpen);
    // A refused request leaves an open port as it is.
    machine_.newTrace();
    serial::uartOpen(pc, state_, {.portNumber = 9, .baudRate = 2400});
    EXPECT_TRUE(uartState().isOpen);
    // The check also comes before the restore that a reopen performs; otherwise a bad request
    // would close the working port.
    EXPECT_EQ(uartState().baseAddress, 0x3E8);
    EXPECT_TRUE(machine_.newTrace().empty());
}

TEST_F(UartDriver, ReceivedBytesAndFlowControl) {
    open(1);
    machine_.newTrace();
    struct Step {
        std::uint8_t byte;
        bool xoffAfter;
        std::uint16_t countAfter;
    };
    // 13h sets the flag and 11h clears it, and neither is stored or counted. An ordinary byte
    // clears it too: 42h arrives after 13h, goes into the ring and leaves the flag false.
    const std::vector<Step> steps{{0x41, false, 1}, {0x13, true, 1}, {0x42, false, 2}, {0x13, true, 2},
                                  {0x11, false, 2}, {0x43, false, 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(int{step.byte});
        ASSERT_TRUE(pc.receiveByte(0x3F8, step.byte));
        EXPECT_EQ(uartState().xoffReceived, step.xoffAfter);
        EXPECT_EQ(uartState().count, step.countAfter);
    }
    const serial::UartState& s = uartState();
    EXPECT_EQ(s.ReceiveRing[0], 0x41);
    EXPECT_EQ(s.ReceiveRing[1], 0x42);
    EXPECT_EQ(s.ReceiveRing[2], 0x43);
    // head is the index of the next slot to write. The interrupt moves head and count but leaves
    // tail alone.
    EXPECT_EQ(s.head, 3);
    EXPECT_EQ(s.tail, 0);
    Lines trace = machine_.newTrace();
    ASSERT_GE(trace.size(), 5u);
    // The handler allows interrupts again before it reads the byte, and disables them before
    // sending 20h, the end-of-interrupt command, to the controller.
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 5), (Lines{"irq 4", "sti", "in 03F8 41", "cli", "out 0020 20"}));
    EXPECT_TRUE(pc.interruptsEnabled());
    // A bit left in service would hold back further interrupts of the same or lower priority.
    EXPECT_EQ(pc.pic.isr(), 0x00);
}

TEST_F(UartDriver, RingWrapsFromTheLastOfItsSlotsToZero) {
    open(1);
    serial::UartState& s = uartState();
    // Places head just before the end without sending 8191 bytes. The ring has slots 0 to 8192, so
    // head must reach 8192 before it returns to 0.
    s.head = 8191;
    s.count = 100;
    pc.receiveByte(0x3F8, 0x61);
    EXPECT_EQ(s.head, 8192);
    pc.receiveByte(0x3F8, 0x62);
    EXPECT_EQ(s.ReceiveRing[8191], 0x61);
    EXPECT_EQ(s.ReceiveRing[8192], 0x62);
    EXPECT_EQ(s.head, 0);
    // The second byte was accepted with head at 8192 and tail at 0, the same positions as in a
    // full ring. Fullness is therefore decided by count, and whoever changes the indexes must keep
    // count in step.
    EXPECT_EQ(s.count, 102);
    pc.receiveByte(0x3F8, 0x63);
    EXPECT_EQ(s.ReceiveRing[0], 0x63);
}

TEST_F(UartDriver, FullRingLeavesTheByteInTheUart) {
    open(1);
    pc.trace.reset();  // 8192 interrupts: keep the capture short
    for (int i = 0; i < 8192; ++i) pc.receiveByte(0x3F8, static_cast<std::uint8_t>('a' + i % 26));
    serial::UartState& s = uartState();
    EXPECT_EQ(s.count, 8192);
    EXPECT_EQ(s.head, 8192);
    // 8191 % 26 is 1, so the last byte stored is 'b'.
    EXPECT_EQ(s.ReceiveRing[8191], 'a' + 8191 % 26);
    EXPECT_EQ(s.ReceiveRing[8192], 0) << "the 8193rd slot is not reached by a full ring";

    pc.trace.startCapture();
    pc.receiveByte(0x3F8, 0x5A);
    // There is no "in 03F8" line, so the byte is not lost in the driver. The end-of-interrupt
    // command is still sent, as the controller needs it whether or not a byte was taken.
    EXPECT_EQ(pc.trace.captured(), (Lines{"irq 4", "sti", "cli", "out 0020 20"}))
        << "acknowledged without reading the receiver buffer";
    EXPECT_EQ(s.count, 8192);
    EXPECT_EQ(s.head, 8192);
    EXPECT_EQ(uart(0x3F8).lsr() & 0x01, 0x01) << "the byte waits in RBR";
    EXPECT_EQ(uart(0x3F8).rbr(), 0x5A);
}

TEST_F(UartDriver, ClosedPortKeepsTheRingAndTakesNoMoreBytes) {
    open(1);
    pc.receiveByte(0x3F8, 0x41);
    pc.receiveByte(0x3F8, 0x13);
    serial::uartClose(pc, state_);
    // The close has restored IER to 0 and masked IRQ 4 again, so this byte does not reach the
    // handler.
    pc.receiveByte(0x3F8, 0x42);
    const serial::UartState& s = uartState();
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.head, 1);
    EXPECT_TRUE(s.xoffReceived);
    // Only this call empties the ring and clears the flag. The reference s sees the new values
    // because the state is reset in place.
    serial::uartResetState(state_);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.head, 0);
    EXPECT_FALSE(s.xoffReceived);
    EXPECT_FALSE(s.isOpen);
}

}  // namespace
