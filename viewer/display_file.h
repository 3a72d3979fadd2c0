// A display file as a caller's 80-column PC screen shows it. The file is code
// page 437 text with PCBoard colour codes: "@X" and two hexadecimal digits
// (background, then foreground) set the attribute, "@CLS@" clears the
// screen, CR LF or LF ends a line. Every other byte is a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "process/ansi.h"

namespace viewer {

using process::ansi::TextCell;
using ScreenRow = std::vector<TextCell>;

constexpr std::size_t screenColumns = 80;
constexpr std::uint8_t startAttribute = 0x07;
// DOS end-of-file mark: a display file ends there (whatever follows, such as
// a description record, is not part of the picture).
constexpr char endOfFileMark = 0x1A;

// What the screen holds after the whole file has been shown: the rows from
// the last clear on, each with the cells written into it (at most 80, no
// padding), and the attribute in force at the end.
struct DisplayScreen {
    std::vector<ScreenRow> rows;
    std::uint8_t attribute = startAttribute;
    bool cleared = false;  // the file cleared the screen at least once
};

// Shows the file on an empty screen starting with attribute 07h. A line
// reaching column 80 wraps at once, as the PC's cursor does, so an 80-column
// line followed by a line end leaves an empty row. An "@" that does not open
// a complete code is shown as it stands.
DisplayScreen parseDisplayFile(std::string_view bytes);

// The same walk without holding the screen: `row` is called with each row as
// it is completed (a wrap or a line end) and at the end for the last one,
// `clear` at every "@CLS@", after which the rows given so far are gone from
// the screen. Gives the attribute in force at the end.
struct DisplaySink {
    virtual void row(const ScreenRow& cells) = 0;
    virtual void clear() = 0;
    virtual ~DisplaySink() = default;
};
std::uint8_t walkDisplayFile(std::string_view bytes, DisplaySink& sink);

// What a walk of the file meets, without keeping any row: the rows the
// screen holds at the end (from the last clear on), the rows written in all
// as the picture's renderer draws them (it does not clear, and advances a TAB
// eight columns where the screen shows it as one cell; never fewer than the
// renderer draws), and the bytes from the last clear on, which give the
// screen's rows on their own, starting with `lastClearAttribute`.
struct DisplayExtent {
    std::size_t screenRows = 0;
    std::size_t allRows = 0;
    std::size_t lastClearEnd = 0;
    std::uint8_t lastClearAttribute = startAttribute;
};
DisplayExtent measureDisplayFile(std::string_view bytes);

// Calls `row` for each row the screen holds at the end, in order, holding
// one row at a time.
void forEachScreenRow(std::string_view bytes, const std::function<void(const ScreenRow&)>& row);

}  // namespace viewer
