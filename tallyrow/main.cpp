// tallyrow <node> [chartfile]: the weekly chart of top uploaders.
#include <memory>
#include <string_view>

#include "host/failure_host.h"
#include "host/real_host.h"
#include "backend/host_backends.h"
#include "door/shutdown.h"
#include "door/startup.h"
#include "chart/chart.h"
#include "chart/chart_file.h"
#include "door/kit.h"
#include "machine/machine.h"
#include "codec/shown_name.h"
#include "files/files.h"
#include "process/console.h"
#include "process/heap.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "process/settings.h"
#include "process/terminal.h"
#include "process/version.h"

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
    "             directory); QUICK in any letter case also skips the string table;\n"
    "             - writes the chart to standard output as it goes, with no\n"
    "             console text (./- is a file named -)\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "Environment:\n"
    "  TOLVEN                   the BBS home directory (required), a DOS path\n"
    "                           such as C:\\TOLVEN or a host path\n"
    "  TALLYROW_DRIVE_X         host directory of DOS drive X: (upper-case\n"
    "                           letter), e.g. TALLYROW_DRIVE_C=/srv/bbs\n"
    "  TALLYROW_ROWS            25 or 50: rows of the local screen on a terminal\n"
    "  TALLYROW_HEAP            bytes of the kit's heap (default 655360)\n"
    "  TALLYROW_FOSSIL          'absent': no FOSSIL answers interrupt 14h\n"
    "  TALLYROW_FOSSIL_PORT<n>  host serial device behind FOSSIL port n (0: the\n"
    "                           first port)\n"
    "  TALLYROW_IO_TRACE        file to which every hardware-level event of the\n"
    "                           serial drivers is appended\n"
    "  TALLYROW_FAIL_CALL       N:ERROR, for tests: the N-th host file call fails\n"
    "                           with that error number (N:ERROR:ERRNO: with that\n"
    "                           host errno behind it; N:hold: waits there for\n"
    "                           a signal)\n"
    "  TALLYROW_LOG             'summary': every run ends with one dated line on\n"
    "                           standard error (the chart written, or the failure)\n"
    "  TERM                     dumb, or unset: the plain stream, as in a pipe\n"
    "  NO_COLOR                 set: the local screen is drawn without colours\n"
    "\n"
    "Files:\n"
    "  CONFIG.NODE    in the home directory: the node's configuration\n"
    "  TOLDOOR.NODE   in the data directory: the caller's door record\n"
    "  SXDOOR.NODE    in the data directory: replaces TOLDOOR.NODE when the\n"
    "                 configuration says so and its time stamp changed\n"
    "  STRS<n>.NODE   in the string table directory: the caller's string table\n"
    "  TOLCAP.NODE    in the capture directory: created or opened for appending\n"
    "                 when the caller's record asks for capture; a 1Ah in its\n"
    "                 last 128 bytes is cut off with what follows, nothing more\n"
    "  USERS.DAT      in the data directory: the user base (required)\n"
    "  bbs<N>.dat     in the data directory: node statistics, N = 1, 2, ...\n"
    "  TALROW.INI     in the current directory: the nine colour codes\n"
    "  talrow.pcb     in the data directory, or CHARTFILE: the chart, replaced\n"
    "                 whole when the run completes\n"
    "\n"
    "Exit status:\n"
    "  0    the chart is complete\n"
    "  1    a start-up check failed, or a configured FOSSIL does not answer\n"
    "  2    run-time error: file not found\n"
    "  3    run-time error: path not found (also a DOS drive without mapping)\n"
    "  4    run-time error: too many open files\n"
    "  5    run-time error: access denied\n"
    "  100  run-time error: a record file shorter than one record\n"
    "  101  run-time error: write failure\n"
    "  203  run-time error: out of memory (the kit's heap, or the host's)\n"
    "  204  run-time error: invalid heap release\n"
    "A run-time error writes \"Runtime error N at PLACE\" to standard error.\n"
    "Every run that ends with a status other than 0 ends with one line on\n"
    "standard error: \"tallyrow: node N: WHAT: HOST PATH: REASON (exit N)\".\n";

