#include "lists/list_art.h"

#include <algorithm>
#include <cstdint>

#include "chart/chart_text.h"
#include "files/read_only_file.h"

namespace lists {
namespace {

constexpr int columns = static_cast<int>(rowColumns);
// Cursor moves go no further down than this: a stray ESC[9999B makes no
// screen of empty rows.
constexpr int lowestRow = 4000;
constexpr std::uint8_t startAttribute = 0x07;
// PC colour order and ANSI's map onto each other by the same table.
constexpr int pcAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "@X" and two hexadecimal digits at `at`: the attribute, else -1.
int colourCodeAt(std::string_view text, std::size_t at) {
    if (text.size() < at + 4 || text[at] != '@' || text[at + 1] != 'X') return -1;
    const int high = hexValue(text[at + 2]);
    const int low = hexValue(text[at + 3]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

struct Cell {
    unsigned char ch = ' ';
    std::uint8_t attribute = startAttribute;
};

// An 80-column screen the art is shown on, with the cursor's deferred wrap
// of a caller's terminal: a character in column 80 leaves the cursor there
// until the next character.
class ArtScreen {
public:
    void put(unsigned char ch) {
        if (pending_) {
            ++row_;
            col_ = 0;
            pending_ = false;
        }
        cellAt(row_, col_) = Cell{ch, static_cast<std::uint8_t>(attribute_)};
        if (col_ + 1 == columns) pending_ = true;
        else ++col_;
    }
    void carriageReturn() { col_ = 0, pending_ = false; }
    void lineFeed() { ++row_, col_ = 0, pending_ = false; }
    void tab() {
        const int to = std::min(columns - 1, (col_ / 8 + 1) * 8);
        while (col_ < to) put(' ');
    }
    void clear() {
        rows_.clear();
        row_ = col_ = 0;
        pending_ = false;
    }
    void moveTo(int row, int col) {
        row_ = std::clamp(row, 0, lowestRow);
        col_ = std::clamp(col, 0, columns - 1);
        pending_ = false;
    }
    void eraseLine() {
        if (static_cast<std::size_t>(row_) < rows_.size() && static_cast<std::size_t>(col_) < rows_[row_].size())
            rows_[row_].resize(col_);
    }
    void sgr(const std::vector<int>& params) {
        for (int p : params) {
            int& a = attribute_;
            if (p == 0) a = startAttribute;
            else if (p == 1) a |= 0x08;
            else if (p == 2 || p == 22) a &= ~0x08;
            else if (p == 5 || p == 6) a |= 0x80;
            else if (p == 25) a &= ~0x80;
            else if (p == 7) a = (a & 0x88) | ((a & 0x07) << 4) | ((a >> 4) & 0x07);
            else if (p >= 30 && p <= 37) a = (a & ~0x07) | pcAnsi[p - 30];
            else if (p == 39) a = (a & ~0x07) | 0x07;
            else if (p >= 40 && p <= 47) a = (a & ~0x70) | (pcAnsi[p - 40] << 4);
            else if (p == 49) a &= ~0x70;
            else if (p >= 90 && p <= 97) a = (a & ~0x0F) | pcAnsi[p - 90] | 0x08;
            else if (p >= 100 && p <= 107) a = (a & ~0xF0) | (pcAnsi[p - 100] << 4) | 0x80;
        }
    }
    void setAttribute(int a) { attribute_ = a; }
    void save() { savedRow_ = row_, savedCol_ = col_; }
    void restore() { moveTo(savedRow_, savedCol_); }
    int row() const { return row_; }
    int col() const { return col_; }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::vector<Cell>& cells : rows_) {
            std::size_t end = cells.size();
            while (end > 0 && cells[end - 1].ch == ' ' && (cells[end - 1].attribute & 0x70) == 0) --end;
            std::string line;
            int current = -1;
            static constexpr char hex[] = "0123456789ABCDEF";
            for (std::size_t i = 0; i < end; ++i) {
                if (cells[i].attribute != current) {
                    current = cells[i].attribute;
                    line.append("@X").append(1, hex[current >> 4]).append(1, hex[current & 15]);
                }
                line += static_cast<char>(cells[i].ch);
            }
            out.push_back(std::move(line));
        }
        return out;
    }

private:
    Cell& cellAt(int row, int col) {
        if (rows_.size() <= static_cast<std::size_t>(row)) rows_.resize(static_cast<std::size_t>(row) + 1);
        std::vector<Cell>& cells = rows_[row];
        if (cells.size() <= static_cast<std::size_t>(col)) cells.resize(static_cast<std::size_t>(col) + 1);
        return cells[col];
    }

    std::vector<std::vector<Cell>> rows_;
    int row_ = 0, col_ = 0;
    int savedRow_ = 0, savedCol_ = 0;
    bool pending_ = false;
    int attribute_ = startAttribute;
};

// The control sequence after ESC [ at `at`: its parameters and final byte;
// `at` ends past it.
void escapeSequence(std::string_view b, std::size_t& at, ArtScreen& s) {
    std::vector<int> params;
    int n = -1;
    bool privateMode = false;
    for (; at < b.size(); ++at) {
        const char c = b[at];
        if (c >= '0' && c <= '9') {
            n = std::min(9999, (n < 0 ? 0 : n * 10) + (c - '0'));
        } else if (c == ';') {
            params.push_back(n < 0 ? 0 : n);
            n = -1;
        } else if (c == '?' || c == '=' || c == '>') {
            privateMode = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            params.push_back(n < 0 ? 0 : n);
            ++at;
            if (privateMode) return;
            const int first = params[0];
            const int count = first == 0 ? 1 : first;
            switch (c) {
                case 'm': s.sgr(params); break;
                case 'A': s.moveTo(s.row() - count, s.col()); break;
                case 'B': s.moveTo(s.row() + count, s.col()); break;
                case 'C': s.moveTo(s.row(), s.col() + count); break;
                case 'D': s.moveTo(s.row(), s.col() - count); break;
                case 'H':
                case 'f': s.moveTo((first == 0 ? 1 : first) - 1, (params.size() > 1 && params[1] > 0 ? params[1] : 1) - 1); break;
                case 'J': if (first == 2) s.clear(); break;
                case 'K': if (first == 0) s.eraseLine(); break;
                case 's': s.save(); break;
                case 'u': s.restore(); break;
                default: break;
            }
            return;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return;  // a broken sequence: what follows is text again
        }
    }
}

}  // namespace

int attributeAfter(std::string_view line, int attribute) {
    for (std::size_t i = 0; i + 3 < line.size(); ++i) {
        if (const int a = colourCodeAt(line, i); a >= 0) {
            attribute = a;
            i += 3;
        }
    }
    return attribute;
}

ArtFile artFromBytes(std::string_view bytes) {
    ArtFile art;
    art.sauce = records::findSauceRecord(bytes);
    const std::string_view b = bytes.substr(0, bytes.find('\x1A'));
    ArtScreen screen;
    for (std::size_t at = 0; at < b.size();) {
        const auto c = static_cast<unsigned char>(b[at]);
        if (c == '@') {
            if (const int a = colourCodeAt(b, at); a >= 0) {
                screen.setAttribute(a);
                at += 4;
                continue;
            }
            if (b.substr(at, 5) == "@CLS@") {
                screen.clear();
                at += 5;
                continue;
            }
        }
        ++at;
        if (c == 0x1B) {
            if (at < b.size() && b[at] == '[') escapeSequence(b, ++at, screen);
            else if (at < b.size()) ++at;
        } else if (c == '\r') {
            screen.carriageReturn();
        } else if (c == '\n') {
            screen.lineFeed();
        } else if (c == '\t') {
            screen.tab();
        } else {
            screen.put(c < 0x20 || c == 0x7F ? ' ' : c);
        }
    }
    art.lines = screen.lines();
    return art;
}

namespace {

host::FileError readWhole(host::Host& host, const std::string& name, std::string& bytes, bool& tooLarge) {
    tooLarge = false;
    files::ReadOnlyFile file;
    if (host::FileError error = file.open(host, name)) return error;
    if (file.size() > ArtFile::largestFile) {
        tooLarge = true;
        return {};
    }
    bytes.assign(static_cast<std::size_t>(file.size()), '\0');
    std::size_t got = 0;
    auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
    return file.readFull(std::span<std::uint8_t>(data, bytes.size()), got);
}

}  // namespace

host::FileError readArtFile(host::Host& host, const std::string& name, ArtFile& art, bool& tooLarge) {
    std::string bytes;
    if (host::FileError error = readWhole(host, name, bytes, tooLarge)) return error;
    if (!tooLarge) art = artFromBytes(bytes);
    return {};
}

host::FileError readDisplayLines(host::Host& host, const std::string& name, std::vector<std::string>& lines,
                                 bool& tooLarge) {
    std::string bytes;
    lines.clear();
    if (host::FileError error = readWhole(host, name, bytes, tooLarge)) return error;
    if (tooLarge) return {};
    const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1A'));
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return {};
}

std::vector<std::string> framedLines(std::vector<std::string> list, const ListArt& art) {
    if (art.header.empty() && art.footer.empty()) return list;
    std::vector<std::string> out;
    std::size_t from = 0;
    if (!list.empty() && list[0] == "@CLS@") {
        out.push_back(list[0]);
        from = 1;
    }
    out.insert(out.end(), art.header.lines.begin(), art.header.lines.end());
    out.insert(out.end(), list.begin() + static_cast<std::ptrdiff_t>(from), list.end());
    out.insert(out.end(), art.footer.lines.begin(), art.footer.lines.end());
    return out;
}

std::vector<std::string> displayLines(const TopView& view, const chart::ColourCodes& codes, const ListArt& art) {
    std::vector<std::string> lines = displayLines(view, codes);
    if (art.row) {
        // The chart's lines: clear, title, empty, column header, rule, then
        // a line per row.
        constexpr std::size_t headerLine = 3;
        constexpr std::size_t firstRow = 5;
        lines[headerLine] = templateHeading(*art.row, view) + std::string(codes(3));
        for (std::size_t i = 0; i < view.rows.size(); ++i) lines[firstRow + i] = templateRow(*art.row, view, i, codes);
    }
    return framedLines(std::move(lines), art);
}

std::string displayText(const std::vector<std::string>& lines, const ListArt& art) {
    std::string text;
    for (const std::string& line : lines) text.append(line).append("\r\n");
    if (!art.header.sauce) return text;
    records::SauceRecord sauce = *art.header.sauce;
    sauce.fileSize = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 0xFFFFFFFFu));
    sauce.width = static_cast<std::uint16_t>(rowColumns);
    sauce.lines = static_cast<std::uint16_t>(std::min<std::size_t>(lines.size(), 0xFFFF));
    const auto record = records::encodeSauceRecord(sauce);
    text += '\x1A';
    text.append(reinterpret_cast<const char*>(record.data()), record.size());
    return text;
}

}  // namespace lists
