// tallyrow <node> [chartfile]: the weekly chart of top uploaders.
#include <memory>
#include <string_view>

#include "door/shutdown.h"
#include "chart/chart.h"
#include "door/kit.h"
#include "machine/machine.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "platform/terminal.h"

namespace {

constexpr const char* helpText =
    "Usage: tallyrow NODE [CHARTFILE]\n"
    "Write the weekly chart of a TOLVEN BBS's largest uploaders.\n"
    "\n"
    "Ranks the users of USERS.DAT in the BBS data directory by uploaded bytes\n"
    "and writes a display file with PCBoard-style colour codes: a title, up to\n"
    "11 ranking rows and a footer with the week's totals of all nodes\n"
    "(bbs1.dat, bbs2.dat, ...).\n"
    "\n"
    "  NODE       node number, 1 to 225; the node's CONFIG.NODE in the BBS home\n"
    "             directory names the data directory\n"
    "  CHARTFILE  the chart file to write (default: talrow.pcb in the data\n"
    "             directory); QUICK in any letter case also skips the string table\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  TOLVEN            the BBS home directory (required)\n"
    "  TALLYROW_DRIVE_X  host directory of DOS drive X: (e.g. TALLYROW_DRIVE_C)\n"
    "\n"
    "TALROW.INI in the current directory, when present, gives the chart's nine\n"
    "colour codes, one per line (the first four characters of each).\n"
    "\n"
    "Exit status: 0 when the chart is complete, 1 when a start-up check fails,\n"
    "otherwise the number of the run-time error (2 file not found, 3 path not\n"
    "found, 5 access denied, 100 read error, 101 write failure).\n";

// Only the lone options are taken as such; every other command line goes to
// the start-up unchanged.
bool handledOption(int argc, char** argv, bool& outputFailed) {
    if (argc != 2) return false;
    std::string_view option = argv[1];
    if (option == "--help") {
        outputFailed = !platform::terminal::writeAll(helpText);
        return true;
    }
    if (option == "--version") {
        outputFailed = !platform::terminal::writeAll("tallyrow " TALLYROW_VERSION "\n");
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (bool outputFailed = false; handledOption(argc, argv, outputFailed)) return outputFailed ? 1 : 0;
    platform::installSignalHandlers();
    // The one machine of the process (see machine::pc()), handed down from here.
    machine::Machine& pc = machine::pc();
    pc.screen.startup();
    door::Invocation invocation{platform::environment("TOLVEN"), {}, platform::HeapArena::capacityFromEnvironment()};
    for (int i = 1; i < argc; ++i) invocation.arguments.emplace_back(argv[i]);
    const std::unique_ptr<door::DoorKit> kit = door::doorStartup(invocation, pc);
    chart::produceChart(*kit, invocation.argument(2));
    door::doorShutdown(*kit);
    platform::exitProgram(0);
}