// Only the lone options are taken as such; every other command line goes to
// the start-up unchanged.
bool handledOption(int argc, char** argv, bool& outputFailed) {
    if (argc != 2) return false;
    std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
        outputFailed = !process::terminal::writeAll(helpText);
        return true;
    }
    if (option == "--version" || option == "-V") {
        outputFailed = !process::terminal::writeAll(process::versionText("tallyrow"));
        return true;
    }
    return false;
}

// Whether standard output is the chart `dosName` names.
bool isChartFile(const host::Host& host, const std::string& dosName) {
    std::string hostPath;
    return dosName == "-" || (!files::mapPathAside(host, dosName, hostPath) && host::isStandardOutput(hostPath));
}

// Sends the console text on to standard output, or nowhere when standard
// output is the chart.
void settleConsole(const host::Host& host, const std::string& dosName) {
    if (isChartFile(host, dosName))
        process::console::dropStream();
    else
        process::console::releaseStream();
}

}  // namespace

int main(int argc, char** argv) {
    process::openClosedStandardDescriptors();
    process::installAllocationFailureStop();
    if (bool outputFailed = false; handledOption(argc, argv, outputFailed)) {
        if (outputFailed) process::terminal::writeError("tallyrow: cannot write to standard output (exit 1)\n");
        return outputFailed ? 1 : 0;
    }
    process::startRunReport();
    // Every setting of the run, read here once and handed down in parts.
    const process::Settings settings = process::readSettings();
    process::setSummaryLogging(settings.summaryLog);
    // NODE and CHARTFILE at most: a third word is a mistake, not ignored.
    if (argc > 3) {
        process::reportFailure(1, "too many arguments: " + codec::shownName(argv[3]) +
                                       " after NODE and CHARTFILE (usage: tallyrow NODE [CHARTFILE])");
        return 1;
    }
    process::installSignalHandlers();
    // The run's machine, handed down from here. Static so that it stands
    // until the process ends: the port's exit hook, run by exitProgram, a
    // run-time stop or a signal, reaches it through serial's record of the
    // open port.
    static machine::Machine pc;
    pc.configure(std::make_unique<backend::HostLines>(settings.fossil),
                 std::make_unique<backend::TraceFile>(settings.ioTrace));
    // The host the run's files are on: its drive map and failure seam. A
    // pipe on standard input and the I/O trace are among the run's files
    // from the start, as every file it opens becomes one.
    host::RealHost realHost(settings.drives);
    host::FailureHost failing(realHost, settings.failCall);
    host::Host& host = settings.failCall.empty() ? static_cast<host::Host&>(realHost) : failing;
    host::noteStandardInput(host);
    host.runFiles().noteInputName(settings.ioTrace);
    // With the chart on standard output ("-") a terminal there shows the
    // chart alone, as a pipe gets it: no drawing of the local screen.
    process::ConsoleSettings console = settings.console;
    if (argc > 2 && std::string_view(argv[2]) == "-") console.terminalTakesEscapes = false;
    pc.screen.startup(std::make_unique<backend::HostConsole>(console));
    door::Invocation invocation{settings.tolven, {}, process::HeapArena::capacityFromSetting(settings.heap)};
    for (int i = 1; i < argc; ++i) invocation.arguments.emplace_back(argv[i]);
    // Console text never lands in the chart: with standard output the
    // chart's own file ("-", 1<>chart, >>chart) it goes nowhere, so a run
    // that fails leaves the old chart as it was. Where the chart is is known
    // from its name, or for the default one once the start-up has read the
    // data path; until then a file on standard output gets nothing.
    const std::string chartName = invocation.argument(2);
    const auto kit = std::make_unique<door::DoorKit>(pc, host, invocation.heapBytes);
    const auto defaultChart = [&kit] { return chart::defaultChartName(kit->bbsConfig.dataPath.str()); };
    if (chartName.empty()) {
        // A start-up that stops after reading the data path still knows it.
        process::console::holdStream([&] { return isChartFile(host, defaultChart()); });
    } else {
        settleConsole(host, chartName);
    }
    door::doorStartup(invocation, *kit);
    if (chartName.empty()) settleConsole(host, defaultChart());
    const chart::ChartResult result = chart::produceChart(*kit, invocation.argument(2));
    process::setRunSummary(chart::chartSummary(result));
    door::doorShutdown(*kit);
    process::exitProgram(0);
}
