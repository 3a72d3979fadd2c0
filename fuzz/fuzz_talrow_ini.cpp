// TALROW.INI from any bytes: code k is the first four characters of line k
// (1Ah, CR and LF as blanks), codes without a line are empty, and the header
// lines keep their layout whatever the codes hold: the title 79 columns
// between codes 1 and 2, the column header 78 columns, code 3 and a blank,
// the separator 79 "=".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/colour_codes.h"
#include "support/check.h"
#include "support/in_process.h"
#include "support/reference.h"

namespace {
using fuzz::check;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::emptyScratchDirectory();  // also the current directory
    fuzz::writeFile(fuzz::scratchDirectory() / "TALROW.INI", bytes);
    fuzz::freshProgram({});

    chart::ColourCodes codes;
    std::optional<int> stop = fuzz::runStopping([&] { codes = chart::loadColourCodes(fuzz::programHost()); });
    check(!stop, "a readable TALROW.INI stopped the run");

    std::vector<std::string> lines = fuzz::reference::textLines(bytes);
    for (std::size_t k = 0; k < chart::ColourCodes::count; ++k) {
        std::string expected = k < lines.size() ? lines[k].substr(0, 4) : std::string();
        // An end-of-file mark or a line end would end or split the chart: a blank.
        for (char& byte : expected)
            if (byte == '\x1A' || byte == '\r' || byte == '\n') byte = ' ';
        check(codes.codes[k].size() <= 4, "a colour code beyond four characters");
        if (codes.codes[k].view() != expected)
            fuzz::fail("code " + std::to_string(k + 1) + " is \"" + fuzz::printable(codes.codes[k].view()) + "\", line gives \"" +
                       fuzz::printable(expected) + "\"");
    }

    const chart::ColourCodes none;
    std::vector<std::string> bare = chart::chartHeaderLines(none);
    std::vector<std::string> header = chart::chartHeaderLines(codes);
    check(header.size() == 5 && header[0] == "@CLS@" && header[2].empty(), "the header lost its fixed lines");
    check(bare[1].size() == 79 && header[1] == std::string(codes(1)) + bare[1] + std::string(codes(2)),
          "the title line is not code 1, 79 columns, code 2");
    check(bare[3].size() == 79 && header[3] == bare[3].substr(0, 78) + std::string(codes(3)) + " ",
          "the column header is not 78 columns, code 3 and a blank");
    check(header[4] == std::string(79, '='), "the separator is not 79 \"=\"");
    return 0;
}
