#include "live/display_text.h"

#include "records/sauce.h"
#include "text/dialects.h"

namespace live {

std::string displayLine(std::string_view text, bool ansi) {
    text::WriteOptions options;
    options.codes = ansi ? text::Codes::ansi : text::Codes::plain;
    options.charset = text::Charset::cp437;
    std::string out = text::writeDisplay(text::readPcboardText(text), options);
    // The ANSI writer makes a file: its end-of-file mark and SAUCE record
    // stay off the caller's line.
    const std::size_t fileTail = 1 + records::SauceRecord::recordSize;
    if (ansi && out.size() >= fileTail) out.resize(out.size() - fileTail);
    return out;
}

}  // namespace live
