// The kit's normal end: every heap block back at its size, the UART closed.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "support/test_host.h"
#include "door/kit.h"
#include "door/shutdown.h"
#include "process/heap.h"
#include "process/runtime.h"
#include "serial/port.h"
#include "serial/uart.h"
#include "support/emulated_machine.h"

namespace {

using Lines = std::vector<std::string>;


class DoorShutdown : public ::testing::Test {
protected:
    ~DoorShutdown() override { process::runExitHooks(); }
    testkit::FreshMachine machine_;
    testkit::TestHost host_;
    door::DoorKit kit{machine_.pc(), host_};
};

TEST_F(DoorShutdown, ReleasesEveryBlockAndClosesTheUart) {
    kit.bbsConfig = testkit::serialConfig(2, 9600, 2);  // the UART on the second port
    serial::portStart(kit.pc, kit.uart, kit.bbsConfig);
    EXPECT_TRUE(kit.uart.isOpen);
    EXPECT_EQ(kit.uart.baseAddress, 0x2F8);
    EXPECT_EQ(kit.uart.vector, 0x0B);
    machine_.newTrace();

    const std::size_t emptyArena = kit.heap.freeBytes();
    kit.doorBlocks = new (kit.heap.allocate(records::DoorBlocks::blockSize, sizeof(records::DoorBlocks)))
        records::DoorBlocks{};
    kit.doorBlocks->doorState = new (kit.heap.allocate(records::DoorState::blockSize, sizeof(records::DoorState)))
        records::DoorState{};
    kit.doorBlocks->stringBlock1 = static_cast<std::uint8_t*>(kit.heap.allocate(records::stringBlock1Size));
    kit.doorBlocks->stringBlock2 = static_cast<std::uint8_t*>(kit.heap.allocate(records::stringBlock2Size));
    kit.doorBlocks->stringBlock3 = static_cast<std::uint8_t*>(kit.heap.allocate(records::stringBlock3Size));
    kit.doorBlocks->stringBlock4 = static_cast<std::uint8_t*>(kit.heap.allocate(records::stringBlock4Size));
    door::doorShutdown(kit);
    EXPECT_EQ(kit.doorBlocks, nullptr);
    EXPECT_EQ(kit.heap.freeBytes(), emptyArena) << "every block went back at its size";
    EXPECT_FALSE(kit.uart.isOpen);
    EXPECT_EQ(machine_.newTrace(), (Lines{"cli", "out 02F9 00", "out 02FB 00", "out 0021 B8", "sti", "setvect 0B"}));
    process::runExitHooks();
    EXPECT_TRUE(machine_.newTrace().empty()) << "the exit hook went with the close";
}

}  // namespace
