// The chart generator's text helpers against their definitions: decimal text,
// cutting and padding to exact widths, digit grouping within a capacity.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "chart/chart_text.h"
#include "support/check.h"
#include "support/reference.h"

namespace {
using fuzz::check;
namespace ref = fuzz::reference;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::int64_t n = in.ConsumeIntegral<std::int64_t>();
    const std::size_t w = in.ConsumeIntegralInRange<std::size_t>(0, 255);
    const std::size_t c = in.ConsumeIntegralInRange<std::size_t>(1, 255);
    const bool digitsOnly = in.ConsumeBool();
    std::string t = in.ConsumeRemainingBytesAsString();
    if (t.size() > 255) t.resize(255);
    if (digitsOnly)
        for (char& ch : t) ch = static_cast<char>('0' + static_cast<unsigned char>(ch) % 10);

    check(chart::numToText(n) == std::to_string(n), "numToText differs from the decimal text");
    std::string right = chart::padRight(t, w);
    check(right.size() == w && right == ref::padRight(t, w), "padRight is not the text cut or filled to the width");
    std::string left = chart::padLeft(t, w);
    check(left.size() == w && left == ref::padLeft(t, w), "padLeft is not the text right-aligned in the width");
    check(chart::cutTo(t, c) == ref::cutTo(t, c), "cutTo keeps other than the first characters");

    // Callers pass a text already cut to the capacity.
    std::string cut = ref::cutTo(t, c);
    std::string grouped = chart::groupThousands(cut, c);
    check(grouped.size() <= c, "groupThousands beyond its capacity");
    if (grouped != ref::groupThousands(cut, c))
        fuzz::fail("groupThousands(\"" + fuzz::printable(cut) + "\", " + std::to_string(c) + ") = \"" + fuzz::printable(grouped) + "\"");
    // Dropping the marks gives back the digits, in order, as far as they fit.
    if (digitsOnly) {
        std::string digits;
        for (char ch : grouped)
            if (ch != '.') digits += ch;
        check(cut.rfind(digits, 0) == 0, "grouping changed or reordered the digits");
    }
    return 0;
}
