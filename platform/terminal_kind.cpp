#include "platform/terminal_kind.h"

#include <cstdlib>
#include <string_view>

namespace platform {

bool terminalTakesEscapes() {
    const char* term = std::getenv("TERM");
    if (term == nullptr) return false;
    std::string_view name = term;
    return !name.empty() && name != "dumb";
}

bool coloursWanted() { return std::getenv("NO_COLOR") == nullptr; }

}  // namespace platform
