// The sysop's own art around a list: a header and a footer drawn as ANSI art
// (.ans) or as a display file with @X colour codes, and the row template.
// The art is shown as a caller's 80-column screen shows it and kept as
// display-file lines, so the door, tallyrow-top's files and tallyrow-view
// show the same cells.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/colour_codes.h"
#include "host/host.h"
#include "host/host_error.h"
#include "lists/row_template.h"
#include "lists/top_output.h"
#include "records/sauce.h"

namespace lists {

struct ArtFile {
    // The largest art file read, in bytes.
    static constexpr std::size_t largestFile = 1048576;

    std::vector<std::string> lines;     // @X-coded CP437, at most 80 columns each
    std::optional<records::SauceRecord> sauce;  // the file's SAUCE record, when it has one

    bool empty() const { return lines.empty(); }
};

// The art of one file's bytes: shown on an empty 80-column screen up to its
// end-of-file mark (1Ah), each row then one line that sets its own colours
// ("@X" and the attribute) where they change, trailing blanks on black
// dropped. ANSI's colour (SGR), cursor moves, erase and save/restore are
// obeyed, and so are PCBoard's "@X" codes and "@CLS@"; any other control
// byte shows as a blank. A line wraps after column 80, as on the caller's
// screen; a line end right after column 80 adds no empty row.
ArtFile artFromBytes(std::string_view bytes);

// Reads the art file `name` (a DOS or host path, as OUT is). A file larger
// than ArtFile::largestFile sets `tooLarge` and reads nothing.
host::FileError readArtFile(host::Host& host, const std::string& name, ArtFile& art, bool& tooLarge);

// The lines of a display file as it stands (the weekly chart): up to its
// end-of-file mark, split at CR LF or LF, kept byte for byte. A file larger
// than ArtFile::largestFile sets `tooLarge` and reads nothing.
host::FileError readDisplayLines(host::Host& host, const std::string& name, std::vector<std::string>& lines,
                                 bool& tooLarge);

struct ListArt {
    ArtFile header, footer;
    std::optional<RowTemplate> row;
};

// The list's display-file lines framed by the art: the screen clear, the
// header, the list (its rows and column header in the template's shape when
// there is one), the footer. Without art, displayLines(view, codes).
std::vector<std::string> displayLines(const TopView& view, const chart::ColourCodes& codes, const ListArt& art);
// The same frame around lines that are already a list (the weekly chart as
// written): the header after the first line when that is the screen clear.
std::vector<std::string> framedLines(std::vector<std::string> list, const ListArt& art);

// The display file's text: the lines with CR LF; when the header has a SAUCE
// record, then 1Ah and a SAUCE record with the header's title, author, group
// and date, 80 columns and the file's lines.
std::string displayText(const std::vector<std::string>& lines, const ListArt& art);

// The attribute in force after `line` when `attribute` was before it: the
// last "@X" code's, as the display file sets it.
int attributeAfter(std::string_view line, int attribute);

}  // namespace lists
