#include "door/shutdown.h"

#include "serial/port.h"

namespace door {
namespace {

void release(process::HeapArena& heap, void* block, std::size_t bytes) {
    if (block != nullptr) heap.release(block, bytes);
}

}  // namespace

void doorShutdown(DoorKit& kit) {
    records::DoorBlocks*& blocks = kit.doorBlocks;
    if (blocks != nullptr) {
        records::DoorBlocks& b = *blocks;
        release(kit.heap, b.doorState, records::DoorState::blockSize);
        release(kit.heap, b.stringBlock1, records::stringBlock1Size);
        release(kit.heap, b.stringBlock2, records::stringBlock2Size);
        release(kit.heap, b.stringBlock3, records::stringBlock3Size);
        release(kit.heap, b.stringBlock4, records::stringBlock4Size);
        release(kit.heap, blocks, records::DoorBlocks::blockSize);
        blocks = nullptr;
    }
    serial::portClose(kit.pc, kit.uart, kit.bbsConfig);
}

}  // namespace door
