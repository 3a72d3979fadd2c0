// The sysop's two-row status bar on the local screen: the caller's name, time
// and flags on row 1, the page that statusPage selects on row 2. It is written
// straight to the screen cells, never through the console's text output.
#pragma once

#include <cstddef>

#include "machine/screen.h"
#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"

namespace status {

// Draws the bar when statusBarOn is set, then leaves rows 3 to screenRows as
// the text area, the cursor visible at the saved position applied to that
// area and the console's text attribute as it was. A screen with fewer rows
// than screenRows refuses both area changes, and the bar then lands on the
// first two rows of the area in force. freeHeapBytes is the kit's free heap,
// shown in kilobytes.
void drawStatusBar(machine::Screen& screen, const records::BbsConfig& config, const records::DoorInfo& info,
                   const records::DoorState& state, std::size_t freeHeapBytes);

}  // namespace status
