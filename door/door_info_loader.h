// Loading the caller's door information into the kit's doorInfo.
#pragma once

#include "door/kit.h"

namespace door {

// Reads TOLDOOR.<node> from the data directory and, when the configuration
// asks for it, takes over SXDOOR.<node> whose stamp differs from the one the
// door state remembers. A file that is not there (host::meansAbsent) is
// skipped; an open or search the host could not make, or a file shorter
// than a record, stops the run with a run-time error. Needs the door state
// allocated.
void loadDoorInfo(DoorKit& kit);

}  // namespace door
