// The chart's nine colour codes: from TALROW.INI in the current directory, or
// the built-in defaults. They go into the chart as they stand (but for the
// bytes that would end or split it); the BBS reads them ("@X" + background
// digit + foreground digit) when it shows the file.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "host/host.h"
#include "records/counted_string.h"

namespace chart {

struct ColourCodes {
    static constexpr std::size_t count = 9;
    std::array<CountedString<4>, count> codes{};

    // Code k, counted from 1.
    std::string_view operator()(std::size_t k) const { return codes[k - 1].view(); }
};

// @X13 title, @X05 column header, @X01 frame, @X03 rank, @X07 row text,
// @X05 footer labels, @X04 footer separators, @X03 footer numbers, @X01 after
// the rank.
ColourCodes defaultColourCodes();

// Codes from TALROW.INI when the file is there: line k gives code k, its first
// four characters untrimmed, a 1Ah, CR or LF among them as a blank; missing
// lines give empty codes (no defaults mix in). Without the file, the
// defaults. A file that is there but fails to open or read stops the run
// with a run-time error.
ColourCodes loadColourCodes(host::Host& host);

}  // namespace chart
