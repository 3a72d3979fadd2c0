// The door kit's text conversions (the chart generator has its own set).
#pragma once

#include <cstdint>
#include <string_view>

#include "records/counted_string.h"

namespace text {

using KitText = CountedString<255>;

KitText withoutTrailingBackslash(std::string_view text);
KitText upperCase(std::string_view text);
KitText fitText(std::string_view text, std::int16_t width, bool pad);
std::int16_t textToNumber(std::string_view text);
KitText numberToText(std::int16_t number, std::int16_t width);
KitText longToText(std::int32_t number, std::int16_t width);
KitText twoDigits(std::uint16_t number);
KitText realToText(double number, std::int16_t width);
KitText timeOfDayText();

}  // namespace text
