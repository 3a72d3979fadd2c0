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

std::string unquoted(std::string cell) {
    if (cell.size() > 2 && cell.front() == '`' && cell.back() == '`') cell = cell.substr(1, cell.size() - 2);
    return cell;
}

// The cells of the table rows under `heading`, the header and rule rows left out.
std::vector<std::vector<std::string>> tableRows(const std::string& page, const std::string& heading) {
    std::vector<std::vector<std::string>> rows;
    bool inSection = false;
    bool header = true;
    for (const std::string& line : linesOf(readDoc(page))) {
        if (line.rfind('#', 0) == 0) {
            inSection = line == heading;
            header = true;
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        if (header) {  // the first row names the columns; the rule follows it
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        for (std::size_t at = 2; at < line.size();) {
            const std::size_t end = line.find(" |", at);
            if (end == std::string::npos) break;
            cells.push_back(line.substr(at, end - at));
            at = end + 3;
        }
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

std::string readDoc(const std::string& page) { return readFile(std::filesystem::path(TALLYROW_SOURCE_DIR) / page); }

Names docTable(const std::string& page, const std::string& heading) {
    Names names;
    for (const auto& row : tableRows(page, heading))
        if (!row.empty()) names.insert(unquoted(row[0]));
    return names;
}

std::vector<std::vector<std::string>> docTableCells(const std::string& page, const std::string& heading) {
    return tableRows(page, heading);
}

Names exitCodeTable(const std::string& program) {
    Names codes;
    for (const auto& row : tableRows("docs/sysop-guide.md", "## Exit codes")) {
        if (row.size() < 2) continue;
        std::istringstream programs(row[1]);
        for (std::string name; std::getline(programs >> std::ws, name, ',');)
            if (unquoted(name) == program) codes.insert(row[0]);
    }
    return codes;
}

std::vector<std::string> fencedLines(const std::string& page, const std::string& language) {
    const std::string text = readDoc(page);
    std::vector<std::string> lines;
    const std::string fence = "```" + language + "\n";
    for (std::size_t at = text.find(fence); at != std::string::npos; at = text.find(fence, at)) {
        at += fence.size();
        const std::size_t end = text.find("```", at);
        for (const std::string& line : linesOf(text.substr(at, end - at))) lines.push_back(line);
        at = end;
    }
    return lines;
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

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace testkit
