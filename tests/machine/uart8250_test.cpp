// The 8250/16450 register model on its own, without the bus.
#include <gtest/gtest.h>

#include "machine/uart8250.h"

namespace {

using machine::Uart8250;

// Offsets 0 and 1 each lead to two registers. With DLAB set they reach the divisor latch, with it
// clear the data register and IER, and neither side may disturb the other.
TEST(Uart8250, DivisorLatchAccessBitSwitchesOffsetsZeroAndOne) {
    Uart8250 u;
    u.write(Uart8250::IER, Uart8250::IER_RDI);
    u.write(Uart8250::LCR, Uart8250::LCR_DLAB | 0x03);
    u.write(Uart8250::DLL, 0x80);
    u.write(Uart8250::DLM, 0x01);
    EXPECT_EQ(u.read(Uart8250::DLL), 0x80);
    EXPECT_EQ(u.read(Uart8250::DLM), 0x01);
    EXPECT_EQ(u.ier(), Uart8250::IER_RDI) << "DLM write must not reach IER";

    u.write(Uart8250::LCR, 0x03);
    EXPECT_EQ(u.read(Uart8250::IER), Uart8250::IER_RDI);
    // DLM is the high byte and DLL the low one: 0x01 and 0x80 make 0x0180.
    EXPECT_EQ(u.divisor(), 0x0180);
    u.receive(0x41);
    EXPECT_EQ(u.read(Uart8250::RBR), 0x41);
}

TEST(Uart8250, ReceiveSetsDataReadyAndAnUnreadByteIsOverrun) {
    Uart8250 u;
    EXPECT_EQ(u.read(Uart8250::LSR), Uart8250::LSR_THRE | Uart8250::LSR_TEMT);
    u.receive(0x41);
    EXPECT_EQ(u.lsr() & Uart8250::LSR_DR, Uart8250::LSR_DR);
    u.receive(0x42);
    // Kept in a variable because the read itself clears the overrun bit; both bits must come from
    // one read.
    std::uint8_t lsr = u.read(Uart8250::LSR);
    EXPECT_EQ(lsr & (Uart8250::LSR_DR | Uart8250::LSR_OE), Uart8250::LSR_DR | Uart8250::LSR_OE);
    EXPECT_EQ(u.read(Uart8250::LSR) & Uart8250::LSR_OE, 0) << "reading LSR clears the error bits";
    EXPECT_EQ(u.read(Uart8250::RBR), 0x42) << "the newer byte overwrites the unread one";
    // Data ready is cleared by reading RBR, not by the LSR reads above.
    EXPECT_EQ(u.read(Uart8250::LSR) & Uart8250::LSR_DR, 0);
}

TEST(Uart8250, InterruptIdentificationByPriority) {
    Uart8250 u;
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_NO_INT);
    u.write(Uart8250::IER, Uart8250::IER_RDI | Uart8250::IER_RLSI | Uart8250::IER_THRI);
    // Enabling THRI with an empty holding register raises it at once; reading
    // IIR while it reports THRE acknowledges it.
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_THRI);
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_NO_INT);
    u.receive(0x41);
    u.receive(0x42);  // overrun: line status outranks received data
    // Reading IIR does not remove this cause; only the LSR read below does, and then the received
    // data waiting behind it shows.
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_RLSI);
    (void)u.read(Uart8250::LSR);
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_RDI);
    (void)u.read(Uart8250::RBR);
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_NO_INT);
    // The model empties the holding register at once, so a write makes the transmit interrupt
    // pending again.
    u.write(Uart8250::THR, 'x');
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_THRI);
}

TEST(Uart8250, InterruptLineNeedsTheCauseEnabledAndOut2) {
    Uart8250 u;
    // The byte arrives before anything is enabled. The line follows the present state, so it rises
    // later, when IER and OUT2 are set, without a new byte.
    u.receive(0x41);
    EXPECT_FALSE(u.interruptLine()) << "IER 0";
    u.write(Uart8250::IER, Uart8250::IER_RDI);
    EXPECT_FALSE(u.interruptLine()) << "OUT2 off keeps INTRPT off the bus";
    u.write(Uart8250::MCR, Uart8250::MCR_DTR | Uart8250::MCR_RTS | Uart8250::MCR_OUT2);
    EXPECT_TRUE(u.interruptLine());
    (void)u.read(Uart8250::RBR);
    EXPECT_FALSE(u.interruptLine()) << "reading RBR removes the cause";
}

TEST(Uart8250, MasterResetValues) {
    Uart8250 u;
    // 0x9B has DLAB set. The reset must clear it, or the IER read below would return the divisor's
    // high byte instead.
    u.write(Uart8250::LCR, 0x9B);
    u.write(Uart8250::MCR, 0x0B);
    u.write(Uart8250::SCR, 0x5A);
    u.reset();
    EXPECT_EQ(u.read(Uart8250::LCR), 0x00);
    EXPECT_EQ(u.read(Uart8250::MCR), 0x00);
    EXPECT_EQ(u.read(Uart8250::IER), 0x00);
    EXPECT_EQ(u.read(Uart8250::IIR), Uart8250::IIR_NO_INT);
    // 0x60 is THRE and TEMT together: the transmitter is empty and no data or error is pending.
    EXPECT_EQ(u.read(Uart8250::LSR), 0x60);
    EXPECT_EQ(u.read(Uart8250::SCR), 0x5A) << "scratch survives a reset";
}

}  // namespace
