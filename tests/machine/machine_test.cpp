// The emulated machine as a whole: the bus, the trace lines, the vector
// table, and when a received byte reaches its handler.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/emulated_machine.h"

namespace {

using Lines = std::vector<std::string>;

constexpr std::uint16_t com1 = 0x3F8;

int handlerCalls = 0;
std::uint8_t lastByte = 0;

// A minimal receive handler: read the byte, acknowledge at the controller.
void countingHandler(machine::Machine& pc, void*) {
    ++handlerCalls;
    lastByte = pc.inPort(com1);
    pc.outPort(0x20, 0x20);
}

class EmulatedMachine : public ::testing::Test {
protected:
    void SetUp() override {
        handlerCalls = 0;
        lastByte = 0;
    }
    testkit::FreshMachine machine_;
    machine::Machine& pc = machine_.pc();
};

TEST_F(EmulatedMachine, UnknownAddressesReadFFAndIgnoreWrites) {
    pc.outPort(0x0300, 0x12);
    EXPECT_EQ(pc.inPort(0x0300), 0xFF);
    EXPECT_EQ(pc.inPort(0x0000), 0xFF);
    EXPECT_EQ(machine_.newTrace(), (Lines{"out 0300 12", "in 0300 FF", "in 0000 FF"}));
}

TEST_F(EmulatedMachine, PortsReachTheirDevices) {
    EXPECT_EQ(pc.inPort(0x21), 0xB8);
    pc.outPort(0x3FF, 0x5A);  // COM1 scratch
    EXPECT_EQ(pc.inPort(0x3FF), 0x5A);
    EXPECT_EQ(pc.inPort(0x2FF), 0x00) << "COM2 has its own registers";
    pc.outPort(0x5228 + 7, 0x77);
    EXPECT_EQ(pc.inPort(0x5228 + 7), 0x77);
    EXPECT_EQ(pc.inPort(0x5228 + 8), 0xFF) << "just past the last UART";
}

TEST_F(EmulatedMachine, TraceLineFormats) {
    pc.disableInterrupts();
    pc.enableInterrupts();
    (void)pc.getVector(0x0C);
    pc.setVector(0x0C, pc.handlerAddress(&countingHandler));
    pc.outPort(0x3F9, 0x01);
    pc.outPort(0x3FC, 0x08);
    pc.outPort(0x21, 0xA8);
    pc.receiveByte(com1, 0x41);
    EXPECT_EQ(machine_.newTrace(), (Lines{"cli", "sti", "getvect 0C", "setvect 0C", "out 03F9 01", "out 03FC 08",
                                          "out 0021 A8", "irq 4", "in 03F8 41", "out 0020 20"}));
}

TEST_F(EmulatedMachine, VectorTableKeepsFarAddressAndEntry) {
    machine::FarPointer original = pc.getVector(0x0B);
    EXPECT_EQ(original, machine::defaultVector(0x0B));
    EXPECT_EQ(original.segment, 0xF000);
    EXPECT_EQ(original.entry, nullptr);

    machine::FarPointer mine = pc.handlerAddress(&countingHandler);
    EXPECT_EQ(mine.segment, 0x2000);
    EXPECT_EQ(mine, pc.handlerAddress(&countingHandler)) << "the same handler keeps its address";
    pc.setVector(0x0B, mine);
    EXPECT_EQ(pc.getVector(0x0B), mine);
    pc.setVector(0x0B, original);
    EXPECT_EQ(pc.getVector(0x0B), original);
}

// Each row takes away one condition of delivery; the byte must wait, and
// come in exactly once when the condition is put back.
struct Blocker {
    const char* name;
    std::function<void()> block;
    std::function<void()> unblock;
};

TEST_F(EmulatedMachine, ReceivedByteIsDeliveredExactlyWhenEveryConditionHolds) {
    const machine::FarPointer handler = pc.handlerAddress(&countingHandler);
    const std::vector<Blocker> rows{
        {"received-data interrupt off", [this] { pc.outPort(0x3F9, 0x00); }, [this] { pc.outPort(0x3F9, 0x01); }},
        {"OUT2 off", [this] { pc.outPort(0x3FC, 0x03); }, [this] { pc.outPort(0x3FC, 0x0B); }},
        {"masked at the controller", [this] { pc.outPort(0x21, 0xB8); }, [this] { pc.outPort(0x21, 0xA8); }},
        {"interrupt flag clear", [this] { pc.disableInterrupts(); }, [this] { pc.enableInterrupts(); }},
        {"no handler", [this] { pc.setVector(0x0C, machine::defaultVector(0x0C)); },
         [this, handler] { pc.setVector(0x0C, handler); }},
        {"level in service",
         [this] {
             // An interrupt of IRQ 4 taken and not yet acknowledged.
             pc.pic.setRequestLine(4, true);
             pc.pic.acknowledge(4);
             pc.pic.setRequestLine(4, false);
         },
         [this] { pc.outPort(0x20, 0x20); }},
    };
    for (const Blocker& row : rows) {
        SCOPED_TRACE(row.name);
        machine_.reset();
        handlerCalls = 0;
        pc.setVector(0x0C, handler);
        pc.outPort(0x3F9, 0x01);
        pc.outPort(0x3FC, 0x0B);
        pc.outPort(0x21, 0xA8);

        row.block();
        pc.receiveByte(com1, 0x41);
        EXPECT_EQ(handlerCalls, 0);
        row.unblock();
        EXPECT_EQ(handlerCalls, 1);
        EXPECT_EQ(lastByte, 0x41);
        pc.receiveByte(com1, 0x42);
        EXPECT_EQ(handlerCalls, 2) << "and the next byte goes straight in";
        EXPECT_TRUE(pc.interruptsEnabled()) << "the return from interrupt restores the flag";
    }
}

void nonReadingHandler(machine::Machine& pc, void*) {
    ++handlerCalls;
    pc.outPort(0x20, 0x20);
}

TEST_F(EmulatedMachine, AHandlerThatLeavesTheByteGetsNoFurtherInterrupts) {
    // Edge-triggered: while RBR stays full the line never falls, so later
    // bytes overrun without a new interrupt, as on the PC.
    pc.setVector(0x0C, pc.handlerAddress(&nonReadingHandler));
    pc.outPort(0x3F9, 0x01);
    pc.outPort(0x3FC, 0x08);
    pc.outPort(0x21, 0xA8);
    pc.receiveByte(com1, 0x41);
    pc.receiveByte(com1, 0x42);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(pc.inPort(0x3FD) & 0x03, 0x03) << "data ready and overrun";
}

TEST_F(EmulatedMachine, SharedLineAndOverriddenWiring) {
    // COM3 shares IRQ 4 with COM1; rewired to IRQ 5 it raises that line.
    pc.attachUart(0x3E8, 5);
    pc.outPort(0x3E9, 0x01);
    pc.outPort(0x3EC, 0x08);
    pc.receiveByte(0x3E8, 0x41);
    EXPECT_EQ(pc.pic.irr(), 0x20);
    EXPECT_FALSE(pc.receiveByte(0x1234, 0x41)) << "no UART there";
}

}  // namespace

