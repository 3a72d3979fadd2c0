// Loading the node's BBS configuration record.
#pragma once

#include <cstdint>

#include "door/kit.h"

namespace door {

// Reads the first record of <home>\CONFIG.<NodeNumber> into kit.bbsConfig,
// in the kit's record open mode. Returns 0, or the open error number with the
// configuration left as it was when the file is not there (platform::
// meansAbsent); an open the host could not make stops the run with its
// run-time error, as does a file shorter than one record, or a failing
// read or close, stops the run with a run-time error.
std::uint8_t loadBbsConfig(DoorKit& kit);

}  // namespace door
