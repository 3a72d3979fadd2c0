#include "viewer/display_file.h"

namespace viewer {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The cursor walk over the screen. Rows come into being when something is
// written into them or a line ends on them, so a wrap at column 80 at the very
// end of the file adds no empty row.
struct Writer {
    DisplayScreen screen;
    std::size_t row = 0;
    std::size_t column = 0;

    ScreenRow& currentRow() {
        if (screen.rows.size() <= row) screen.rows.resize(row + 1);
        return screen.rows[row];
    }
    void put(std::uint8_t character) {
        currentRow().push_back(TextCell{character, screen.attribute});
        if (++column == screenColumns) {
            ++row;
            column = 0;
        }
    }
    void endLine() {
        currentRow();
        ++row;
        column = 0;
    }
    void clear() {
        screen.rows.clear();
        screen.cleared = true;
        row = 0;
        column = 0;
    }
};

}  // namespace

DisplayScreen parseDisplayFile(std::string_view bytes) {
    Writer w;
    std::size_t i = 0;
    while (i < bytes.size()) {
        char c = bytes[i];
        std::string_view rest = bytes.substr(i);
        if (c == endOfFileMark) break;
        if (c == '@') {
            if (rest.size() >= 4 && rest[1] == 'X' && hexValue(rest[2]) >= 0 && hexValue(rest[3]) >= 0) {
                w.screen.attribute = static_cast<std::uint8_t>(hexValue(rest[2]) << 4 | hexValue(rest[3]));
                i += 4;
                continue;
            }
            if (rest.starts_with("@CLS@")) {
                w.clear();
                i += 5;
                continue;
            }
        } else if (c == '\n') {
            w.endLine();
            i += 1;
            continue;
        } else if (rest.starts_with("\r\n")) {
            w.endLine();
            i += 2;
            continue;
        }
        w.put(static_cast<std::uint8_t>(c));
        i += 1;
    }
    return w.screen;
}

}  // namespace viewer
