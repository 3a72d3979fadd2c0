#include "text/kit_text.h"

#include <cmath>
#include <charconv>
#include <iterator>
#include <string>

#include "process/runtime.h"
#include "records/number_text.h"

namespace text {
namespace {

// Puts blanks in front of `digits` up to `width` characters. The kit's texts
// hold at most 255 characters, so a wider field is filled to 255 and the
// digits always stay whole at its right end.
KitText padLeft(std::string_view digits, std::int16_t width) {
    std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (wanted > KitText::capacity) wanted = KitText::capacity;
    KitText result;
    if (digits.size() < wanted) result.assign(std::string(wanted - digits.size(), ' '));
    result.append(digits);
    return result;
}

}  // namespace

KitText withoutTrailingBackslash(std::string_view text) {
    if (!text.empty() && text.back() == '\\') text.remove_suffix(1);
    return KitText(text);
}

KitText upperCase(std::string_view text) {
    std::string upper(text.substr(0, KitText::capacity));
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return KitText(upper);
}

KitText fitText(std::string_view text, std::int16_t width, bool pad) {
    std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (text.size() > wanted) return KitText(text.substr(0, wanted));
    KitText result(text);
    if (pad && wanted > text.size()) result.append(std::string(wanted - text.size(), ' '));
    return result;
}

std::int16_t textToNumber(std::string_view text) { return records::numberFromText(text); }

KitText numberToText(std::int16_t number, std::int16_t width) {
    return padLeft(std::to_string(number), width);
}

KitText longToText(std::int32_t number, std::int16_t width) {
    return padLeft(std::to_string(number), width);
}

KitText twoDigits(std::uint16_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() == 1) digits.insert(0, 1, '0');
    return KitText(digits);
}

KitText realToText(double number, std::int16_t width) {
    if (std::isnan(number)) return padLeft("NAN", width);
    if (std::isinf(number)) return padLeft(number < 0 ? "-INF" : "INF", width);
    double whole = std::round(number);  // halves away from zero
    if (whole == 0.0) whole = 0.0;      // no "-0" for small negative numbers
    // Large values have up to 309 digits; the kit's 255-character text keeps
    // their leading ones.
    char digits[320];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), whole, std::chars_format::fixed, 0).ptr;
    return padLeft(std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

KitText timeOfDayText() {
    process::TimeOfDay now = process::timeOfDay();
    KitText text = twoDigits(static_cast<std::uint16_t>(now.hours));
    text.append(":");
    text.append(twoDigits(static_cast<std::uint16_t>(now.minutes)).view());
    text.append(":");
    text.append(twoDigits(static_cast<std::uint16_t>(now.seconds)).view());
    return text;
}

}  // namespace text
