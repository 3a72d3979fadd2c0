// The host side of the emulated PC screen (machine/screen.h): either a plain
// UTF-8 stream (standard output is not a terminal: only console text output
// reaches it) or a live drawing of the screen's cells on the terminal with
// ANSI sequences. The screen calls these after each of its services.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "process/ansi.h"
#include "process/settings.h"

namespace process::console {

// Before start-up (in-process tests of other parts) text goes to the stream.
enum class Host { none, stream, terminal };

// Chooses the host side from standard output and the settings' TERM, the
// number of rows from the terminal or the settings' TALLYROW_ROWS (25 or 50),
// which it returns, and the colours from NO_COLOR; on a terminal the session
// begins with the terminal cleared. Has shutdown() run at every exit.
int startup(const ConsoleSettings& settings);
// No host output at all: for tests.
void startupForTest();
Host host();

// The plain stream: console text (CP437, shown as UTF-8); nothing elsewhere.
// CR, LF, TAB, BEL, BS and ESC pass as themselves unless controlGlyphs asks
// for their glyphs.
void streamText(std::string_view cp437, bool controlGlyphs = false);
// Pushes pending stream output; text still held goes out first.
void flush();

// Where the stream's text goes while standard output may be a file the run
// writes (1<>chart, >>chart): holdStream keeps it in memory when standard
// output is a regular file, until releaseStream writes it and lets the rest
// through, or dropStream drops it and all that follows (standard output is
// the file written: no console text may land in it). Text still held when
// the run stops goes out then, unless `isOutput` says standard output is the
// file the run would have written; a signal drops it, as any buffered text.
void holdStream(std::function<bool()> isOutput = {});
void releaseStream();
void dropStream();

// The terminal side; each does nothing elsewhere.
void bell();           // before the next drawing
void clearTerminal();  // attributes reset and the whole terminal cleared, before the next drawing

// Columns of one screen row that changed since the last drawing (none when
// first > last).
struct DirtySpan {
    int first = 81;
    int last = 0;
};
// What the screen hands over to be drawn: its cells row by row (80 per row),
// the changed spans by row (index 1 to rows; present() empties them), the
// cursor in screen coordinates and its visibility, and the meaning of
// attribute bit 7.
struct Frame {
    int rows = 25;
    std::span<const ansi::TextCell> cells;
    std::span<DirtySpan> dirty;
    int cursorColumn = 1, cursorRow = 1;
    bool cursorVisible = true;
    bool blink = true;
};
// Draws the changed cells on the terminal (what the terminal can show of
// them) and places the cursor. Elsewhere only the spans are emptied.
void present(const Frame& frame);

// Ends the console: on a terminal the cursor is made visible, attributes
// reset, terminal settings restored and the cursor put on the line below the
// last text drawn; the plain stream is flushed. Idempotent.
void shutdown();

}  // namespace process::console
