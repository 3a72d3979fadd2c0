#include "support/docs_tables.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "support/temp_dir.h"

namespace testkit {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

Names readmeTable(const std::string& heading) {
    Names names;
    bool inSection = false;
    for (const std::string& line : linesOf(readFile(std::filesystem::path(TALLYROW_SOURCE_DIR) / "README.md"))) {
        if (line.rfind('#', 0) == 0) {
            inSection = line == heading;
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        if (cell.size() > 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
        if (cell == "variable" || cell == "code") continue;  // the header row
        names.insert(cell);
    }
    return names;
}

Names helpSection(const std::string& help, const std::string& heading) {
    Names names;
    bool inSection = false;
    for (const std::string& line : linesOf(help)) {
        if (line == heading) {
            inSection = true;
            continue;
        }
        if (!inSection) continue;
        if (line.empty() || line[0] != ' ') break;
        if (line.size() > 2 && line[2] != ' ') names.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

}  // namespace testkit
