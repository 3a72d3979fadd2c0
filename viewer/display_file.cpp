#include "viewer/display_file.h"

namespace viewer {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The cursor walk over the screen. A row is handed to the sink when the
// cursor leaves it; rows come into being when something is written into them
// or a line ends on them, so a wrap at column 80 at the very end of the file
// adds no empty row.
struct Walker {
    DisplaySink& sink;
    std::uint8_t attribute = startAttribute;
    ScreenRow current;
    bool rowExists = false;

    void put(std::uint8_t character) {
        current.push_back(TextCell{character, attribute});
        rowExists = true;
        if (current.size() == screenColumns) endLine();
    }
    void endLine() {
        sink.row(current);
        current.clear();
        rowExists = false;
    }
    void clear() {
        current.clear();
        rowExists = false;
        sink.clear();
    }
    void finish() {
        if (rowExists) endLine();
    }
};

// The rows of the picture the renderer draws, at most: as Walker, but a TAB
// advances eight columns, as the renderer draws it. A column that passes the
// last one wraps with what went past it carried into the next row, and a
// clear keeps the row under way (the renderer does not clear), so the count
// never falls below the renderer's rows; without TABs it is Walker's count.
struct PictureRowCounter {
    static constexpr std::size_t tabColumns = 8;
    std::uint8_t attribute = startAttribute;
    std::size_t rows = 0;
    std::size_t column = 0;
    bool rowExists = false;

    void put(std::uint8_t character) {
        column += character == '\t' ? tabColumns : 1;
        rowExists = true;
        if (column >= screenColumns) {
            ++rows;
            column -= screenColumns;
            rowExists = column > 0;
        }
    }
    void endLine() {
        ++rows;
        column = 0;
        rowExists = false;
    }
    void clear() {}
    void finish() {
        if (rowExists) ++rows;
    }
};

// Walks `bytes` with the walker `w` (Walker's members put, endLine, clear,
// finish and attribute); `clearAt` gets the offset after each "@CLS@" and
// the attribute then in force.
template <typename W, typename ClearAt>
std::uint8_t walkWith(std::string_view bytes, W& w, ClearAt clearAt) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        char c = bytes[i];
        std::string_view rest = bytes.substr(i);
        if (c == endOfFileMark) break;
        if (c == '@') {
            if (rest.size() >= 4 && rest[1] == 'X' && hexValue(rest[2]) >= 0 && hexValue(rest[3]) >= 0) {
                w.attribute = static_cast<std::uint8_t>(hexValue(rest[2]) << 4 | hexValue(rest[3]));
                i += 4;
                continue;
            }
            if (rest.starts_with("@CLS@")) {
                w.clear();
                i += 5;
                clearAt(i, w.attribute);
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
    w.finish();
    return w.attribute;
}

template <typename ClearAt>
std::uint8_t walk(std::string_view bytes, DisplaySink& sink, std::uint8_t attribute, ClearAt clearAt) {
    Walker w{sink, attribute, {}, false};
    w.current.reserve(screenColumns);
    return walkWith(bytes, w, clearAt);
}

struct ScreenSink : DisplaySink {
    DisplayScreen screen;
    void row(const ScreenRow& cells) override { screen.rows.push_back(cells); }
    void clear() override {
        screen.rows.clear();
        screen.cleared = true;
    }
};

struct CountingSink : DisplaySink {
    DisplayExtent extent;
    void row(const ScreenRow&) override { ++extent.screenRows; }
    void clear() override { extent.screenRows = 0; }
};

struct RowSink : DisplaySink {
    const std::function<void(const ScreenRow&)>& each;
    explicit RowSink(const std::function<void(const ScreenRow&)>& f) : each(f) {}
    void row(const ScreenRow& cells) override { each(cells); }
    void clear() override {}
};

}  // namespace

std::uint8_t walkDisplayFile(std::string_view bytes, DisplaySink& sink) {
    return walk(bytes, sink, startAttribute, [](std::size_t, std::uint8_t) {});
}

DisplayScreen parseDisplayFile(std::string_view bytes) {
    ScreenSink sink;
    sink.screen.attribute = walkDisplayFile(bytes, sink);
    return std::move(sink.screen);
}

DisplayExtent measureDisplayFile(std::string_view bytes) {
    CountingSink sink;
    walk(bytes, sink, startAttribute, [&sink](std::size_t at, std::uint8_t attribute) {
        sink.extent.lastClearEnd = at;
        sink.extent.lastClearAttribute = attribute;
    });
    PictureRowCounter picture;
    walkWith(bytes, picture, [](std::size_t, std::uint8_t) {});
    sink.extent.allRows = picture.rows;
    return sink.extent;
}

void forEachScreenRow(std::string_view bytes, const std::function<void(const ScreenRow&)>& row) {
    const DisplayExtent extent = measureDisplayFile(bytes);
    RowSink sink(row);
    // What follows the last clear is read as it would be in the whole file:
    // each step looks only at the bytes from its position on.
    walk(bytes.substr(extent.lastClearEnd), sink, extent.lastClearAttribute, [](std::size_t, std::uint8_t) {});
}

}  // namespace viewer
