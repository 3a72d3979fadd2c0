// The handles through which the emulated PC's devices reach the outside: the
// FOSSIL substitute its serial lines, the trace its file, the screen the
// console. Each is an interface; the program's main makes the real ones from
// its settings and hands them down, a test hands in its own. A device given
// none stays off the host: a FOSSIL with no line behind any port, a trace
// kept in memory only, a screen drawn nowhere.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/line_settings.h"
#include "process/ansi.h"

namespace machine {

// One opened serial line behind a FOSSIL port, closed with the object.
class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Programs rate, word length, parity and stop bits.
    virtual void setLine(const host::LineSettings& line) = 0;
};

// The FOSSIL driver the substitute stands for: whether one is loaded, and
// the line behind each FOSSIL port (0 is the first serial port).
class LineBackend {
public:
    virtual ~LineBackend() = default;
    // False: no FOSSIL is loaded, and nothing answers interrupt 14h.
    virtual bool fossilLoaded() const = 0;
    // Whether a line stands behind the port; a port without one is served by
    // the substitute alone.
    virtual bool hasLine(std::uint16_t port) const = 0;
    // Opens the port's line; nothing when it does not open.
    virtual std::unique_ptr<SerialLine> open(std::uint16_t port) = 0;
    // Why no FOSSIL answers on the port, for the failure line; "" when
    // nothing more can be said.
    virtual std::string failureDetail(std::uint16_t port) const = 0;
};

// Where the trace's lines go.
class TraceBackend {
public:
    virtual ~TraceBackend() = default;
    // One whole line, its line end included. Also called from the signal
    // handlers: nothing may allocate once the destination is open.
    virtual void append(std::string_view line) = 0;
    // A machine reset: the destination is closed, the next line opens it.
    virtual void close() = 0;
};

// Columns of one screen row that changed since the last drawing (none when
// first > last).
struct DirtySpan {
    int first = 81;
    int last = 0;
};

// What the screen hands the console to draw: its cells row by row (80 per
// row), the changed spans by row (index 1 to rows), the cursor in screen
// coordinates and its visibility, and the meaning of attribute bit 7.
struct Frame {
    int rows = 25;
    std::span<const process::ansi::TextCell> cells;
    std::span<const DirtySpan> dirty;
    int cursorColumn = 1, cursorRow = 1;
    bool cursorVisible = true;
    bool blink = true;
};

// The console the screen is shown on: a plain stream of its text or a
// drawing of its cells. The screen calls it after each of its services.
class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // Begins the console; returns the screen's rows, 25 or 50.
    virtual int start() = 0;
    // Console text (CP437) for the plain stream; CR, LF, TAB, BEL, BS and ESC
    // as themselves unless controlGlyphs asks for their glyphs.
    virtual void streamText(std::string_view cp437, bool controlGlyphs) = 0;
    virtual void bell() = 0;           // before the next drawing
    virtual void clearTerminal() = 0;  // the whole terminal cleared before the next drawing
    // Draws the changed cells; the screen empties the spans afterwards.
    virtual void present(const Frame& frame) = 0;
    virtual void flush() = 0;  // pushes pending output
    // Ends the console (the terminal left as it was found). Idempotent.
    virtual void shutdown() = 0;
};

}  // namespace machine
