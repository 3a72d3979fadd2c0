// Loading the node's BBS configuration record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/kit.h"

namespace door {

// Reads the first record of <home>\CONFIG.<nodeText> into kit.bbsConfig,
// in the kit's record open mode. Returns no error, or the open's error (its
// host path and reason kept) with the configuration left as it was when the
// file is not there (host::meansAbsent); an open the host could not make, a
// file shorter than one record, or a failing read or close stops the run
// with a run-time error.
// When the configuration belongs to another account than the running user,
// its data path must lead inside the BBS tree too (confineConfigFolder).
host::FileError loadBbsConfig(DoorKit& kit);

// For a configuration of another account (kit.foreignConfigOwner): stops the
// run with path not found (3) when `folder`, its `what` ("data path"), leads
// outside the BBS tree or through another account's folder link
// (files::checkInsideTree), the failure line naming it. Nothing for the
// running user's own configuration.
void confineConfigFolder(const DoorKit& kit, const std::string& folder, std::string_view what);

}  // namespace door
