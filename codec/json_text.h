// Strings in the programs' JSON, written so the JSON can be put into a web
// page as it is: inside a <script> block nothing in a string ends the block
// or opens a tag, and nothing a JavaScript parser reads as a line end stands
// raw.
#pragma once

#include <string>
#include <string_view>

namespace codec {

// UTF-8 text as a quoted JSON string: '"' and '\' escaped with a backslash;
// '<', '>', '&', control characters (00h-1Fh, 7Fh), U+2028 and U+2029 as
// \u00XX or \u20XX escapes; everything else as it is.
void appendJsonString(std::string& out, std::string_view utf8);
std::string jsonString(std::string_view utf8);

}  // namespace codec
