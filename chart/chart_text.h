// The chart generator's own text and file helpers: the optional-file probe and
// the fixed-width layout of names and numbers in the chart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace chart {

// Texts here are at most this long, as the chart's counted texts are.
constexpr std::size_t maxTextLength = 255;

// True when the named file opens as a text file for reading; a failure that
// means absence (missing, no such directory, access denied, a directory or
// other non-file) gives false and leaves nothing pending. Any other failure
// (an I/O error, no descriptor left, no memory) stops the run with its
// run-time error: a chart without that file's part is no success. The name is
// used as given.
bool fileExists(platform::Host& host, std::string_view name);

// Decimal text without leading zeros or blanks, "-" in front when negative.
// Takes 64 bits so that the node totals show their true value.
std::string numToText(std::int64_t n);

// `s` cut or filled with blanks on the right to exactly `w` characters.
std::string padRight(std::string_view s, std::size_t w);

// `s` right-aligned in exactly `w` characters; a longer text keeps its last `w`.
std::string padLeft(std::string_view s, std::size_t w);

// "." between groups of three counted from the end of `t` as passed in; after
// each mark the text is cut to its first `c` characters, so a mark can push
// trailing digits out (123456 within 6 gives 123.45).
std::string groupThousands(std::string_view t, std::size_t c);

// The first `c` characters of `t` (all of it when shorter).
std::string cutTo(std::string_view t, std::size_t c);

}  // namespace chart