namespace {

TEST(IrqLines, UartsPushTheirLevelToTheControllerAndSharedLinesAreWiredOr) {
    testkit::FreshMachine fresh;
    machine::Machine& pc = fresh.pc();
    machine::Uart8250& com1Uart = *pc.uartAt(0x3F8);
    machine::Uart8250& com3Uart = *pc.uartAt(0x3E8);
    for (std::uint16_t base : {std::uint16_t{0x3F8}, std::uint16_t{0x3E8}}) {
        pc.outPort(base + 1, 0x01);  // IER: received data
        pc.outPort(base + 4, 0x08);  // OUT2
    }
    // No bus access in between: the UART itself tells the line.
    com1Uart.receive(0x41);
    EXPECT_EQ(pc.pic.irr() & 0x10, 0x10) << "COM1 raised IRQ 4";
    com3Uart.receive(0x42);
    EXPECT_EQ(pc.pic.irr() & 0x10, 0x10);
    (void)com1Uart.read(0);  // COM1's cause gone, COM3 still drives the line
    pc.pic.acknowledge(4);
    pc.outPort(0x20, 0x20);
    EXPECT_EQ(pc.pic.irr() & 0x10, 0x00) << "the line never fell, so no new request";
    (void)com3Uart.read(0);
    com1Uart.receive(0x43);
    EXPECT_EQ(pc.pic.irr() & 0x10, 0x10) << "low then high again: a new edge";
}

}  // namespace
