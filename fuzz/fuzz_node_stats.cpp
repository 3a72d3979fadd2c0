// Node statistics records through the totals into the chart's footer. The
// input is cut into 350-byte records, one per node file, each decoded from a
// buffer of exactly its size. The fields must be the little-endian values at
// their offsets, and the footer must be the documented layout: four lines of
// 79 visible columns and the closing line, with the colour codes in place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/colour_codes.h"
#include "chart/node_totals.h"
#include "records/node_stats.h"
#include "support/check.h"
#include "support/reference.h"

namespace {

using records::NodeStats;
using fuzz::check;
namespace ref = fuzz::reference;

// Reads four bytes, lowest first, as a signed number: FF FF FF FF gives -1. The caller keeps off +
// 3 inside the record.
std::int32_t le32(const std::vector<std::uint8_t>& r, std::size_t off) {
    return static_cast<std::int32_t>(r[off] | r[off + 1] << 8 | r[off + 2] << 16 |
                                     static_cast<std::uint32_t>(r[off + 3]) << 24);
}

// The total is cut and grouped under the capacity before the "<" goes in front, so the mark takes
// a column of the width but none of the capacity.
std::string marked(std::int64_t total, std::size_t capacity, std::size_t width) {
    return ref::padLeft("<" + ref::groupThousands(ref::cutTo(std::to_string(total), capacity), capacity), width);
}

// The footer from its documented pieces, codes 1 to 9 as given.
std::vector<std::string> referenceFooter(const chart::NodeTotals& t, const chart::ColourCodes& c) {
    auto code = [&](std::size_t k) { return std::string(c(k)); };
    std::string top = code(3) + "|-------------------------------------------------------------- - -- -  ------|";
    // Without codes the pieces add up to 79 columns: 2 + 17 + 2 + 13 + 6 + 3 + 6 + 6 + 14 + 2 + 6
    // + 2. The second code 6 before the calls label has to stay, since the lines are compared byte
    // for byte.
    std::string up = code(3) + "| " + code(6) + "Total Upload/Week" + code(7) + ": " + code(8) + marked(t.weekUpBytes, 14, 13) +
                     code(6) + " Bytes" + code(7) + " / " + code(8) + marked(t.weekUpFiles, 8, 6) + code(6) + " Files" +
                     code(6) + "    Calls/Week" + code(7) + ": " + code(8) + marked(t.weekCalls, 8, 6) + code(3) + " |";
    // One blank fewer before Calls/Month than before Calls/Week makes up for the longer word and
    // keeps the row at 79.
    std::string dn = code(3) + "| " + code(6) + "Total Dnload/Week" + code(7) + ": " + code(8) + marked(t.weekDnBytes, 14, 13) +
                     code(6) + " Bytes" + code(7) + " / " + code(8) + marked(t.weekDnFiles, 8, 6) + code(6) + " Files" +
                     code(6) + "   Calls/Month" + code(7) + ": " + code(8) + marked(t.monthCalls, 8, 6) + code(3) + " |";
    std::string bottom = code(3) + "|------  - -- - --------------------------------------------------------------'";
    return {top, up, dn, bottom, "\xA7@X07"};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    chart::NodeTotals totals;
    // 64 bits wide, because eight fields of 32 bits can add up beyond 32.
    std::int64_t sums[6] = {};
    // At most eight whole records count: 800 bytes give two, and the last 100 are dropped.
    for (std::size_t i = 0; (i + 1) * NodeStats::recordSize <= size && i < 8; ++i) {
        // With a vector for each record, a read past its end leaves the allocation, which
        // AddressSanitizer can report, instead of landing in the next record.
        std::vector<std::uint8_t> r(data + i * NodeStats::recordSize, data + (i + 1) * NodeStats::recordSize);
        NodeStats s = records::decodeNodeStats(r);
        check(s.weekCalls == le32(r, 262) && s.weekUpFiles == le32(r, 266) &&
                  s.weekDnFiles == le32(r, 270) && s.weekUpBytes == le32(r, 274) &&
                  s.weekDnBytes == le32(r, 278) && s.monthCalls == le32(r, 286),
              "a node statistics field is not the value at its offset");
        totals.add(s);
        sums[0] += s.weekCalls;
        sums[1] += s.weekUpFiles;
        sums[2] += s.weekDnFiles;
        sums[3] += s.weekUpBytes;
        sums[4] += s.weekDnBytes;
        sums[5] += s.monthCalls;
    }
    // An input shorter than one record gets here too, with all totals expected to be 0, and the
    // footer is then checked for zeros.
    check(totals.weekCalls == sums[0] && totals.weekUpFiles == sums[1] && totals.weekDnFiles == sums[2] &&
              totals.weekUpBytes == sums[3] && totals.weekDnBytes == sums[4] && totals.monthCalls == sums[5],
          "the totals are not the sums of the nodes");

    const chart::ColourCodes none;
    std::vector<std::string> bare = chart::footerLines(totals, none);
    check(bare.size() == 5, "the footer is not five lines");
    // No codes are set, so a line's length is its visible columns. The closing line, five bytes
    // long, is left out.
    for (std::size_t i = 0; i < 4; ++i)
        if (bare[i].size() != 79) fuzz::fail("footer line " + std::to_string(i + 1) + " is not 79 columns: " + fuzz::printable(bare[i]));
    // The empty codes test the text alone, the default ones also where each code stands.
    for (const chart::ColourCodes& codes : {none, chart::defaultColourCodes()}) {
        std::vector<std::string> lines = chart::footerLines(totals, codes);
        std::vector<std::string> expected = referenceFooter(totals, codes);
        for (std::size_t i = 0; i < 5; ++i)
            if (lines[i] != expected[i])
                fuzz::fail("footer line differs: " + fuzz::printable(lines[i]) + " / " + fuzz::printable(expected[i]));
    }
    return 0;
}
