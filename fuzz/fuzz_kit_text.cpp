// The door kit's text helpers against the documented rules: textToNumber
// against a reference parser, the others against their definitions. Every
// result stays within 255 characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "text/kit_text.h"
#include "support/check.h"
#include "support/reference.h"

namespace {

using fuzz::check;

// Right-aligns the digits with blanks in front: "42" at width 5 gets three of them. Digits already
// that long stay whole, and a width of 0 or below adds nothing.
std::string padded(std::string digits, int width) {
    // The width is tested for above 0 before the cast, which would turn a negative one into a huge
    // size.
    if (width > 0 && digits.size() < static_cast<std::size_t>(width)) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    return digits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // The order of these calls decides which input bytes feed which value, so a changed order
    // gives saved inputs another meaning.
    const std::int16_t width = in.ConsumeIntegral<std::int16_t>();
    const std::int32_t number = in.ConsumeIntegral<std::int32_t>();
    const double real = in.ConsumeFloatingPoint<double>();
    const bool pad = in.ConsumeBool();
    const std::string text = in.ConsumeRemainingBytesAsString();
    const std::string_view t = std::string_view(text).substr(0, std::min<std::size_t>(text.size(), 255));

    std::optional<std::int16_t> expected = fuzz::reference::textToNumber(t);
    std::int16_t got = text::textToNumber(t);
    // Where the reference gives no value, textToNumber has still run but its result is not
    // compared.
    if (expected && got != *expected)
        fuzz::fail("textToNumber(\"" + fuzz::printable(t) + "\") gives " + std::to_string(got) + ", the rules " +
                   std::to_string(*expected));

    std::string back(t);
    if (!back.empty() && back.back() == '\\') back.pop_back();
    check(text::withoutTrailingBackslash(t) == back, "withoutTrailingBackslash removes other than one backslash");

    std::string upper(t);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    check(text::upperCase(t) == upper, "upperCase changes other than a to z");

    text::KitText fitted = text::fitText(t, width, pad);
    check(fitted.size() <= 255, "fitText beyond 255 characters");
    if (width >= 0) {
        std::string w(t);
        // Too long a text is cut whatever pad says; a short one is filled only with pad, and no
        // further than 255, so "AB" at width 300 becomes 255 characters.
        if (w.size() > static_cast<std::size_t>(width)) w.resize(static_cast<std::size_t>(width));
        else if (pad) w.resize(std::min<std::size_t>(static_cast<std::size_t>(width), 255), ' ');
        if (!(fitted == w)) fuzz::fail("fitText(\"" + fuzz::printable(t) + "\", " + std::to_string(width) + ") = \"" + fuzz::printable(fitted.view()) + "\"");
    }

    const auto n16 = static_cast<std::int16_t>(number);
    // padded has no upper limit, so results for larger widths are held only to the 255 check
    // below.
    if (width <= 255) {
        check(text::numberToText(n16, width) == padded(std::to_string(n16), width), "numberToText differs from its rule");
        check(text::longToText(number, width) == padded(std::to_string(number), width), "longToText differs from its rule");
        // The bound keeps llround well inside the range of long long. It takes 2.5 to 3 and -2.5
        // to -3.
        if (std::isfinite(real) && std::fabs(real) < 9.0e15)
            check(text::realToText(real, width) == padded(std::to_string(std::llround(real)), width),
                  "realToText does not round halves away from zero");
    }
    check(text::numberToText(n16, width).size() <= 255 && text::longToText(number, width).size() <= 255 &&
              text::realToText(real, width).size() <= 255,
          "a number text beyond 255 characters");
    const auto u16 = static_cast<std::uint16_t>(number);
    // 7 gives "07" and 123 keeps its three digits; a number of -1 arrives here as 65535.
    check(text::twoDigits(u16) == (u16 < 10 ? "0" : "") + std::to_string(u16), "twoDigits differs from its rule");
    return 0;
}
