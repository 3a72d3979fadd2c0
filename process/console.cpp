// The host side of the emulated screen. On the plain stream only console
// text goes out (CP437 as UTF-8, LF line ends). On a terminal each drawing
// puts the changed cells and the cursor on it; the characters drawn are kept,
// so that the ending knows the lowest row with text.
#include "process/console.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <string>
#include <utility>

#include "codec/cp437.h"
#include "host/host_seam.h"
#include "host/run_files.h"
#include "host/standard_streams.h"
#include "process/signals.h"
#include "process/terminal.h"

namespace process::console {
namespace {

constexpr int columns = 80;
constexpr int maxRows = 50;
constexpr std::uint8_t blank = ' ';

// The host terminal and stream are one per process.
struct HostState {
    Host host = Host::stream;
    terminal::Size terminalSize{};
    bool colours = true;  // NO_COLOR drops the attributes from the drawing
    bool shownVisible = true;
    std::string pending;  // bytes to go out before the next drawing (clear, bell)
    std::array<std::uint8_t, columns * maxRows> drawn{};  // characters on the terminal
    bool ended = false;
    // Set by the Ctrl-Z hook in a signal handler: the terminal is the
    // shell's (stopped, or continued in the background), and the whole
    // screen is to be drawn again once it is ours.
    volatile std::sig_atomic_t suspended = 0;
    volatile std::sig_atomic_t redrawAll = 0;
    bool lineOpen = false;  // the stream's last text did not end its line
    // Stream text waits in `held` until it is known where it may go; none
    // goes out once standard output is the file the run writes.
    enum class Route : unsigned char { out, held, nowhere };
    Route route = Route::out;
    std::string held;
    std::function<bool()> heldIsOutput;  // asked when the run ends with text held
};

HostState& state() {
    static HostState s;
    return s;
}

void appendPosition(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

int visibleRows(int rows) { return std::min(rows, state().terminalSize.rows); }
int visibleColumns() { return std::min(columns, state().terminalSize.columns); }

void exitHook() { shutdown(); }

// Leaves the terminal as the shell wants it: attributes reset, cursor shown
// on the line below the lowest row with text, settings as found. After a
// continue that nothing has been drawn since, the shell's own lines stand
// below the drawing (or have scrolled it): the cursor stays where the shell
// left it. Runs from the signal handlers too, so it allocates nothing.
void leaveTerminal(HostState& s) {
    if (s.redrawAll) {
        terminal::endSession();
        terminal::writeAll(ansi::reset);
        terminal::writeAll("\x1b[?25h");
        s.shownVisible = true;
        return;
    }
    // The line below the lowest row that shows any character.
    int lastText = 0;
    for (int row = 1; row <= visibleRows(maxRows); ++row) {
        for (int column = 1; column <= visibleColumns(); ++column) {
            std::uint8_t c = s.drawn[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
            if (c != blank && c != 0x00 && c != 0xFF) {
                lastText = row;
                break;
            }
        }
    }
    char out[64];
    std::size_t n = 0;
    auto put = [&](std::string_view text) {
        for (char c : text) out[n++] = c;
    };
    auto putNumber = [&](int value) {
        char digits[8];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 8);
        while (count > 0) out[n++] = digits[--count];
    };
    put(ansi::reset);
    put("\x1b[?25h\x1b[");
    putNumber(std::min(lastText + 1, s.terminalSize.rows));
    put(";1H");
    if (lastText >= s.terminalSize.rows) put("\r\n");  // the last row is text: scroll one line
    // The settings first: they come back even if a stopped terminal (XOFF)
    // holds up the write below.
    terminal::endSession();
    terminal::writeAll(std::string_view(out, n));
    s.shownVisible = true;
}

// Ctrl-Z hands the terminal back as the end of the run does; the continue
// takes it again (no echo) when the run is in the foreground, and the next
// drawing draws the whole screen over whatever the shell wrote meanwhile.
// From the signal handlers: nothing here allocates.
void suspendHook(bool resuming) {
    HostState& s = state();
    if (s.host != Host::terminal || s.ended) return;
    if (!resuming) {
        if (s.suspended) return;
        s.suspended = 1;
        leaveTerminal(s);
        return;
    }
    if (!s.suspended || !terminal::inForeground()) return;
    terminal::beginSession();
    s.redrawAll = 1;
    s.suspended = 0;
}

int rowsFromSetting(const std::string& rows, int fallback) {
    if (rows == "25") return 25;
    if (rows == "50") return 50;
    return fallback;
}

}  // namespace

int startup(const ConsoleSettings& settings) {
    HostState& s = state();
    s = HostState{};
    s.drawn.fill(blank);
    int rows;
    if (terminal::stdoutIsTerminal(settings)) {
        s.host = Host::terminal;
        s.colours = settings.colours;
        s.terminalSize = terminal::size();
        if (s.terminalSize.rows <= 0 || s.terminalSize.columns <= 0) s.terminalSize = terminal::Size{25, columns};
        rows = rowsFromSetting(settings.rows, s.terminalSize.rows >= 50 ? 50 : 25);
        terminal::beginSession();
        s.pending = std::string(ansi::reset) + "\x1b[H\x1b[2J";
        setSuspendHook(suspendHook);
    } else {
        s.host = Host::stream;
        rows = rowsFromSetting(settings.rows, 25);
    }
    addExitHook(exitHook);
    return rows;
}

void startupForTest() {
    state() = HostState{};
    state().host = Host::none;
}

Host host() { return state().host; }

void streamText(std::string_view cp437, bool controlGlyphs) {
    HostState& s = state();
    if (s.host != Host::stream || s.route == HostState::Route::nowhere) return;
    const std::string utf8 = codec::cp437ToUtf8(cp437, controlGlyphs);
    if (s.route == HostState::Route::held) {
        s.held += utf8;
    } else {
        host::writeStandardOutput(utf8);
    }
    if (!utf8.empty()) s.lineOpen = utf8.back() != '\n';
}

// Text still held at the end goes out, or nowhere when standard output is
// the run's output after all.
void settleHeld() {
    HostState& s = state();
    if (s.route != HostState::Route::held) return;
    if (s.heldIsOutput && s.heldIsOutput()) {
        dropStream();
    } else {
        releaseStream();
    }
}

void flush() {
    if (state().host != Host::stream) return;
    settleHeld();
    host::flushStandardOutput();
}

void holdStream(std::function<bool()> isOutput) {
    HostState& s = state();
    host::FileStatus st;
    if (s.host == Host::stream && s.route == HostState::Route::out &&
        host::seam::uncounted::descriptorStatus(host::processHost(), host::standardOutput, st) == 0 && st.regular()) {
        s.route = HostState::Route::held;
        s.heldIsOutput = std::move(isOutput);
    }
}

void releaseStream() {
    HostState& s = state();
    s.heldIsOutput = nullptr;
    if (s.route != HostState::Route::held) return;
    s.route = HostState::Route::out;
    host::writeStandardOutput(s.held);
    s.held.clear();
}

void dropStream() {
    HostState& s = state();
    s.route = HostState::Route::nowhere;
    s.heldIsOutput = nullptr;
    s.held.clear();
    s.lineOpen = false;
    if (s.host == Host::stream) host::dropStandardOutput();  // what stdio holds of earlier text goes too
}

namespace {
// Once standard output is settled as the run's output file, the console's
// text goes nowhere: the run's files tell it so from below.
[[maybe_unused]] const bool dropsOnOutputClaim = (host::setStandardOutputClaimed(dropStream), true);
}  // namespace

void bell() {
    if (state().host == Host::terminal) state().pending += '\a';
}

void clearTerminal() {
    HostState& s = state();
    if (s.host != Host::terminal) return;
    s.pending += std::string(ansi::reset) + "\x1b[2J";
    s.drawn.fill(blank);
}

void present(const Frame& frame) {
    HostState& s = state();
    // While the terminal is the shell's nothing is drawn; the continue asks
    // for the whole screen.
    if (s.host != Host::terminal || s.ended || s.suspended) {
        for (int row = 1; row <= frame.rows; ++row) frame.dirty[static_cast<std::size_t>(row)] = DirtySpan{};
        return;
    }
    std::string out = std::move(s.pending);
    s.pending.clear();
    const bool all = s.redrawAll != 0;
    if (all) {
        s.redrawAll = 0;
        out += ansi::reset;
        out += "\x1b[H\x1b[2J";
        s.drawn.fill(blank);
    }
    int current = -1;
    const int lastColumn = visibleColumns();
    for (int row = 1; row <= frame.rows; ++row) {
        DirtySpan& d = frame.dirty[static_cast<std::size_t>(row)];
        const int first = all ? 1 : d.first;
        int last = std::min(all ? columns : d.last, lastColumn);
        if (row <= visibleRows(frame.rows) && first <= last) {
            appendPosition(out, row, first);
            const std::size_t start = static_cast<std::size_t>((row - 1) * columns + (first - 1));
            const auto run = frame.cells.subspan(start, static_cast<std::size_t>(last - first + 1));
            ansi::appendCells(out, run, frame.blink, current, s.colours);
            for (std::size_t i = 0; i < run.size(); ++i) s.drawn[start + i] = run[i].character;
        }
        d = DirtySpan{};
    }
    if (current != -1) out += ansi::reset;
    if (frame.cursorRow <= visibleRows(frame.rows) && frame.cursorColumn <= lastColumn)
        appendPosition(out, frame.cursorRow, frame.cursorColumn);
    if (frame.cursorVisible != s.shownVisible) {
        out += frame.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
        s.shownVisible = frame.cursorVisible;
    }
    if (!out.empty()) terminal::writeAll(out);
}

// Also runs from the signal handler, so the terminal part allocates nothing:
// every service has drawn its changes already, only the ending is left.
void shutdown() {
    HostState& s = state();
    if (s.ended) return;
    s.ended = true;
    // Buffered stream text is dropped on a signal: a flush could wait for
    // ever on a pipe nobody reads, and stdio is not for signal handlers.
    if (s.host == Host::stream && !endingOnSignal()) {
        settleHeld();
        // A log or pipe gets whole lines: "done!" stands without one.
        if (s.lineOpen) host::writeStandardOutput("\n");
        host::flushStandardOutput();
    }
    // A terminal handed back at Ctrl-Z and not taken again is left alone.
    if (s.host != Host::terminal || s.suspended) return;
    leaveTerminal(s);
}

}  // namespace process::console
