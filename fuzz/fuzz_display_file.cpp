// The display file parser of tallyrow-view against the documented rules of
// the format: "@X" and two hexadecimal digits set the attribute, "@CLS@"
// clears, CR LF or LF ends a line, 1Ah ends the file, every other byte is a
// character, and a line reaching column 80 wraps at once. Also: no row holds
// more than 80 cells, anything after an end-of-file mark changes nothing,
// and what stands before a clear leaves no character behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/check.h"
#include "viewer/display_file.h"

namespace {

using fuzz::check;

int hexDigit(char c) {
    if ('0' <= c && c <= '9') return c - '0';
    if ('A' <= c && c <= 'F') return c - 'A' + 10;
    if ('a' <= c && c <= 'f') return c - 'a' + 10;
    return -1;
}

struct Model {
    std::vector<std::vector<viewer::TextCell>> rows;
    std::uint8_t attribute = 0x07;
};

Model model(std::string_view b) {
    Model m;
    std::size_t row = 0, column = 0;
    auto touch = [&] {
        while (m.rows.size() <= row) m.rows.emplace_back();
    };
    for (std::size_t i = 0; i < b.size();) {
        if (b[i] == '\x1A') break;
        if (b.compare(i, 2, "@X") == 0 && i + 3 < b.size() && hexDigit(b[i + 2]) >= 0 && hexDigit(b[i + 3]) >= 0) {
            m.attribute = static_cast<std::uint8_t>(hexDigit(b[i + 2]) * 16 + hexDigit(b[i + 3]));
            i += 4;
        } else if (b.compare(i, 5, "@CLS@") == 0) {
            m.rows.clear();
            row = column = 0;
            i += 5;
        } else if (b[i] == '\n' || b.compare(i, 2, "\r\n") == 0) {
            touch();
            ++row;
            column = 0;
            i += b[i] == '\n' ? 1 : 2;
        } else {
            touch();
            m.rows[row].push_back({static_cast<std::uint8_t>(b[i]), m.attribute});
            if (++column == 80) {
                ++row;
                column = 0;
            }
            ++i;
        }
    }
    return m;
}

std::vector<std::string> characters(const viewer::DisplayScreen& s) {
    std::vector<std::string> rows;
    for (const auto& r : s.rows) {
        std::string text;
        for (const auto& c : r) text += static_cast<char>(c.character);
        rows.push_back(text);
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    viewer::DisplayScreen screen = viewer::parseDisplayFile(bytes);
    Model expected = model(bytes);

    check(screen.attribute == expected.attribute, "the attribute at the end differs from the rules");
    check(screen.rows.size() == expected.rows.size(), "the number of rows differs from the rules");
    for (std::size_t r = 0; r < screen.rows.size(); ++r) {
        check(screen.rows[r].size() <= viewer::screenColumns, "a row holds more than 80 cells");
        check(screen.rows[r].size() == expected.rows[r].size(), "a row's length differs from the rules");
        for (std::size_t c = 0; c < screen.rows[r].size(); ++c)
            check(screen.rows[r][c].character == expected.rows[r][c].character &&
                      screen.rows[r][c].attribute == expected.rows[r][c].attribute,
                  "a cell differs from the rules");
    }

    // Whatever follows an end-of-file mark is not part of the picture.
    std::string withTail = std::string(bytes.substr(0, bytes.find('\x1A'))) + "\x1A@CLS@ tail\r\n";
    check(characters(viewer::parseDisplayFile(withTail)) == characters(screen), "bytes after 1Ah changed the screen");

    // A clear forgets everything before it. A line end ahead of it keeps the
    // code from being read as part of a code cut short just before.
    std::size_t half = size / 2;
    std::string_view before = bytes.substr(0, half), after = bytes.substr(half);
    if (before.find('\x1A') == std::string_view::npos) {
        std::string cleared = std::string(before) + "\n@CLS@" + std::string(after);
        check(characters(viewer::parseDisplayFile(cleared)) == characters(viewer::parseDisplayFile(after)),
              "characters from before a clear are still on the screen");
    }
    return 0;
}
