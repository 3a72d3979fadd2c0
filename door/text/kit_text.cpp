#include "door/text/kit_text.h"

namespace door {

KitText withoutTrailingBackslash(std::string_view text) { return KitText(text); }
KitText upperCase(std::string_view text) { return KitText(text); }
KitText fitText(std::string_view text, std::int16_t, bool) { return KitText(text); }
std::int16_t textToNumber(std::string_view) { return 0; }
KitText numberToText(std::int16_t, std::int16_t) { return {}; }
KitText longToText(std::int32_t, std::int16_t) { return {}; }
KitText twoDigits(std::uint16_t) { return {}; }
KitText realToText(double, std::int16_t) { return {}; }
KitText timeOfDayText() { return {}; }

}  // namespace door
