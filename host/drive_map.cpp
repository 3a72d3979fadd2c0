#include "host/drive_map.h"

#include <utility>

namespace host {
namespace {

int driveIndex(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

}  // namespace

const std::string& DriveMap::root(char letter) const {
    static const std::string none;
    const int k = driveIndex(letter);
    return k < 0 ? none : roots_[static_cast<std::size_t>(k)];
}

void DriveMap::set(char letter, std::string hostDirectory) {
    const int k = driveIndex(letter);
    if (k >= 0) roots_[static_cast<std::size_t>(k)] = std::move(hostDirectory);
}

std::string DriveMap::variable(char letter) {
    const int k = driveIndex(letter);
    std::string name = "TALLYROW_DRIVE_";
    name += k < 0 ? letter : static_cast<char>('A' + k);
    return name;
}

}  // namespace host
