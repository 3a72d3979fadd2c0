// A name from outside (a host path, a DOS path, a command-line word) as a
// message shows it: always one line, and nothing in it a terminal acts on.
#pragma once

#include <string>
#include <string_view>

namespace codec {

// Which bytes may stand as they are: `host` text goes to a UTF-8 terminal or
// log, so only printable ASCII does; `cp437` text is shown through the PC
// character set, where 80h-FFh are letters and line drawing.
enum class NameText { host, cp437 };

// The name as it is when it is not empty, has no blank at either end, holds no
// '"' and only bytes that may stand as they are; otherwise in double quotes,
// with \" and \\ for a quote and a backslash and \xHH for every other byte
// outside 20h-7Eh (80h-FFh kept as they are for cp437) - the form the
// inspector's text gives field values.
std::string shownName(std::string_view name, NameText text = NameText::host);

// A word of a command line (an option, an operand) in a message: in single
// quotes as typed ('--frobnicate'), or as shownName quotes it when it needs
// quoting.
std::string shownWord(std::string_view word);

}  // namespace codec
