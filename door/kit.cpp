/*
 * Hands out one shared kit and resets it field by field, since its deleted assignment rules out
 * replacing it whole.
 */
#include "door/kit.h"

namespace door {

DoorKit& kit() {
    static DoorKit k;
    return k;
}

void resetKit() {
    DoorKit& k = kit();
    k.captureFile.abandon();
    k.NodeNumber = 0;
    k.quickStart = false;
    k.bbsConfig = records::BbsConfig{};
    k.doorInfo = records::DoorInfo{};
    // Drops only the pointer; this line frees nothing.
    k.doorBlocks = nullptr;
    k.recordOpenMode = platform::openModeCompatibility;
    k.uart = serial::UartState{};
}

}  // namespace door
