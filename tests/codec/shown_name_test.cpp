// Names in messages: as they are when nothing in them needs quoting, else
// quoted with escapes, always one line of printable text.
#include "codec/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using codec::NameText;

// Passes each row's input through codec::shownName and compares the result byte for byte. Quoting
// is decided for the name as a whole: a backslash stays single in a plain name, but is doubled
// once something else forces the quotes.
TEST(ShownName, QuotesWhatATerminalWouldActOn) {
    struct Row {
        const char* name;
        std::string input;
        // Decides the fate of bytes 80h to FFh. As host text, FFh forces quotes and becomes \xFF;
        // as cp437 it stays raw and needs no quotes. Control bytes are escaped in both.
        NameText text;
        std::string shown;
    };
    const Row rows[] = {
        {"a DOS path stands as it is", "C:\\TOLVEN\\DATA\\USERS.DAT", NameText::host, "C:\\TOLVEN\\DATA\\USERS.DAT"},
        {"a blank inside stands", "/srv/my bbs/x", NameText::host, "/srv/my bbs/x"},
        {"a blank at an end is quoted", "C:\\TOLVEN ", NameText::host, "\"C:\\\\TOLVEN \""},
        {"empty is quoted", "", NameText::host, "\"\""},
        {"a quote is quoted and escaped", "a\"b", NameText::host, "\"a\\\"b\""},
        {"ESC, BEL, LF and DEL as \\xHH", "D\x1B[2J\x07\n\x7F", NameText::host, "\"D\\x1B[2J\\x07\\x0A\\x7F\""},
        {"9Bh and FFh on the host as \\xHH", "M\x9B\xFF", NameText::host, "\"M\\x9B\\xFF\""},
        {"UTF-8 bytes on the host as \\xHH", "M\xC3\x96WE", NameText::host, "\"M\\xC3\\x96WE\""},
        {"80h-FFh stand in CP437", "M\x99WE\x9B\xFF", NameText::cp437, "M\x99WE\x9B\xFF"},
        {"controls are quoted in CP437 too", "C:\\T\x1B\x99", NameText::cp437, "\"C:\\\\T\\x1B\x99\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(codec::shownName(row.input, row.text), row.shown);
    }
}

}  // namespace
