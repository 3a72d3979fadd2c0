// The door's line to its caller: which line it is (standard I/O, or the
// socket the drop file names), the bytes of a screen on it, and the keys
// from it.
//
// Output is written as the caller's terminal takes it, by the door itself:
// CP437 bytes (or UTF-8 with the same cells), CR LF line ends, ANSI colour
// only when the drop file's emulation says ANSI (never TERM: a board may
// give none, or "pc3"); a plain ASCII caller gets no ESC byte at all. On a
// socket the door speaks telnet: an FFh byte of output is doubled, and the
// IAC commands and subnegotiations in the input are taken out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "live/drop_file.h"
#include "live/session.h"

namespace host {
class DoorLine;
}

namespace live {

// How the bytes for one caller are made.
struct LineStyle {
    bool ansi = true;    // colour and cursor codes
    bool utf8 = false;   // UTF-8 glyphs of the CP437 cells
    bool telnet = false; // a socket: FFh doubled
};

// Input of a telnet line: data bytes kept (IAC IAC as one FFh), commands,
// option negotiations and subnegotiations dropped, CR LF and CR NUL read as
// CR. Keeps its state across reads, as a sequence may be split.
class TelnetInput {
public:
    std::string feed(std::string_view bytes);

private:
    enum class State : std::uint8_t { data, command, option, sub, subCommand, afterCr };
    State state_ = State::data;
};

// Output bytes for a telnet line: every FFh doubled.
std::string telnetEscaped(std::string_view bytes);

// The bytes of a screen for the caller, before the telnet escape.
std::string screenBytes(const Screen& screen, const LineStyle& style);
// Text in the lists' codes as the caller's bytes (colour, code page), for
// messages of the door's own.
std::string textBytes(std::string_view displayText, const LineStyle& style);
// How a visit leaves the terminal: attributes reset (ANSI only) and the
// cursor at the start of a fresh line.
std::string closingBytes(const LineStyle& style);

class CallerLine {
public:
    // The line the drop file names: the socket when it says telnet (comm
    // type 2) and its handle is a descriptor above 2 that is a socket,
    // standard input and output otherwise.
    CallerLine(const DropFile& drop, bool utf8);
    ~CallerLine();
    CallerLine(const CallerLine&) = delete;
    CallerLine& operator=(const CallerLine&) = delete;

    const LineStyle& style() const { return style_; }
    bool onSocket() const;

    enum class Event : std::uint8_t { keys, timedOut, ended, hungUp, failed };
    // Waits up to `milliseconds` for keys; `keys` gets what the caller typed.
    Event read(std::string& keys, int milliseconds);

    // Writes bytes already made for this caller (telnet escape added here);
    // false when the line failed or took nothing for the write timeout, and
    // from then on every write is skipped.
    bool write(std::string_view bytes);
    bool show(const Screen& screen) { return write(screenBytes(screen, style_)); }
    bool broken() const { return broken_; }
    // The write that broke the line timed out (the caller stopped reading),
    // rather than failed (the caller is gone).
    bool stalled() const { return stalled_; }

    // Character mode on a terminal for the visit (restored at the end).
    void takeTerminal();
    // The closing bytes kept for an end the visit does not write itself (a
    // stop, a signal): host::writeClosing writes them.
    void armClosing();

    // How long a write may wait for the caller to read.
    static constexpr int writeTimeoutMilliseconds = 5000;

private:
    std::unique_ptr<host::DoorLine> line_;
    LineStyle style_;
    TelnetInput telnet_;
    bool broken_ = false;
    bool stalled_ = false;
};

}  // namespace live
