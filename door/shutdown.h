// The kit's normal end.
#pragma once

#include "machine/machine.h"
#include "records/bbs_config.h"
#include "records/door_state.h"
#include "serial/uart.h"

namespace door {

// Releases the kit's heap blocks (door state, the four string blocks, the
// block of pointers) and closes the port; a FOSSIL stays initialised.
void doorShutdown(machine::Machine& pc, const records::BbsConfig& config, records::DoorBlocks*& blocks,
                  serial::UartState& uart);

}  // namespace door
