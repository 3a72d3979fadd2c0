// Whole files named by host paths, for the programs that take host file names
// on their command line (the viewer): read in one go, written in one go
// through replace-at-close. No DOS path mapping; the host's reason comes with
// a failure (describe()).
#pragma once

#include <string>

#include "platform/host_calls.h"
#include "platform/replace_at_close.h"

namespace platform {

// Reads the whole file at `hostPath` into `bytes` (a directory gives 5 with
// the host's "Is a directory").
FileError readWholeFile(const std::string& hostPath, std::string& bytes);

}  // namespace platform
