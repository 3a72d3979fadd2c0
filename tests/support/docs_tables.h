// The facts the documentation lists twice: a table of the README and the
// matching section of a program's --help, each as a set of first entries.
#pragma once

#include <set>
#include <string>

namespace testkit {

using Names = std::set<std::string>;

// The first column of the table under the README heading `heading` (the whole
// line, as "### Exit codes"), backticks taken off, the header row left out.
Names readmeTable(const std::string& heading);

// The first word of each entry under the --help line `heading` ("  NAME  text";
// continuation lines are indented further), up to the next unindented line.
Names helpSection(const std::string& help, const std::string& heading);

}  // namespace testkit
