// The facts the documentation lists twice: a table of a page of the guide
// (the README or a page of docs/) and the matching section of a program's
// --help, each as a set of first entries; and the guide's own text.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace testkit {

using Names = std::set<std::string>;

// The text of a page of the guide, named from the source tree's root
// ("README.md", "docs/sysop-guide.md").
std::string readDoc(const std::string& page);

// The first column of the table under the heading `heading` of `page` (the
// whole line, as "## Environment of tallyrow"), backticks taken off, the
// header row left out.
Names docTable(const std::string& page, const std::string& heading);

// Every cell of the table under `heading` of `page`, row by row, the header
// row left out, each cell as it stands (backticks kept).
std::vector<std::vector<std::string>> docTableCells(const std::string& page, const std::string& heading);

// The codes of the sysop guide's one exit-code table whose rows name
// `program` among theirs.
Names exitCodeTable(const std::string& program);

// The lines of every fenced block of `language` in `page`, in order.
std::vector<std::string> fencedLines(const std::string& page, const std::string& language);

// The first word of each entry under the --help line `heading` ("  NAME  text";
// continuation lines are indented further), up to the next unindented line.
Names helpSection(const std::string& help, const std::string& heading);

// `text` with every `from` replaced by `to`, left to right, each replacement
// read past: how the docs' lines are moved onto a test's own paths.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

}  // namespace testkit
