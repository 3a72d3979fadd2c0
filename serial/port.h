// The node's port lifecycle: open at the end of the start-up, close at the end.
#pragma once

#include "records/bbs_config.h"
#include "records/door_state.h"

namespace serial {

void portStart(const records::BbsConfig& config);
void portClose(const records::BbsConfig& config);
// Releases the kit's heap blocks in order and closes the port.
void doorShutdown(const records::BbsConfig& config, records::DoorBlocks*& blocks);

}  // namespace serial
