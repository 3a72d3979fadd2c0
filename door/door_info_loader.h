// Loading the caller's door information into the kit's doorInfo.
#pragma once

#include "door/kit.h"

namespace door {

// Reads TOLDOOR.<node> from the data directory and, when the configuration
// asks for it, takes over SXDOOR.<node> whose stamp differs from the one the
// door state remembers. A file that does not open is skipped; one shorter
// than a record stops the run with a run-time error. Needs the door state
// allocated.
void loadDoorInfo(DoorKit& kit);

}  // namespace door
