// What `tallyrow NODE [CHARTFILE]` with TOLVEN=HOME will do when the user who asks runs
// it from the current directory: the run's steps in order, each deciding from
// the files, their permissions and the environment whether the run stops
// there and with which status and message, and what it notes on the way
// that changes the chart (a file skipped, a colour code written as it stands,
// no footer). Nothing is opened for writing.
#pragma once

#include <string>
#include <vector>

#include "inspect/bbs_files.h"
#include "process/settings.h"

namespace inspect {

struct RunOutcome {
    int exitStatus = 0;
    // For exit 0: "chart <host path> written with its footer" (or "without a
    // footer", "written in place ..."); else the message the run stops with
    // ("Runtime error 3 at open D:\TOLVEN\DATA\USERS.DAT").
    std::string what;
    // What the run meets and goes on with, one line each, with what it does.
    std::vector<std::string> notes;
};

// `host` is the one the run's files are on, `settings` the run's (its heap,
// the FOSSIL's presence and devices);
// `chartArgument` is the run's second argument: empty for the chart in the
// data directory, else the chart's name (QUICK in any letter case also skips
// the string table).
RunOutcome predictRun(host::Host& host, const BbsTree& tree, const process::Settings& settings,
                      const std::string& chartArgument = {});

// "run: exit N, <what>".
std::string runLine(const RunOutcome& outcome);

}  // namespace inspect
