// The door kit's start-up checks: home directory, node number, configuration
// file. A failed check shows the kit's error screen and ends the run with
// exit code 1 before anything has been opened or allocated.
#include "door/startup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "door/kit.h"
#include "door/setup.h"
#include "text/kit_text.h"
#include "machine/screen.h"
#include "files/drive_hint.h"
#include "files/files.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "codec/shown_name.h"
#include "records/bbs_config.h"

namespace door {
namespace {

constexpr std::string_view kitTitle = "tOLvEN UART doorkit Version 1.1";
constexpr std::string_view kitCredit = " built for Tallyrow charts";
static_assert(kitCredit.size() == 26 && kitCredit.front() == ' ');

constexpr char cp437HorizontalLine = '\xC4';
constexpr char cp437SmallSquare = '\xFE';
constexpr std::size_t separatorWidth = 76;

constexpr std::uint8_t searchArchive = 0x20;

constexpr std::string_view messageNoHome = " Set enviromentstring (e.g. SET TOLVEN=C:\\TOLVEN)";
constexpr std::string_view messageNoNode = " Nodenumber expected on Commandline [1-225]";

// Cleared screen, the kit's title line, a separator, a small square followed
// by the message; then exit code 1, with the failure line `failure` and
// `detail` on standard error. When `checkedPath` lies on a DOS drive
// without a host directory, one line on standard error, below the finished
// screen, names the variable to set.
[[noreturn]] void showStartupError(const host::Host& host, machine::Screen& screen, std::string_view message, std::string_view failure,
                                   std::string_view detail = {}, std::string_view checkedPath = {}) {
    process::setExitFailure(failure, detail);
    screen.clearScreen();
    std::string title(kitTitle);
    title += kitCredit;
    screen.writeLine(title);
    screen.writeLine(std::string(separatorWidth, cp437HorizontalLine));
    std::string line(1, cp437SmallSquare);
    line += message;
    screen.writeLine(line);
    if (!files::missingDriveVariable(host, checkedPath).empty()) {
        screen.shutdown();
        files::warnUnmappedDrive(host, checkedPath);
    }
    process::exitProgram(1);
}

}  // namespace

bool fileFound(const host::Host& host, std::string_view path) {
    std::uint32_t stamp = 0;
    host::FileError failure;
    if (files::findFirst(host, path, searchArchive, stamp, failure)) return true;
    if (failure) process::runtimeError(failure, host::Operation::list, path);
    return false;
}

std::unique_ptr<DoorKit> doorStartup(const Invocation& invocation, machine::Machine& pc, host::Host& host) {
    auto kit = std::make_unique<DoorKit>(pc, host, invocation.heapBytes);
    doorStartup(invocation, *kit);
    return kit;
}

CheckedStartup checkStartup(const host::Host& host, const Invocation& invocation, std::size_t longestNode) {
    CheckedStartup checked;
    const std::string nodeArgument = invocation.argument(1);
    const std::int16_t node = text::textToNumber(nodeArgument);
    const bool nodeValid = !invocation.arguments.empty() && node >= 1 && node <= 225 &&
                           (longestNode == 0 || nodeArgument.size() <= longestNode);
    if (nodeValid) checked.node = node;
    if (invocation.home.empty()) {
        checked.failed = StartupCheck::noHome;
    } else if (!nodeValid) {
        checked.failed = StartupCheck::noNode;
    } else {
        // A stop in the search names the node.
        process::setRunNode(node);
        checked.configPath = records::configFilePath(invocation.home, nodeArgument);
        if (!fileFound(host, checked.configPath)) checked.failed = StartupCheck::noConfig;
    }
    return checked;
}

void doorStartup(const Invocation& invocation, DoorKit& kit) {
    const std::string& home = invocation.home;
    const std::string nodeArgument = invocation.argument(1);
    const CheckedStartup checked = checkStartup(kit.host, invocation);
    switch (checked.failed) {
        case StartupCheck::passed: break;
        case StartupCheck::noHome:
            // The kit's failure line names a valid node even then.
            if (checked.node != 0) process::setRunNode(checked.node);
            showStartupError(kit.host, kit.pc.screen, messageNoHome,
                             "TOLVEN is not set: it names the BBS home directory, such as C:\\TOLVEN or a host path");
        case StartupCheck::noNode: {
            std::string failure = "no node number 1 to 225 on the command line";
            if (!invocation.arguments.empty()) failure += ", got \"" + nodeArgument + "\"";
            showStartupError(kit.host, kit.pc.screen, messageNoNode, failure);
        }
        case StartupCheck::noConfig: {
            // The check uses the home directory and the argument exactly as
            // given; the message shows the home directory without its
            // trailing backslash. The name is shown as it is unless it holds
            // bytes a terminal or the plain stream would act on; then quoted,
            // with those as \xHH.
            const std::string name =
                records::configFilePath(text::withoutTrailingBackslash(home).view(), nodeArgument);
            std::string message = " ";
            message += codec::shownName(name, codec::NameText::cp437);
            message += " does not exist!";
            showStartupError(kit.host, kit.pc.screen, message, "configuration " + name + " does not exist",
                             files::describeMissingFile(kit.host, checked.configPath), home);
        }
    }
    kit.home = home;
    kit.setNode(static_cast<std::uint8_t>(checked.node));
    kit.quickStart = text::upperCase(invocation.argument(2)) == std::string_view("QUICK");
    doorSetup(kit);
}

}  // namespace door
