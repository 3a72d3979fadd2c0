#include "files/drive_hint.h"

#include "files/path_mapping.h"
#include "host/standard_streams.h"

namespace files {

std::string missingDriveVariable(const host::Host& host, std::string_view dosPath) {
    if (dosPath.size() < 2 || dosPath[1] != ':') return {};
    char letter = dosPath[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return {};
    return host.drives().root(letter).empty() ? host::DriveMap::variable(letter) : std::string();
}

void warnUnmappedDrive(const host::Host& host, std::string_view dosPath) {
    const std::string variable = missingDriveVariable(host, dosPath);
    if (variable.empty()) return;
    const char letter = variable.back();
    std::string line = "tallyrow: drive ";
    line += letter;
    line += ": is not mapped; set " + variable + " to the host directory that holds " + letter + ":\\\n";
    host::writeWarningLine(line);
}

}  // namespace files
