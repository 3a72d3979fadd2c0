#include "lists/row_template.h"

#include <array>

#include "chart/chart_text.h"
#include "chart/rank_rows.h"
#include "codec/cp437.h"

namespace lists {
namespace {

using Field = RowTemplate::Field;

struct FieldInfo {
    std::string_view name;
    Field field;
    bool number;                // right-aligned by default, fitted as the number columns are
    std::size_t defaultWidth;
    std::size_t least;          // the narrowest width that shows every value
    std::string_view heading;   // "" for the value's own, chosen by key
};

constexpr std::array<FieldInfo, 11> fieldTable = {{
    {"rank", Field::rank, true, 2, 2, "No"},
    {"move", Field::move, false, 2, 2, ""},
    {"name", Field::name, false, 21, 1, "Name/Handle"},
    {"location", Field::location, false, 22, 1, "Home/Group"},
    {"value", Field::value, true, 13, 3, ""},
    {"numbers", Field::numbers, false, 26, 1, ""},
    {"up-bytes", Field::upBytes, true, 12, 3, "Up!Bytes"},
    {"up-files", Field::upFiles, true, 7, 3, "Files"},
    {"calls", Field::calls, true, 5, 3, "Calls"},
    {"down-files", Field::downFiles, true, 7, 3, "Dn!Files"},
    {"down-bytes", Field::downBytes, true, 12, 3, "Dn!Bytes"},
}};

const FieldInfo& infoOf(Field f) {
    for (const FieldInfo& info : fieldTable)
        if (info.field == f) return info;
    return fieldTable[0];
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Columns the sysop's text takes on the screen: its "@X" codes take none.
std::size_t shownWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@' && i + 3 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x') && isHex(text[i + 2]) &&
            isHex(text[i + 3])) {
            i += 3;
            continue;
        }
        ++width;
    }
    return width;
}

std::string aligned(std::string text, bool right, std::size_t width) {
    if (!right) {
        const auto first = text.find_first_not_of(' ');
        text = first == std::string::npos ? std::string() : text.substr(first);
        return chart::padRight(text, width);
    }
    if (text.size() >= width) return text;
    return std::string(width - text.size(), ' ') + text;
}

std::string fieldText(const RowTemplate::Piece& p, const TopView& view, std::size_t index) {
    const TopRow& row = view.rows[index];
    const Counters& f = row.figures;
    switch (p.field) {
        case Field::rank: return aligned(chart::numToText(static_cast<std::int64_t>(index + 1)), p.right, p.width);
        case Field::move: {
            const Movement m = index < view.movement.size() ? view.movement[index] : Movement{};
            return aligned(movementMark(m), p.right, p.width);
        }
        case Field::name: return chart::padRight(chart::shownText(row.entry.userName.view()), p.width);
        case Field::location: return chart::padRight(chart::shownText(row.entry.userLocation.view()), p.width);
        case Field::value: return aligned(valueText(view, row, p.width), p.right, p.width);
        case Field::numbers: return chart::padRight(numberColumns(view, row), p.width);
        case Field::upBytes: return aligned(fittedFigure(f.upBytes, p.width), p.right, p.width);
        case Field::upFiles: return aligned(fittedFigure(f.upFiles, p.width), p.right, p.width);
        case Field::calls: return aligned(fittedFigure(f.calls, p.width), p.right, p.width);
        case Field::downFiles: return aligned(fittedFigure(f.downFiles, p.width), p.right, p.width);
        case Field::downBytes: return aligned(fittedFigure(f.downBytes, p.width), p.right, p.width);
    }
    return std::string(p.width, ' ');
}

// The template's text as CP437: UTF-8 (as a command line or door.conf gives
// it) when well-formed, else its bytes as CP437 already.
bool asCp437(std::string_view text, std::string& cp437) {
    cp437.clear();
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        if (!codec::decodeUtf8(text, at, code)) {
            cp437.assign(text);
            return true;
        }
        std::uint8_t byte = 0;
        if (code < 0x80) byte = static_cast<std::uint8_t>(code);
        else if (!codec::unicodeToCp437(code, byte)) return false;
        cp437 += static_cast<char>(byte);
    }
    return true;
}

}  // namespace

