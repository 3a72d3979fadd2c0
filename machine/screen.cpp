// Every service acts on the screen memory first, marking the cells it
// touched, and then hands the changes to the console backend.
#include "machine/screen.h"

#include <algorithm>
#include <utility>

namespace machine {
namespace {

constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t normalAttribute = 0x07;

}  // namespace

// Row-major lookup from 1-based coordinates: column 80, row 25 gives index 24 * 80 + 79 = 1999.
// Nothing is range-checked here, so callers must pass coordinates inside the screen.
Cell& Screen::cell(int column, int row) {
    return cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

// Each row keeps one span, widened to cover both the old and the new change: marking column 3 and
// then column 70 leaves 3 to 70, including the untouched cells between. Row numbers index the
// array directly, so element 0 stays unused.
void Screen::markDirty(int row, int first, int last) {
    DirtySpan& d = dirty_[static_cast<std::size_t>(row)];
    d.first = std::min(d.first, first);
    d.last = std::max(d.last, last);
}

void Screen::markAllDirty() {
    for (int row = 1; row <= rows_; ++row) markDirty(row, 1, columns);
}

void Screen::putCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
    cell(column, row) = Cell{character, attribute};
    markDirty(row, column, column);
}

void Screen::fill(const Window& w, std::uint8_t attribute) {
    for (int row = w.top; row <= w.bottom; ++row) {
        for (int column = w.left; column <= w.right; ++column) cell(column, row) = Cell{blank, attribute};
        markDirty(row, w.left, w.right);
    }
}

// Scrolls the text area up one row; the new bottom row is blank in the
// current attribute.
void Screen::scrollArea() {
    const Window w = area_;
    // Rows are copied from the top down, so each source row is read before it is overwritten. In a
    // one-row area the loop does nothing and only the blanking below takes effect.
    for (int row = w.top; row < w.bottom; ++row) {
        for (int column = w.left; column <= w.right; ++column) cell(column, row) = cell(column, row + 1);
        markDirty(row, w.left, w.right);
    }
    fill(Window{w.left, w.bottom, w.right, w.bottom}, attribute_);
}

void Screen::lineFeed() {
    if (y_ < area_.bottom) {
        ++y_;
    } else {
        scrollArea();
    }
}

// Text output on the screen: control characters act as the DOS console
// makes them act, every other byte is a glyph in the current attribute.
void Screen::putText(std::string_view cp437) {
    for (char c : cp437) {
        auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
            case 0x07:
                if (console_) console_->bell();
                break;
            case 0x08:
                // Backspace only moves the cursor: it erases nothing and stops at the area's left
                // edge instead of going back to the previous row.
                if (x_ > area_.left) --x_;
                break;
            case 0x0A:
                lineFeed();
                break;
            case 0x0D:
                x_ = area_.left;
                break;
            default:
                putCell(x_, y_, byte, attribute_);
                // The wrap happens as soon as the last column is filled, not at the next
                // character, so a glyph in the area's bottom right cell scrolls the area at once.
                if (++x_ > area_.right) {
                    x_ = area_.left;
                    lineFeed();
                }
                break;
        }
    }
}

void Screen::present() {
    // The spans must be handed over before the loop below empties them. They are emptied even
    // without a console.
    if (console_) console_->present(Frame{rows_, cells_, dirty_, x_, y_, shape_.visible, blink_});
    for (int row = 1; row <= rows_; ++row) dirty_[static_cast<std::size_t>(row)] = DirtySpan{};
}

// Leaves attribute_ alone, so callers that need the normal attribute set it themselves. Any row
// count other than 50 becomes 25.
void Screen::reset(int rows) {
    rows_ = rows == 50 ? 50 : 25;
    cells_.fill(Cell{});
    area_ = Window{1, 1, columns, rows_};
    x_ = 1;
    y_ = 1;
    shape_ = CursorShape{};
    blink_ = true;
    // Emptying all spans first also drops marks on rows 26 to 50 when the screen shrinks to 25
    // rows, which markAllDirty() would not reach.
    dirty_.fill(DirtySpan{});
    markAllDirty();
}

