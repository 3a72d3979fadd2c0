// The hardware-level trace: with TALLYROW_IO_TRACE=FILE every port access,
// interrupt-flag change, vector call, delivered interrupt and FOSSIL call is
// appended to FILE as one line, so a sysop can see what the drivers did.
//
// Lines are written straight to the file, one write per line, so a run that
// ends by a run-time stop or a signal loses none of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ioTrace {

void inPort(std::uint16_t address, std::uint8_t value);   // "in 03F8 41"
void outPort(std::uint16_t address, std::uint8_t value);  // "out 0021 A8"
void cli();                                               // "cli"
void sti();                                               // "sti"
void getVector(std::uint8_t number);                      // "getvect 0C"
void setVector(std::uint8_t number);                      // "setvect 0C"
void irq(unsigned line);                                  // "irq 4"
void int14(std::uint16_t ax, std::uint16_t dx, std::uint16_t axAfter);  // "int14 AX=0400 DX=0000 -> AX=1954"

// Closes the trace file; the next event opens it again from TALLYROW_IO_TRACE.
// Also ends an in-memory capture.
void reset();

// Tests: keep the lines in memory as well (whether or not a file is traced).
void startCapture();
std::vector<std::string> captured();

}  // namespace platform::ioTrace
