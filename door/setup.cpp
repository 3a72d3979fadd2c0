// The second half of the door start-up: the kit's heap blocks, the BBS data,
// the door state, the port, the capture file, the status bar and the text
// area below it, in exactly this order.
#include "door/setup.h"

#include <new>
#include <string>

#include "door/bbs_config_loader.h"
#include "door/door_info_loader.h"
#include "door/kit.h"
#include "door/startup.h"
#include "door/string_table_loader.h"
#include "text/kit_text.h"
#include "files/files.h"
#include "process/runtime.h"
#include "serial/port.h"
#include "status/status_bar.h"

namespace door {

namespace {


// Every block is charged at its DOS size; the host objects may be larger.
void allocateBlocks(DoorKit& k) {
    k.doorBlocks = new (k.heap.allocate(records::DoorBlocks::blockSize, sizeof(records::DoorBlocks)))
        records::DoorBlocks{};
    records::DoorBlocks& blocks = *k.doorBlocks;
    blocks.doorState =
        new (k.heap.allocate(records::DoorState::blockSize, sizeof(records::DoorState))) records::DoorState;
    blocks.stringBlock1 = static_cast<std::uint8_t*>(k.heap.allocate(records::stringBlock1Size));
    blocks.stringBlock2 = static_cast<std::uint8_t*>(k.heap.allocate(records::stringBlock2Size));
    blocks.stringBlock3 = static_cast<std::uint8_t*>(k.heap.allocate(records::stringBlock3Size));
    blocks.stringBlock4 = static_cast<std::uint8_t*>(k.heap.allocate(records::stringBlock4Size));
}

// eventParam and sxDoorStamp keep what they hold.
void setStartValues(DoorKit& k, records::DoorState& state) {
    state.node = k.doorInfo.doorNodeNumber;
    state.kit1 = 1;
    state.kit2 = 1;
    state.kit3 = 0;
    state.kit4 = 1;
    state.kit5 = 0;
    state.screenRows = k.bbsConfig.use25Lines ? 25 : 50;
    state.kit6 = 0;
    state.timeLimit = k.doorInfo.secondsLeft;
    state.eventTime.assign("00:00");
    state.eventCode = 1;
    state.kitTime.assign("xx:xx");
    state.statusPage = 1;
    constexpr std::uint8_t kitBytes[9] = {0, 0, 0, 0, 0, 0, 0, 1, 1};
    std::copy(std::begin(kitBytes), std::end(kitBytes), std::begin(state.kitBytes));
    state.startTime.assign(text::timeOfDayText().view());
    state.kit7 = 0;
    state.kit8 = 0;
    state.kit9 = 0;
    state.kit10 = 0;
    if (k.bbsConfig.comBaudRate == 0) k.doorInfo.localMode = true;
}

// From here on every record file opens in sharing deny-none.
void openCaptureFile(DoorKit& k) {
    k.recordOpenMode = files::openModeDenyNone;
    confineConfigFolder(k, k.bbsConfig.capturePath.str(), "capture path");
    const std::string name = k.bbsConfig.capturePath.str() + "\\TOLCAP." + k.nodeText;
    host::FileError error =
        fileFound(k.host, name) ? k.captureFile.openAppend(k.host, name) : k.captureFile.create(k.host, name);
    if (error) process::runtimeError(error, host::Operation::open, "capture file " + name);
}

}  // namespace

void doorSetup(DoorKit& k) {
    allocateBlocks(k);
    loadBbsConfig(k);
    loadDoorInfo(k);
    if (!k.quickStart) loadStringTable(k);
    records::DoorState& state = *k.doorBlocks->doorState;
    setStartValues(k, state);
    serial::portStart(k.pc, k.uart, k.bbsConfig);
    if (k.doorInfo.captureOn) openCaptureFile(k);

    machine::Screen& screen = k.pc.screen;
    const int column = screen.whereX();
    const int row = screen.whereY();
    status::drawStatusBar(screen, k.bbsConfig, k.doorInfo, state, k.heap.freeBytes());

    // A 50-row setting on a screen the bar could not span falls back to 25
    // rows (in memory only).
    if (state.screenRows > screen.windowBottom() + 1) {
        state.screenRows = 25;
        k.bbsConfig.use25Lines = true;
        k.bbsConfig.tallScreenOption = false;
    }
    // Rows 1 and 2 stay the bar's, drawn or not; the cursor goes back to the
    // same screen position when that lies in the new area.
    screen.setWindow(1, 3, machine::columns, state.screenRows);
    screen.gotoXY(column, row - 2);
}

}  // namespace door
