// The sysop's two-row status bar on the local screen.
#pragma once

#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"

namespace status {

void drawStatusBar(const records::BbsConfig& config, const records::DoorInfo& info,
                   const records::DoorState& state);

}  // namespace status
