// The in-memory PC text screen and its two host sides.
//
// Every service acts on the screen model first. On the plain stream only the
// text of writeText/writeLine goes out (CP437 as UTF-8, LF line ends). On a
// terminal every change marks the cells it touched, and present() draws those
// cells and places the cursor once the service is done.
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "platform/ansi.h"
#include "platform/cp437.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "platform/terminal_kind.h"

namespace platform::console {
namespace {

constexpr int maxRows = 50;
constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t normalAttribute = 0x07;

enum class Host { none, stream, terminal };

// Columns of a row that changed since the last drawing (empty when first > last).
struct DirtySpan {
    int first = columns + 1;
    int last = 0;
};

struct ConsoleState {
    // Before start-up (in-process tests of other parts) text goes to the stream.
    Host host = Host::stream;
    int rows = 25;
    std::array<Cell, columns * maxRows> cells{};
    Window area{1, 1, columns, 25};
    int x = 1, y = 1;  // cursor, screen coordinates
    std::uint8_t attribute = normalAttribute;
    CursorShape shape{};
    bool blink = true;
    bool colours = true;  // NO_COLOR drops the attributes from the drawing

    // Terminal side.
    terminal::Size terminalSize{};
    std::array<DirtySpan, maxRows + 1> dirty{};  // by screen row
    bool shownVisible = true;
    std::string pending;  // bytes to go out before the next drawing (clear, bell)
    bool ended = false;
};

ConsoleState& state() {
    static ConsoleState s;
    return s;
}

Cell& cell(int column, int row) {
    return state().cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

void markDirty(int row, int first, int last) {
    DirtySpan& d = state().dirty[static_cast<std::size_t>(row)];
    d.first = std::min(d.first, first);
    d.last = std::max(d.last, last);
}

void markAllDirty() {
    for (int row = 1; row <= state().rows; ++row) markDirty(row, 1, columns);
}

void putCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
    cell(column, row) = Cell{character, attribute};
    markDirty(row, column, column);
}

void fill(const Window& w, std::uint8_t attribute) {
    for (int row = w.top; row <= w.bottom; ++row) {
        for (int column = w.left; column <= w.right; ++column) cell(column, row) = Cell{blank, attribute};
        markDirty(row, w.left, w.right);
    }
}

// Scrolls the text area up one row; the new bottom row is blank in the
// current attribute.
void scrollArea() {
    ConsoleState& s = state();
    const Window& w = s.area;
    for (int row = w.top; row < w.bottom; ++row) {
        for (int column = w.left; column <= w.right; ++column) cell(column, row) = cell(column, row + 1);
        markDirty(row, w.left, w.right);
    }
    fill(Window{w.left, w.bottom, w.right, w.bottom}, s.attribute);
}

void lineFeed() {
    ConsoleState& s = state();
    if (s.y < s.area.bottom) {
        ++s.y;
    } else {
        scrollArea();
    }
}

// Text output on the screen: control characters act as the DOS console
// makes them act, every other byte is a glyph in the current attribute.
void putText(std::string_view cp437) {
    ConsoleState& s = state();
    for (char c : cp437) {
        auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
            case 0x07:
                if (s.host == Host::terminal) s.pending += '\a';
                break;
            case 0x08:
                if (s.x > s.area.left) --s.x;
                break;
            case 0x0A:
                lineFeed();
                break;
            case 0x0D:
                s.x = s.area.left;
                break;
            default:
                putCell(s.x, s.y, byte, s.attribute);
                if (++s.x > s.area.right) {
                    s.x = s.area.left;
                    lineFeed();
                }
                break;
        }
    }
}

void appendPosition(std::string& out, int row, int column) {
    out += "\x1b[";
    out += std::to_string(row);
    out += ';';
    out += std::to_string(column);
    out += 'H';
}

int visibleRows() { return std::min(state().rows, state().terminalSize.rows); }
int visibleColumns() { return std::min(columns, state().terminalSize.columns); }

// Draws the changed cells on the terminal and puts the terminal's cursor where
// the screen's is, visible or not as its shape says.
void present() {
    ConsoleState& s = state();
    if (s.host != Host::terminal || s.ended) return;
    std::string out = std::move(s.pending);
    s.pending.clear();
    int current = -1;
    const int lastColumn = visibleColumns();
    for (int row = 1; row <= s.rows; ++row) {
        DirtySpan& d = s.dirty[static_cast<std::size_t>(row)];
        int last = std::min(d.last, lastColumn);
        if (row <= visibleRows() && d.first <= last) {
            appendPosition(out, row, d.first);
            std::array<ansi::TextCell, columns> run{};
            for (int column = d.first; column <= last; ++column) {
                const Cell& c = cell(column, row);
                run[static_cast<std::size_t>(column - d.first)] = ansi::TextCell{c.character, c.attribute};
            }
            ansi::appendCells(out, std::span(run.data(), static_cast<std::size_t>(last - d.first + 1)), s.blink,
                              current, s.colours);
        }
        d = DirtySpan{};
    }
    if (current != -1) out += ansi::reset;
    if (s.y <= visibleRows() && s.x <= lastColumn) appendPosition(out, s.y, s.x);
    if (s.shape.visible != s.shownVisible) {
        out += s.shape.visible ? "\x1b[?25h" : "\x1b[?25l";
        s.shownVisible = s.shape.visible;
    }
    if (!out.empty()) terminal::writeAll(out);
}

void writeStream(std::string_view utf8) {
    if (state().host == Host::stream) std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void resetScreen(int rows) {
    ConsoleState& s = state();
    s.rows = rows;
    s.cells.fill(Cell{});
    s.area = Window{1, 1, columns, rows};
    s.x = 1;
    s.y = 1;
    s.shape = CursorShape{};
    s.blink = true;
    s.dirty.fill(DirtySpan{});
    markAllDirty();
}

void exitHook() { shutdown(); }

int rowsFromEnvironment(int fallback) {
    std::string rows = environment("TALLYROW_ROWS");
    if (rows == "25") return 25;
    if (rows == "50") return 50;
    return fallback;
}

}  // namespace

void startup() {
    ConsoleState& s = state();
    s = ConsoleState{};
    if (terminal::stdoutIsTerminal()) {
        s.host = Host::terminal;
        s.colours = coloursWanted();
        s.terminalSize = terminal::size();
        if (s.terminalSize.rows <= 0 || s.terminalSize.columns <= 0) s.terminalSize = terminal::Size{25, columns};
        resetScreen(rowsFromEnvironment(s.terminalSize.rows >= 50 ? 50 : 25));
        terminal::beginSession();
        s.pending = std::string(ansi::reset) + "\x1b[H\x1b[2J";
        present();
    } else {
        s.host = Host::stream;
        resetScreen(rowsFromEnvironment(25));
    }
    addExitHook(exitHook);
}

void startupForTest(int rows) {
    state() = ConsoleState{};
    state().host = Host::none;
    resetScreen(rows == 50 ? 50 : 25);
}

void clearScreen() {
    ConsoleState& s = state();
    fill(s.area, s.attribute);
    s.x = s.area.left;
    s.y = s.area.top;
    present();
}

void writeText(std::string_view cp437) {
    putText(cp437);
    writeStream(cp437ToUtf8(cp437, false));
    present();
}

void writeLine(std::string_view cp437) {
    putText(cp437);
    putText("\r\n");
    writeStream(cp437ToUtf8(cp437, false) + "\n");
    present();
}

bool setWindow(int left, int top, int right, int bottom) {
    ConsoleState& s = state();
    if (left < 1 || top < 1 || right > columns || bottom > s.rows || left > right || top > bottom) return false;
    s.area = Window{left, top, right, bottom};
    s.x = left;
    s.y = top;
    present();
    return true;
}

void gotoXY(int column, int row) {
    ConsoleState& s = state();
    const Window& w = s.area;
    if (column < 1 || row < 1 || column > w.right - w.left + 1 || row > w.bottom - w.top + 1) return;
    s.x = w.left + column - 1;
    s.y = w.top + row - 1;
    present();
}

int whereX() { return state().x - state().area.left + 1; }
int whereY() { return state().y - state().area.top + 1; }
int windowBottom() { return state().area.bottom; }
Window window() { return state().area; }
std::uint8_t textAttribute() { return state().attribute; }
void setTextAttribute(std::uint8_t attribute) { state().attribute = attribute; }

void videoMode3() {
    ConsoleState& s = state();
    resetScreen(25);
    s.attribute = normalAttribute;
    if (s.host == Host::terminal) s.pending += std::string(ansi::reset) + "\x1b[2J";
    present();
}

void flush() {
    ConsoleState& s = state();
    if (s.host == Host::stream) std::fflush(stdout);
    present();
}

int screenRows() { return state().rows; }
int screenColumns() { return columns; }

void setCursorType(std::uint8_t ch, std::uint8_t cl) {
    ConsoleState& s = state();
    s.shape = CursorShape{static_cast<std::uint8_t>(ch & 0x1F), static_cast<std::uint8_t>(cl & 0x1F),
                          (ch & 0x20) == 0};
    present();
}

void writeCharAttr(std::uint8_t character, std::uint8_t attribute) {
    ConsoleState& s = state();
    putCell(s.x, s.y, character, attribute);
    present();
}

void setBlinkMode(bool brightBackground) {
    ConsoleState& s = state();
    bool blink = !brightBackground;
    if (blink == s.blink) return;
    s.blink = blink;
    markAllDirty();  // every attribute with bit 7 changes its look
    present();
}

Cell cellAt(int column, int row) {
    if (column < 1 || column > columns || row < 1 || row > state().rows) return Cell{};
    return cell(column, row);
}

std::string rowText(int row) {
    std::string text(columns, ' ');
    for (int column = 1; column <= columns; ++column) {
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(cellAt(column, row).character);
    }
    return text;
}

CursorShape cursorShape() { return state().shape; }
bool blinkEnabled() { return state().blink; }
int cursorScreenColumn() { return state().x; }
int cursorScreenRow() { return state().y; }

// Also runs from the signal handler, so the terminal part allocates nothing:
// every service has drawn its changes already, only the ending is left.
void shutdown() {
    ConsoleState& s = state();
    if (s.ended) return;
    s.ended = true;
    if (s.host == Host::stream) std::fflush(stdout);
    if (s.host != Host::terminal) return;

    // The line below the lowest row that shows any character.
    int lastText = 0;
    for (int row = 1; row <= visibleRows(); ++row) {
        for (int column = 1; column <= visibleColumns(); ++column) {
            std::uint8_t c = cell(column, row).character;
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
    terminal::writeAll(std::string_view(out, n));
    terminal::endSession();
}

}  // namespace platform::console