std::string rowFieldList() {
    std::string list;
    for (std::size_t i = 0; i < fieldTable.size(); ++i) {
        if (i > 0) list += i + 1 == fieldTable.size() ? " or " : ", ";
        list += fieldTable[i].name;
    }
    return list;
}

std::optional<RowTemplate> parseRowTemplate(std::string_view given, std::string& error) {
    RowTemplate t;
    t.source = given;
    std::string text;
    if (!asCp437(given, text)) {
        error = "--row: the template has a character code page 437 lacks";
        return std::nullopt;
    }
    std::string literal;
    auto endLiteral = [&]() {
        if (literal.empty()) return;
        RowTemplate::Piece piece;
        piece.text = literal;
        t.width += shownWidth(literal);
        t.pieces.push_back(std::move(piece));
        literal.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            error = "--row: the template has a control character (code " + std::to_string(byte) + ")";
            return std::nullopt;
        }
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                literal += '}';
                ++i;
                continue;
            }
            error = "--row: a } without its {; write }} for the brace itself";
            return std::nullopt;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            literal += '{';
            ++i;
            continue;
        }
        const auto close = text.find('}', i);
        if (close == std::string::npos) {
            error = "--row: a { without its }; write {{ for the brace itself";
            return std::nullopt;
        }
        const std::string field = text.substr(i + 1, close - i - 1);
        const std::string name = field.substr(0, field.find(':'));
        const FieldInfo* info = nullptr;
        for (const FieldInfo& f : fieldTable)
            if (f.name == name) info = &f;
        if (info == nullptr) {
            error = "--row: unknown field {" + name + "}; the fields are " + rowFieldList();
            return std::nullopt;
        }
        RowTemplate::Piece piece;
        piece.isField = true;
        piece.field = info->field;
        piece.right = info->number;
        piece.width = info->defaultWidth;
        if (const auto colon = field.find(':'); colon != std::string::npos) {
            std::string width = field.substr(colon + 1);
            if (!width.empty() && (width[0] == '<' || width[0] == '>')) {
                piece.right = width[0] == '>';
                width.erase(0, 1);
            }
            std::size_t n = 0;
            bool digits = !width.empty() && width.size() <= 2;
            for (char d : width) {
                if (d < '0' || d > '9') digits = false;
                else n = n * 10 + static_cast<std::size_t>(d - '0');
            }
            // Any 64-bit figure fits in three columns with its unit ("-9E"),
            // a rank in two, a movement mark is two.
            const std::size_t least = info->least;
            if (!digits || n < least || n > rowColumns) {
                error = "--row: {" + field + "}: a field's width is < or > and a number from " + std::to_string(least) +
                        " to 80, as in {" + name + ":>" + std::to_string(info->defaultWidth) + "}";
                return std::nullopt;
            }
            piece.width = n;
        }
        endLiteral();
        t.width += piece.width;
        t.pieces.push_back(std::move(piece));
        i = close;
    }
    endLiteral();
    if (t.width > rowColumns) {
        error = "--row: the row \"" + std::string(given) + "\" is " + std::to_string(t.width) +
                " columns wide, more than the 80 of a caller's screen";
        return std::nullopt;
    }
    return t;
}

std::string templateRow(const RowTemplate& t, const TopView& view, std::size_t index, const chart::ColourCodes& c) {
    std::string line(c(5));
    for (const RowTemplate::Piece& p : t.pieces) line += p.isField ? fieldText(p, view, index) : p.text;
    return line;
}

std::string templateHeading(const RowTemplate& t, const TopView& view) {
    std::string line;
    for (const RowTemplate::Piece& p : t.pieces) {
        if (!p.isField) {
            line += std::string(shownWidth(p.text), ' ');
            continue;
        }
        const FieldInfo& info = infoOf(p.field);
        std::string heading(info.heading);
        if (p.field == Field::value) heading = valueHeading(view);
        // The number columns' heading keeps its own layout.
        if (p.field == Field::numbers) line += chart::padRight(numberHeading(view), p.width);
        else line += aligned(chart::cutTo(heading, p.width), p.right, p.width);
    }
    return line;
}

}  // namespace lists
