// The port lifecycle in-process: which driver the configuration selects,
// what is called at start and at shutdown, and the exit hook.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/runtime.h"
#include "serial/port.h"
#include "serial/uart.h"
#include "support/emulated_machine.h"

namespace {

using testkit::ScopedEnv;
using Lines = std::vector<std::string>;

records::BbsConfig serialConfig(std::uint8_t driver, std::int32_t rate, std::uint8_t port = 1) {
    records::BbsConfig c;
    c.comDriver = driver;
    c.comBaudRate = rate;
    c.comPort = port;
    c.comParity = 'N';
    c.comDataBits = 8;
    c.comStopBits = 1;
    return c;
}

class PortLifecycle : public ::testing::Test {
protected:
    PortLifecycle() { serial::uartResetState(); }
    ~PortLifecycle() override {
        platform::runExitHooks();
        serial::uartResetState();
    }
    ScopedEnv fossil_{"TALLYROW_FOSSIL", std::nullopt};
    testkit::FreshMachine machine_;
};

TEST_F(PortLifecycle, NoPortOrNoDriverCallsNothing) {
    const std::vector<records::BbsConfig> rows{serialConfig(1, 0), serialConfig(2, 0), serialConfig(3, 0),
                                               serialConfig(3, 2400), serialConfig(0, 9600)};
    for (const records::BbsConfig& config : rows) {
        SCOPED_TRACE(testing::Message() << "driver " << int{config.comDriver} << " rate " << config.comBaudRate);
        serial::portStart(config);
        records::DoorBlocks* none = nullptr;
        serial::doorShutdown(config, none);
        EXPECT_TRUE(machine_.newTrace().empty());
        EXPECT_FALSE(serial::uartState().isOpen);
    }
}

TEST_F(PortLifecycle, FossilIsCheckedAndSetUpAndLeftInitialised) {
    const records::BbsConfig config = serialConfig(1, 2400);
    serial::portStart(config);
    EXPECT_EQ(machine_.newTrace(), (Lines{"int14 AX=0400 DX=0000 -> AX=1954", "int14 AX=00A3 DX=0000 -> AX=6008"}));
    serial::portClose(config);
    EXPECT_TRUE(machine_.newTrace().empty());
}

TEST_F(PortLifecycle, RatesTakeTheirLow16Bits) {
    // 38400: UART divisor 3, FOSSIL rate part 0. 65536 has no low 16 bits:
    // the FOSSIL is checked but not set up, the UART not opened.
    serial::portStart(serialConfig(1, 38400));
    EXPECT_EQ(machine_.newTrace(), (Lines{"int14 AX=0400 DX=0000 -> AX=1954", "int14 AX=0003 DX=0000 -> AX=6008"}));
    serial::portStart(serialConfig(1, 65536));
    EXPECT_EQ(machine_.newTrace(), (Lines{"int14 AX=0400 DX=0000 -> AX=1954"}));
    serial::portStart(serialConfig(2, 65536));
    EXPECT_FALSE(serial::uartState().isOpen);
    EXPECT_TRUE(machine_.newTrace().empty());
    serial::portStart(serialConfig(2, 65536 + 38400));
    EXPECT_TRUE(serial::uartState().isOpen);
    EXPECT_EQ(platform::machine::uartAt(0x3F8)->divisor(), 3);
}

TEST_F(PortLifecycle, UartFromTheTableIsClosedAtShutdown) {
    const records::BbsConfig config = serialConfig(2, 9600, 2);
    serial::portStart(config);
    EXPECT_TRUE(serial::uartState().isOpen);
    EXPECT_EQ(serial::uartState().baseAddress, 0x2F8);
    EXPECT_EQ(serial::uartState().vector, 0x0B);
    machine_.newTrace();

    platform::heap::reset();
    const std::size_t emptyArena = platform::heap::freeBytes();
    auto* blocks = new (platform::heap::allocate(records::DoorBlocks::blockSize, sizeof(records::DoorBlocks)))
        records::DoorBlocks{};
    blocks->doorState = new (platform::heap::allocate(records::DoorState::blockSize, sizeof(records::DoorState)))
        records::DoorState{};
    blocks->stringBlock1 = static_cast<std::uint8_t*>(platform::heap::allocate(records::stringBlock1Size));
    blocks->stringBlock2 = static_cast<std::uint8_t*>(platform::heap::allocate(records::stringBlock2Size));
    blocks->stringBlock3 = static_cast<std::uint8_t*>(platform::heap::allocate(records::stringBlock3Size));
    blocks->stringBlock4 = static_cast<std::uint8_t*>(platform::heap::allocate(records::stringBlock4Size));
    serial::doorShutdown(config, blocks);
    EXPECT_EQ(blocks, nullptr);
    EXPECT_EQ(platform::heap::freeBytes(), emptyArena) << "every block went back at its size";
    EXPECT_FALSE(serial::uartState().isOpen);
    EXPECT_EQ(machine_.newTrace(), (Lines{"cli", "out 02F9 00", "out 02FB 00", "out 0021 B8", "sti", "setvect 0B"}));
    platform::runExitHooks();
    EXPECT_TRUE(machine_.newTrace().empty()) << "the exit hook went with the close";
}

TEST_F(PortLifecycle, AnOpenUartIsClosedByTheExitHooks) {
    serial::portStart(serialConfig(2, 2400, 1));
    machine_.newTrace();
    platform::runExitHooks();  // what a run-time stop or a signal does
    EXPECT_FALSE(serial::uartState().isOpen);
    EXPECT_EQ(machine_.newTrace(), (Lines{"cli", "out 03F9 00", "out 03FB 00", "out 0021 B8", "sti", "setvect 0C"}));
    EXPECT_EQ(platform::getVector(0x0C), platform::machine::defaultVector(0x0C));
}

}  // namespace
