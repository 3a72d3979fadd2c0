#include "platform/standard_output.h"

#include "platform/terminal_kind.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

// A terminal that says it takes no escape sequences gets the plain text.
bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1 && terminalTakesEscapes(); }

int stdoutColumns() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

bool writeStdout(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace platform
