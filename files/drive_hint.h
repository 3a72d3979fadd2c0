// The hint for a DOS path whose drive letter has no host directory.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace files {

// "TALLYROW_DRIVE_X" when `dosPath` starts with a drive letter X: whose
// variable is unset or empty; "" otherwise.
std::string missingDriveVariable(const host::Host& host, std::string_view dosPath);

// Writes one line to standard error naming the variable to set, when
// `dosPath` is on a drive without a mapping; nothing otherwise.
void warnUnmappedDrive(const host::Host& host, std::string_view dosPath);

}  // namespace files
