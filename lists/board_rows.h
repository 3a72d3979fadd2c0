// The rows of another board's users: a board's name and location as the
// display file shows them (CP437) and as JSON keeps them (UTF-8), by the
// rules of the chart's own rows.
#pragma once

#include <string>
#include <string_view>

#include "boards/board_users.h"
#include "lists/top_list.h"

namespace lists {

// What a character CP437 lacks is written as in the display file.
constexpr char missingGlyph = '?';

// The text in CP437: UTF-8 decoded (every character CP437 lacks as
// missingGlyph), CP437 as it stands; text that is not well-formed UTF-8 is
// taken as CP437, as a line of the exclusion file is.
std::string cp437Of(std::string_view text, boards::Charset charset);
// The text as JSON shows it, UTF-8: control characters (C0, DEL, C1) as
// blanks and "@" as U+00AA, as the display file shows them.
std::string shownUtf8(std::string_view text, boards::Charset charset);

// A user's lifetime counters (each 0 or more).
Counters countersOf(const boards::User& user);
// The row of a user whose list figures are `figures`, ranked by `value`.
TopRow rowOf(const boards::User& user, const Counters& figures, const Value& value);

}  // namespace lists
