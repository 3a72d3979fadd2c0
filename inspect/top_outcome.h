// What `tallyrow-top ARGS` with TOLVEN=HOME will do when the user who asks
// runs it from the current directory, in the steps where it can stop: the
// start-up, the configuration, the exclusion file, the history (there,
// usable, writable for --record, holding a snapshot old enough for
// --period), the user base and OUT. Nothing is opened for writing.
#pragma once

#include <string>
#include <vector>

#include "inspect/bbs_files.h"
#include "inspect/run_outcome.h"
#include "process/settings.h"

namespace inspect {

// The tree is read for the node the arguments name. A wrong command line
// is the outcome's exit 64, as tallyrow-top gives it.
RunOutcome predictTopRun(host::Host& host, const std::string& home, const std::vector<std::string>& arguments,
                         const process::Settings& settings);

// The current directory as a host path: the folder a run reads TALROW.INI
// from.
std::string currentDirectory();

}  // namespace inspect
