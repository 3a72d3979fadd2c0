// Where the DOS drives lie on the host: the map every DOS path goes through.
#pragma once

#include <array>
#include <string>

namespace host {

// DOS drive letters to host directories: TALLYROW_DRIVE_A to TALLYROW_DRIVE_Z.
// An unset or empty variable leaves its drive unmapped.
class DriveMap {
public:
    // The host directory of a drive letter (either case); "" when unmapped
    // or not a letter.
    const std::string& root(char letter) const;
    void set(char letter, std::string hostDirectory);
    // "TALLYROW_DRIVE_X" for the letter X (either case), as messages name it.
    static std::string variable(char letter);

private:
    std::array<std::string, 26> roots_;
};

}  // namespace host
