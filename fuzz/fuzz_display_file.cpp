// The display file parser of tallyrow-view against the documented rules of
// the format: "@X" and two hexadecimal digits set the attribute, "@CLS@"
// clears, CR LF or LF ends a line, 1Ah ends the file, every other byte is a
// character, and a line reaching column 80 wraps at once. Also: no row holds
// more than 80 cells, anything after an end-of-file mark changes nothing,
// and what stands before a clear leaves no character behind. The row-by-row
// walk of the terminal view gives the same rows. The exports of
// the screen: the ANSI art file holds no control byte but its own line ends,
// SGR sequences and screen clear, one 1Ah right before a SAUCE record that
// counts the rows; the web page has no markup in its text but the spans.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/check.h"
#include "viewer/ansi_export.h"
#include "viewer/display_file.h"
#include "viewer/html_export.h"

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

// Every control byte of the ANSI data is one the export writes itself.
void checkAnsiArt(const viewer::DisplayScreen& screen) {
    std::string art = viewer::ansiArt(screen, viewer::AnsiArtInfo{});
    check(art.size() >= 129 && art[art.size() - 129] == '\x1A', "the ANSI file does not end in 1Ah and a record");
    std::string_view data = std::string_view(art).substr(0, art.size() - 129);
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto c = static_cast<std::uint8_t>(data[i]);
        if (c == '\r') {
            check(i + 1 < data.size() && data[i + 1] == '\n', "a CR in the ANSI file is not a line end");
            ++i;
        } else if (c == 0x1B) {
            std::size_t end = data.find_first_of("JHm", i);
            check(end != std::string_view::npos, "an escape in the ANSI file starts no sequence");
            std::string_view sequence = data.substr(i, end - i + 1);
            check(sequence == "\x1b[2J" || sequence == "\x1b[H" ||
                      (sequence.starts_with("\x1b[0") &&
                       sequence.find_first_not_of("0123456789;", 2) == sequence.size() - 1),
                  "the ANSI file holds a sequence other than SGR and the clear");
            i = end;
        } else {
            check(c >= 0x20 || (c >= 0x01 && c <= 0x06) || (c >= 0x10 && c <= 0x17) || c == 0x19 || c >= 0x1C,
                  "the ANSI file holds a control byte from the display file");
            check(c != 0x7F, "the ANSI file holds DEL");
        }
    }
    std::size_t lines = static_cast<std::uint8_t>(art[art.size() - 128 + 98]) |
                        static_cast<std::size_t>(static_cast<std::uint8_t>(art[art.size() - 128 + 99])) << 8;
    check(lines == std::min<std::size_t>(screen.rows.size(), 0xFFFF), "the SAUCE record miscounts the rows");
}

// In the page's text, "<" only opens or closes a run's span.
void checkHtmlPage(const viewer::DisplayScreen& screen) {
    std::string page = viewer::htmlPage(screen, false, "t");
    std::size_t begin = page.find("<pre>\n"), end = page.rfind("</pre>");
    check(begin != std::string::npos && end != std::string::npos, "the page has no <pre>");
    std::string_view text = std::string_view(page).substr(begin + 6, end - begin - 6);
    for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        std::string_view tag = text.substr(i);
        check(tag.starts_with("<span class=\"f") || tag.starts_with("</span>"), "the page's text holds markup");
    }
    check(page.find("<script") == std::string::npos, "the page holds a script");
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

    // The terminal view's row-by-row walk gives the same rows, and the
    // measure counts them; a renderer that does not clear draws no fewer.
    std::vector<std::string> streamed;
    viewer::forEachScreenRow(bytes, [&](const viewer::ScreenRow& row) {
        std::string text;
        for (const auto& c : row) text += static_cast<char>(c.character);
        streamed.push_back(text);
    });
    check(streamed == characters(screen), "the row-by-row walk differs from the whole screen");
    const viewer::DisplayExtent extent = viewer::measureDisplayFile(bytes);
    check(extent.screenRows == screen.rows.size() && extent.allRows >= extent.screenRows,
          "the measured rows differ from the screen");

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

    checkAnsiArt(screen);
    checkHtmlPage(screen);
    return 0;
}
