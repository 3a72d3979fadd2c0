// The node's port lifecycle: which driver serves the port (from the BBS
// configuration), opened at the end of the start-up, closed at the end.
#pragma once

#include "machine/machine.h"
#include "records/bbs_config.h"
#include "serial/uart.h"

namespace serial {

// Driver numbers of comDriver.
constexpr std::uint8_t driverFossil = 1;
constexpr std::uint8_t driverUart = 2;

// portCheckDriver, then portOpen. Called once by the door set-up.
void portStart(machine::Machine& pc, UartState& uart, const records::BbsConfig& config);
// With a port and the FOSSIL selected: the presence check, which ends the
// program with the failure screen when no FOSSIL answers.
void portCheckDriver(machine::Machine& pc, const records::BbsConfig& config);
// Sets the FOSSIL line or opens the UART. An open UART is also closed by an
// exit hook, so a run-time stop or a signal leaves the port as the normal
// end does.
void portOpen(machine::Machine& pc, UartState& uart, const records::BbsConfig& config);
// Closes an open UART; a FOSSIL stays initialised.
void portClose(machine::Machine& pc, UartState& uart, const records::BbsConfig& config);

}  // namespace serial
