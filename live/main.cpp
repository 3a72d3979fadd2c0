// tallyrow-door [OPTION]... DROPFILE: the lists shown live to a caller, as a
// door the board starts with the caller's line.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/host_backends.h"
#include "codec/shown_name.h"
#include "door/kit.h"
#include "host/failure_host.h"
#include "host/real_host.h"
#include "host/door_line.h"
#include "host/host.h"
#include "host/host_error.h"
#include "lists/list_art.h"
#include "live/board_lists.h"
#include "live/caller_line.h"
#include "live/door_options.h"
#include "live/drop_file.h"
#include "live/session.h"
#include "live/visit.h"
#include "machine/machine.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "process/settings.h"
#include "process/signals.h"
#include "process/terminal.h"
#include "process/version.h"

namespace {

constexpr const char* helpText =
    "Usage: tallyrow-door [OPTION]... DROPFILE\n"
    "Show the top lists live to a caller, as a door: the board writes DROPFILE\n"
    "(DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT, or the directory holding\n"
    "one) and starts the door with the caller's line.\n"
    "\n"
    "The caller's line is standard input and output, or the socket DOOR32.SYS\n"
    "names (comm type 2 and a handle above 2 that is a socket), spoken as telnet.\n"
    "Colour follows the drop file's emulation (ANSI, or plain ASCII), never TERM.\n"
    "\n"
    "  --list NAME=ARGS  a list of the menu: NAME shown, ARGS tallyrow-top's\n"
    "                    options (or --chart FILE, the weekly chart); repeatable,\n"
    "                    and the command line's lists replace the file's\n"
    "  --config FILE     the configuration file (default /etc/tallyrow/door.conf,\n"
    "                    which may be missing): 'list NAME=ARGS', 'idle SECONDS',\n"
    "                    'node N', 'utf-8', 'header FILE', 'footer FILE',\n"
    "                    'row TEMPLATE', one a line\n"
    "  --utf-8           write UTF-8 glyphs of the CP437 cells, for UTF-8 callers\n"
    "  --idle SECONDS    end the visit after SECONDS without a key, 1 to 86400\n"
    "                    (default 300), with a warning a minute before\n"
    "  --node N          the TOLVEN node whose CONFIG.N names the data\n"
    "                    directory, as tallyrow-top's NODE (default 1)\n"
    "  --header FILE     the sysop's art (.ans or @X codes) above every list\n"
    "  --footer FILE     the sysop's art below every list\n"
    "  --row TEMPLATE    the shape of a list's row, as tallyrow-top's --row;\n"
    "                    a list's own --header, --footer and --row win\n"
    "  -h, --help        display this help and exit\n"
    "  -V, --version     output version information and exit\n"
    "\n"
    "Environment:\n"
    "  TALLYROW_DOOR_CONFIG   the configuration file, unless --config names one\n"
    "  TOLVEN                 the BBS home directory of the lists\n"
    "  TALLYROW_DRIVE_X       host directory of DOS drive X:\n"
    "  TALLYROW_BOARD         the board whose users the lists rank\n"
    "  TALLYROW_USERS         that board's user base, a host path\n"
    "  TALLYROW_HISTORY_WAIT  milliseconds to wait for a history another run\n"
    "                         holds (default 10000)\n"
    "\n"
    "Exit status:\n"
    "  0    the caller left with q\n"
    "  64   wrong command line or configuration file\n"
    "  80   end of input or SIGHUP: the caller is gone\n"
    "  81   the caller's time left ran out\n"
    "  82   no key for the idle time\n"
    "  83   the caller's line took nothing for 5 seconds, or failed\n"
    "  84   the drop file does not parse\n"
    "  85   no drop file at DROPFILE, or it cannot be read\n"
    "A list that cannot be made from the board stops the door as it stops\n"
    "tallyrow-top, with that program's status (1 to 5, 65, 66, 74, 75, 100, 101, 203).\n"
    "A failure writes one line on standard error, which is what boards keep in\n"
    "their logs: \"tallyrow-door: WHAT (exit N)\". The door writes nothing else\n"
    "anywhere but to the caller: no drop file changed, no history written.\n";

// Leaves the terminal as the door found it however the process ends: the
// closing bytes of a visit a stop or a signal cut short, then the settings.
void restoreTerminalHook() {
    host::writeClosing();
    host::restoreDoorTerminal();
}

// The door's own header or footer, read before the caller sees anything: a
// file that cannot be read is the sysop's setting gone wrong.
bool readDoorArt(host::Host& host, const std::string& option, const std::string& name, lists::ArtFile& art,
                 std::string& error) {
    if (name.empty()) return true;
    bool tooLarge = false;
    if (host::FileError e = lists::readArtFile(host, name, art, tooLarge)) {
        error = option + " " + codec::shownName(name) + ": " + host::describe(e);
        return false;
    }
    if (tooLarge) {
        error = option + " " + codec::shownName(name) + ": larger than 1 MiB (1048576 bytes), which no screen of art needs";
        return false;
    }
    return true;
}

int fail(const std::string& what, int status) {
    process::terminal::writeError("tallyrow-door: " + what + " (exit " + std::to_string(status) + ")\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    process::openClosedStandardDescriptors();
    process::installAllocationFailureStop();
    const process::Settings settings = process::readSettings();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    auto options = live::parseDoorOptions(arguments, settings.doorConfig, error);
    if (!options) {
        process::terminal::writeError("tallyrow-door: " + error + "\nTry 'tallyrow-door --help' for more information.\n");
        return live::exitUsage;
    }
    if (options->help) return process::terminal::writeAll(helpText) ? 0 : 1;
    if (options->version) return process::terminal::writeAll(process::versionText("tallyrow-door")) ? 0 : 1;

    // A list that cannot be made stops the program as tallyrow-top stops,
    // with its one failure line.
    process::startRunReport("tallyrow-door");
    host::RealHost realHost(settings.drives);
    host::FailureHost failing(realHost, settings.failCall);
    host::Host& host = settings.failCall.empty() ? static_cast<host::Host&>(realHost) : failing;
    if (!live::readDoorConfig(host, *options, arguments, error)) return fail(error, live::exitUsage);
    lists::ListArt art;
    art.row = options->row;
    if (!readDoorArt(host, "--header", options->headerFile, art.header, error) ||
        !readDoorArt(host, "--footer", options->footerFile, art.footer, error))
        return fail(error, live::exitUsage);

    // A drop file that does not parse leaves the caller's terminal as it was:
    // nothing is written to the line before it is read whole.
    bool missing = false;
    auto drop = live::readDropFile(host, options->dropFile, error, missing);
    if (!drop) return fail(error, missing ? live::exitNoDropFile : live::exitDropFile);

    process::installSignalHandlers();
    host::catchHangUp();
    process::addExitHook(restoreTerminalHook);

    live::CallerLine line(*drop, options->utf8);
    const live::Caller caller = drop->caller;

    // The lists are made from the board when the caller first picks each:
    // the user base and the history as tallyrow-top reads them, nothing
    // written. Nothing here drives the kit's machine or draws its screen.
    machine::Machine pc;
    pc.configure(std::make_unique<backend::HostLines>(settings.fossil),
                 std::make_unique<backend::TraceFile>(settings.ioTrace));
    door::DoorKit kit(pc, host);
    live::BoardLists lists(settings, kit, options->node);
    live::ScreenSize size;
    if (!line.onSocket()) {
        const host::TerminalSize terminal = host::terminalSize(1);
        if (terminal.columns > 0) size.columns = terminal.columns;
        size.rows = terminal.rows;
    }
    live::Session session(options->lists, caller, size, lists, std::move(art));
    if (!session.configurationProblem().empty()) return fail(session.configurationProblem(), live::exitUsage);
    line.takeTerminal();
    line.armClosing();
    const int status = live::runVisit(session, line, caller, options->idleSeconds);
    host::restoreDoorTerminal();
    if (status == live::exitLine) {
        return fail("the caller's line took nothing for " + std::to_string(live::CallerLine::writeTimeoutMilliseconds / 1000) +
                        " seconds: the visit ends",
                    status);
    }
    return status;
}