void Screen::startup(std::unique_ptr<ConsoleBackend> console) {
    console_ = std::move(console);
    // The console has to start before the reset because its answer decides the row count.
    const int rows = console_ ? console_->start() : 25;
    attribute_ = normalAttribute;
    reset(rows);
    present();
}

void Screen::startupForTest(int rows) {
    console_.reset();
    attribute_ = normalAttribute;
    reset(rows);
}

void Screen::clearScreen() {
    fill(area_, attribute_);
    x_ = area_.left;
    y_ = area_.top;
    present();
}

void Screen::writeText(std::string_view cp437) {
    putText(cp437);
    streamText(cp437);
    present();
}

void Screen::writeGlyphs(std::string_view cp437) {
    for (char c : cp437) {
        putCell(x_, y_, static_cast<std::uint8_t>(c), attribute_);
        // Same wrap as in putText(), but without its switch: byte 0Ah fills a cell here instead of
        // moving the cursor down.
        if (++x_ > area_.right) {
            x_ = area_.left;
            lineFeed();
        }
    }
    streamText(cp437, /*controlGlyphs=*/true);
    present();
}

void Screen::writeLine(std::string_view cp437) {
    putText(cp437);
    // The screen needs the CR because a line feed keeps the column, while the stream gets a bare
    // LF. Text that exactly fills a row has already wrapped, so 80 characters from column 1 of row
    // 5 in a full-screen area leave the cursor on row 7.
    putText("\r\n");
    streamText(cp437);
    streamText("\n");
    present();
}

bool Screen::setWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > columns || bottom > rows_ || left > right || top > bottom) return false;
    area_ = Window{left, top, right, bottom};
    x_ = left;
    y_ = top;
    present();
    return true;
}

void Screen::gotoXY(int column, int row) {
    const Window& w = area_;
    // The limits are the area's size, not the screen's: with left 10 and right 20, columns 1 to 11
    // are accepted and 11 becomes screen column 20.
    if (column < 1 || row < 1 || column > w.right - w.left + 1 || row > w.bottom - w.top + 1) return;
    x_ = w.left + column - 1;
    y_ = w.top + row - 1;
    present();
}

int Screen::whereX() const { return x_ - area_.left + 1; }
int Screen::whereY() const { return y_ - area_.top + 1; }

void Screen::videoMode3() {
    reset(25);
    attribute_ = normalAttribute;
    // The clear goes out before present(), which then draws the whole screen because reset()
    // marked every row.
    if (console_) console_->clearTerminal();
    present();
}

void Screen::flush() {
    if (console_) console_->flush();
    present();
}

void Screen::shutdown() {
    if (console_) console_->shutdown();
}

void Screen::streamText(std::string_view cp437, bool controlGlyphs) {
    if (console_) console_->streamText(cp437, controlGlyphs);
}

void Screen::setCursorType(std::uint8_t ch, std::uint8_t cl) {
    shape_ = CursorShape{static_cast<std::uint8_t>(ch & 0x1F), static_cast<std::uint8_t>(cl & 0x1F), (ch & 0x20) == 0};
    present();
}

void Screen::writeCharAttr(std::uint8_t character, std::uint8_t attribute) {
    putCell(x_, y_, character, attribute);
    present();
}

void Screen::setBlinkMode(bool brightBackground) {
    bool blink = !brightBackground;
    if (blink == blink_) return;
    blink_ = blink;
    markAllDirty();  // every attribute with bit 7 changes its look
    present();
}

Cell Screen::cellAt(int column, int row) const {
    // Coordinates off the screen yield a default cell, so rowText() of a row that does not exist
    // is a row of default characters.
    if (column < 1 || column > columns || row < 1 || row > rows_) return Cell{};
    return cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

std::string Screen::rowText(int row) const {
    std::string text(columns, ' ');
    for (int column = 1; column <= columns; ++column) {
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(cellAt(column, row).character);
    }
    return text;
}

}  // namespace machine
