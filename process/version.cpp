#include "process/version.h"

namespace process {

std::string versionText(std::string_view program) {
    std::string text(program);
    text += " (Tallyrow) " TALLYROW_VERSION "\n"
            "Copyright (C) 2026 Tallyrow Authors.\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n";
    return text;
}

}  // namespace process
