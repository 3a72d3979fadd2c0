// The hardware-level trace: with a trace backend set (the program's is the
// file of TALLYROW_IO_TRACE) every port access, interrupt-flag change, vector
// call, delivered interrupt and FOSSIL call goes to it as one line, so a
// sysop can see what the drivers did. Tests keep the lines in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/backends.h"

namespace machine {

class IoTrace {
public:
    void inPort(std::uint16_t address, std::uint8_t value);   // "in 03F8 41"
    void outPort(std::uint16_t address, std::uint8_t value);  // "out 0021 A8"
    void cli();                                               // "cli"
    void sti();                                               // "sti"
    void getVector(std::uint8_t number);                      // "getvect 0C"
    void setVector(std::uint8_t number);                      // "setvect 0C"
    void irq(unsigned line);                                  // "irq 4"
    void int14(std::uint16_t ax, std::uint16_t dx, std::uint16_t axAfter);  // "int14 AX=0400 DX=0000 -> AX=1954"

    // Closes the backend's destination (the next event opens it again) and
    // ends an in-memory capture.
    void reset();
    // Where the lines go besides a capture; null for nowhere.
    void setBackend(std::unique_ptr<TraceBackend> backend);

    // Tests: keep the lines in memory as well (whether or not a file is traced).
    void startCapture();
    const std::vector<std::string>& captured() const { return lines_; }

    // One line under construction; emit() hands it to the trace.
    class Line;

private:
    void emit(const char* text, std::size_t length);

    std::unique_ptr<TraceBackend> backend_;
    bool capturing_ = false;
    std::vector<std::string> lines_;
};

}  // namespace machine
