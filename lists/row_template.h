// The sysop's shape of a list's row: a template such as
// "{rank:>2}. {name:21} {value:>12} {move}", its fields filled from each row
// and its own text (colour codes too) kept as written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/top_output.h"

namespace lists {

// A caller's screen is this wide: no row may be wider.
constexpr std::size_t rowColumns = 80;

struct RowTemplate {
    enum class Field : unsigned char {
        rank, move, name, location, value, numbers, upBytes, upFiles, calls, downFiles, downBytes
    };
    struct Piece {
        bool isField = false;
        std::string text;  // a piece of the sysop's text, CP437 (colour codes included)
        Field field = Field::rank;
        bool right = false;      // aligned to the right of its width
        std::size_t width = 0;   // columns the field takes
    };
    std::string source;  // the template as given (UTF-8)
    std::vector<Piece> pieces;
    std::size_t width = 0;  // columns of a row: the text less its colour codes, and every field's width
};

// The template, or the reason it is wrong in `error` ("--row: ..."): a field
// unknown or with a width out of range, a brace left open or a "}" alone
// ("{{" and "}}" are the braces themselves), a control character, a
// character code page 437 lacks, or a row wider than 80 columns.
std::optional<RowTemplate> parseRowTemplate(std::string_view text, std::string& error);

// The names of the fields, in the order the docs list them.
std::string rowFieldList();

// Row `index` of the view (0 for the first) in the template's shape: the row
// text's colour code, then the template with each field in its width. A
// caller's name and location are shown as the display file shows them.
std::string templateRow(const RowTemplate& row, const TopView& view, std::size_t index,
                        const chart::ColourCodes& codes);
// The column header the template gives: each field's heading in its width,
// blanks where the template has its own text.
std::string templateHeading(const RowTemplate& row, const TopView& view);

}  // namespace lists
