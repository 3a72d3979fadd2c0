// The emulated machine as a whole: the bus, the trace lines, the vector
// table, and when a received byte reaches its handler.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/emulated_machine.h"

namespace {

using platform::inPort;
using platform::outPort;
namespace machine = platform::machine;
using Lines = std::vector<std::string>;

constexpr std::uint16_t com1 = 0x3F8;

int handlerCalls = 0;
std::uint8_t lastByte = 0;

// A minimal receive handler: read the byte, acknowledge at the controller.
void countingHandler() {
    ++handlerCalls;
    lastByte = inPort(com1);
    outPort(0x20, 0x20);
}

class EmulatedMachine : public ::testing::Test {
protected:
    void SetUp() override {
        handlerCalls = 0;
        lastByte = 0;
    }
    testkit::FreshMachine machine_;
};

TEST_F(EmulatedMachine, UnknownAddressesReadFFAndIgnoreWrites) {
    outPort(0x0300, 0x12);
    EXPECT_EQ(inPort(0x0300), 0xFF);
    EXPECT_EQ(inPort(0x0000), 0xFF);
    EXPECT_EQ(machine_.newTrace(), (Lines{"out 0300 12", "in 0300 FF", "in 0000 FF"}));
}

TEST_F(EmulatedMachine, PortsReachTheirDevices) {
    EXPECT_EQ(inPort(0x21), 0xB8);
    outPort(0x3FF, 0x5A);  // COM1 scratch
    EXPECT_EQ(inPort(0x3FF), 0x5A);
    EXPECT_EQ(inPort(0x2FF), 0x00) << "COM2 has its own registers";
    outPort(0x5228 + 7, 0x77);
    EXPECT_EQ(inPort(0x5228 + 7), 0x77);
    EXPECT_EQ(inPort(0x5228 + 8), 0xFF) << "just past the last UART";
}

TEST_F(EmulatedMachine, TraceLineFormats) {
    platform::disableInterrupts();
    platform::enableInterrupts();
    (void)platform::getVector(0x0C);
    platform::setVector(0x0C, platform::handlerAddress(&countingHandler));
    outPort(0x3F9, 0x01);
    outPort(0x3FC, 0x08);
    outPort(0x21, 0xA8);
    machine::receiveByte(com1, 0x41);
    EXPECT_EQ(machine_.newTrace(), (Lines{"cli", "sti", "getvect 0C", "setvect 0C", "out 03F9 01", "out 03FC 08",
                                          "out 0021 A8", "irq 4", "in 03F8 41", "out 0020 20"}));
}

TEST_F(EmulatedMachine, VectorTableKeepsFarAddressAndEntry) {
    platform::FarPointer original = platform::getVector(0x0B);
    EXPECT_EQ(original, machine::defaultVector(0x0B));
    EXPECT_EQ(original.segment, 0xF000);
    EXPECT_EQ(original.entry, nullptr);

    platform::FarPointer mine = platform::handlerAddress(&countingHandler);
    EXPECT_EQ(mine.segment, 0x2000);
    EXPECT_EQ(mine, platform::handlerAddress(&countingHandler)) << "the same handler keeps its address";
    platform::setVector(0x0B, mine);
    EXPECT_EQ(platform::getVector(0x0B), mine);
    platform::setVector(0x0B, original);
    EXPECT_EQ(platform::getVector(0x0B), original);
}

// Each row takes away one condition of delivery; the byte must wait, and
// come in exactly once when the condition is put back.
struct Blocker {
    const char* name;
    std::function<void()> block;
    std::function<void()> unblock;
};

TEST_F(EmulatedMachine, ReceivedByteIsDeliveredExactlyWhenEveryConditionHolds) {
    const platform::FarPointer handler = platform::handlerAddress(&countingHandler);
    const std::vector<Blocker> rows{
        {"received-data interrupt off", [] { outPort(0x3F9, 0x00); }, [] { outPort(0x3F9, 0x01); }},
        {"OUT2 off", [] { outPort(0x3FC, 0x03); }, [] { outPort(0x3FC, 0x0B); }},
        {"masked at the controller", [] { outPort(0x21, 0xB8); }, [] { outPort(0x21, 0xA8); }},
        {"interrupt flag clear", [] { platform::disableInterrupts(); }, [] { platform::enableInterrupts(); }},
        {"no handler", [] { platform::setVector(0x0C, machine::defaultVector(0x0C)); },
         [handler] { platform::setVector(0x0C, handler); }},
        {"level in service",
         [] {
             // An interrupt of IRQ 4 taken and not yet acknowledged.
             machine::pic().setRequestLine(4, true);
             machine::pic().acknowledge(4);
             machine::pic().setRequestLine(4, false);
         },
         [] { outPort(0x20, 0x20); }},
    };
    for (const Blocker& row : rows) {
        SCOPED_TRACE(row.name);
        machine::reset();
        handlerCalls = 0;
        platform::setVector(0x0C, handler);
        outPort(0x3F9, 0x01);
        outPort(0x3FC, 0x0B);
        outPort(0x21, 0xA8);

        row.block();
        machine::receiveByte(com1, 0x41);
        EXPECT_EQ(handlerCalls, 0);
        row.unblock();
        EXPECT_EQ(handlerCalls, 1);
        EXPECT_EQ(lastByte, 0x41);
        machine::receiveByte(com1, 0x42);
        EXPECT_EQ(handlerCalls, 2) << "and the next byte goes straight in";
        EXPECT_TRUE(platform::interruptsEnabled()) << "the return from interrupt restores the flag";
    }
}

void nonReadingHandler() {
    ++handlerCalls;
    outPort(0x20, 0x20);
}

TEST_F(EmulatedMachine, AHandlerThatLeavesTheByteGetsNoFurtherInterrupts) {
    // Edge-triggered: while RBR stays full the line never falls, so later
    // bytes overrun without a new interrupt, as on the PC.
    platform::setVector(0x0C, platform::handlerAddress(&nonReadingHandler));
    outPort(0x3F9, 0x01);
    outPort(0x3FC, 0x08);
    outPort(0x21, 0xA8);
    machine::receiveByte(com1, 0x41);
    machine::receiveByte(com1, 0x42);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(inPort(0x3FD) & 0x03, 0x03) << "data ready and overrun";
}

TEST_F(EmulatedMachine, SharedLineAndOverriddenWiring) {
    // COM3 shares IRQ 4 with COM1; rewired to IRQ 5 it raises that line.
    machine::attachUart(0x3E8, 5);
    outPort(0x3E9, 0x01);
    outPort(0x3EC, 0x08);
    machine::receiveByte(0x3E8, 0x41);
    EXPECT_EQ(machine::pic().irr(), 0x20);
    EXPECT_FALSE(machine::receiveByte(0x1234, 0x41)) << "no UART there";
}

}  // namespace
