// The node's serial port through a resident FOSSIL driver on interrupt 14h:
// the presence check (function 04h) and the line set-up (function 00h). The
// FOSSIL is never de-initialised: the port stays under its control.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace serial {

// The register block of the last interrupt 14h call, in DOS register order;
// the machine keeps it.
using FossilRegisters = machine::Registers;

FossilRegisters& fossilRegisters(machine::Machine& pc);
void fossilClearRegisters(machine::Machine& pc);

// Returns when a FOSSIL answered 1954h for the port (portNumber 1 is FOSSIL
// port 0); otherwise shows the failure screen and ends the program with exit
// code 1. The failure screen goes to the machine's screen.
void fossilCheckPresent(machine::Machine& pc, std::uint8_t portNumber);

// Sets rate, parity, data bits and stop bits; a rate of 0 calls nothing.
void fossilSetLine(machine::Machine& pc, std::uint8_t portNumber, std::uint16_t baudRate, std::uint8_t dataBits,
                   char parity, std::uint8_t stopBits);

// AL of function 00h: rate part (150 20h ... 9600 E0h, every other rate 00h),
// parity (O/o 08h, E/e 18h), stop bits (2: 04h), data bits (5 to 8: 0 to 3).
std::uint8_t fossilLineByte(std::uint16_t baudRate, std::uint8_t dataBits, char parity, std::uint8_t stopBits);

}  // namespace serial
