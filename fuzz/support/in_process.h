// Running parts of the program in the fuzzer's process: every module back to
// its start state, and the run-time stop turned into an exception so that a
// stopping input ends one run instead of the process.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "door/kit.h"
#include "host/failure_host.h"
#include "host/real_host.h"
#include "machine/machine.h"
#include "process/settings.h"

namespace fuzz {

// Exit codes a run may end with: 0 finished chart, 1 start-up failure, the
// run-time errors of the host contract.
bool documentedExitCode(int code);

// What one fresh run starts from.
struct RunSetup {
    std::vector<std::string> arguments;  // after the program name
    std::size_t heapBytes = 0;           // the kit's heap; 0: the default 640 KiB
    int screenRows = 25;                 // 25 or 50
    process::Settings settings;         // what the machine and the host take of them
};

// Puts the process back to the state the program starts in: a fresh host
// from the settings (no failure armed, programHost), exit hooks;
// installs the throwing stop handler. Gives a fresh machine for the run, its
// screen started in memory, which the console functions of
// support/test_console.h read until the next call. The door kit is the
// run's own.
machine::Machine& freshProgram(const RunSetup& setup);
// The host freshProgram made last, kept until the next call.
host::FailureHost& programHost();

// Runs `body` and gives the exit code it ends with: the code of exitProgram
// or of a run-time stop, or nullopt when `body` returns without ending.
std::optional<int> runStopping(const std::function<void()>& body);

// The whole program as main() runs it: start-up, chart, shutdown, exit 0, on
// the caller's fresh kit, which keeps what the run loaded; a finished chart's
// ranking and codes go to `chart`.
int runWholeProgram(const door::Invocation& invocation, door::DoorKit& kit, chart::ChartResult& chart);

// A directory of this process for the inputs' files, emptied on each call.
const std::filesystem::path& scratchDirectory();
void emptyScratchDirectory();

// Every regular file under `root` with its bytes, keyed by relative path.
std::vector<std::pair<std::string, std::string>> snapshotFiles(const std::filesystem::path& root);

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace fuzz
