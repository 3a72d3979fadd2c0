// The second half of the door start-up, after the checks.
#pragma once

#include "door/kit.h"

namespace door {

// The second half of the start-up (allocation, records, port, capture file,
// status bar, text area), on a kit whose home, node and quick start are set.
void doorSetup(DoorKit& kit);

}  // namespace door
