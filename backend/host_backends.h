// The emulated PC's real backends, which each program's main makes from its
// settings and hands to the machine: the host serial devices behind the
// FOSSIL's ports, the trace file, and the console on standard output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "machine/backends.h"
#include "process/settings.h"
#include "process/trace_file.h"

namespace backend {

// TALLYROW_FOSSIL=absent: no FOSSIL is loaded. TALLYROW_FOSSIL_PORT<n>: the
// host serial device or pseudo-terminal behind FOSSIL port n, which opens
// only if it is a terminal device (opened without becoming the controlling
// terminal, programmed with termios).
class HostLines final : public machine::LineBackend {
public:
    explicit HostLines(process::FossilSettings settings);
    bool fossilLoaded() const override { return !settings_.absent; }
    bool hasLine(std::uint16_t port) const override { return !settings_.device(port).empty(); }
    std::unique_ptr<machine::SerialLine> open(std::uint16_t port) override;
    // The switch that turned the FOSSIL off, or the device that did not open.
    std::string failureDetail(std::uint16_t port) const override;

private:
    process::FossilSettings settings_;
};

// TALLYROW_IO_TRACE: the host file the lines are appended to ("" for none),
// opened at the first line after the start or a close.
class TraceFile final : public machine::TraceBackend {
public:
    explicit TraceFile(std::string hostPath);
    void append(std::string_view line) override;
    void close() override;

private:
    std::string path_;
    bool looked_ = false;  // the file has been opened if named
    process::TraceFile file_;
};

// The process's console (process/console.h) as the screen's: the terminal
// kind, colours and rows from the settings.
class HostConsole final : public machine::ConsoleBackend {
public:
    explicit HostConsole(process::ConsoleSettings settings);
    int start() override;
    void streamText(std::string_view cp437, bool controlGlyphs) override;
    void bell() override;
    void clearTerminal() override;
    void present(const machine::Frame& frame) override;
    void flush() override;
    void shutdown() override;

private:
    process::ConsoleSettings settings_;
};

}  // namespace backend
