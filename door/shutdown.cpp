#include "door/shutdown.h"

#include "platform/heap.h"
#include "serial/port.h"

namespace door {
namespace {

void release(void* block, std::size_t bytes) {
    if (block != nullptr) platform::heap::release(block, bytes);
}

}  // namespace

void doorShutdown(machine::Machine& pc, const records::BbsConfig& config, records::DoorBlocks*& blocks,
                  serial::UartState& uart) {
    if (blocks != nullptr) {
        records::DoorBlocks& b = *blocks;
        release(b.doorState, records::DoorState::blockSize);
        release(b.stringBlock1, records::stringBlock1Size);
        release(b.stringBlock2, records::stringBlock2Size);
        release(b.stringBlock3, records::stringBlock3Size);
        release(b.stringBlock4, records::stringBlock4Size);
        release(blocks, records::DoorBlocks::blockSize);
        blocks = nullptr;
    }
    serial::portClose(pc, uart, config);
}

}  // namespace door
