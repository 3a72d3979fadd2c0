// The kit's normal end.
#pragma once

#include "door/kit.h"

namespace door {

// Releases the kit's heap blocks (door state, the four string blocks, the
// block of pointers) and closes the port; a FOSSIL stays initialised.
void doorShutdown(DoorKit& kit);

}  // namespace door
