// Letter case as DOS folds file names: ASCII only, a-z to A-Z.
#pragma once

#include <string_view>

namespace codec {

char foldCase(char c);
// Whether two names differ in ASCII letter case at most.
bool sameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace codec
