// What `tallyrow NODE [CHARTFILE]` with TOLVEN=HOME, or `tallyrow-top ARGS`,
// will do when the user who asks runs it from the current directory: the
// programs' own start-up and run, made here over a predicting host
// (host/predicting_host.h), which reads the files as they are and answers
// every open for writing from the host's rules without making it, so
// nothing is created, written, renamed or removed. The run's stop is caught
// (process::CaughtRun) and becomes the outcome.
#pragma once

#include <string>
#include <vector>

#include "inspect/bbs_files.h"
#include "process/settings.h"

namespace inspect {

struct RunOutcome {
    int exitStatus = 0;
    // For exit 0: "chart <host path> written with its footer" (or "without a
    // footer", "written in place ..."); else what the run stops with
    // ("Runtime error 3 at open D:\TOLVEN\DATA\USERS.DAT", its error screen's
    // message, tallyrow-top's failure).
    std::string what;
    // What the run meets and goes on with, one line each, with what it does.
    std::vector<std::string> notes;
};

// `host` is the one the run's files are on, `settings` the run's (its heap,
// the FOSSIL's presence and devices, the I/O trace); `chartArgument` is the
// run's second argument: empty for the chart in the data directory.
RunOutcome predictRun(host::Host& host, const BbsTree& tree, const process::Settings& settings,
                      const std::string& chartArgument = {});

// tallyrow-top's run for the command line `arguments`, with TOLVEN=HOME. A
// wrong command line is the outcome's exit 64, as tallyrow-top gives it.
RunOutcome predictTopRun(host::Host& host, const std::string& home, const std::vector<std::string>& arguments,
                         const process::Settings& settings);

// "run: exit N, <what>".
std::string runLine(const RunOutcome& outcome);

// The current directory as a host path: the folder a run reads TALROW.INI
// from.
std::string currentDirectory();

}  // namespace inspect
