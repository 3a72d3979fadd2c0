// Invariant checks of the fuzz targets: a broken invariant prints what broke
// and aborts, so libFuzzer keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

// Standard error as it was at start: libFuzzer's -close_fd_mask=2 closes
// descriptor 2 (silencing the program's own "Runtime error" lines), and the
// reports must still be seen.
inline const int reportDescriptor = ::dup(2);

[[noreturn]] inline void fail(std::string_view what) {
    std::string line = "invariant broken: " + std::string(what) + "\n";
    if (::write(reportDescriptor, line.data(), line.size()) < 0) std::fputs(line.c_str(), stderr);
    std::abort();
}

inline void check(bool condition, std::string_view what) {
    if (!condition) fail(what);
}

// Bytes shown as C-style escapes, for messages.
inline std::string printable(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace fuzz
