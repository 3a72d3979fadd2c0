// Decoding of the configuration record from any bytes. The record is handed
// over in a buffer of exactly its length, so a read outside it is an
// AddressSanitizer finding. Every field must equal what its offset holds, and
// no text may hold more than its capacity or more than the record has room for.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/bbs_config.h"
#include "support/check.h"
#include "support/reference.h"

namespace {

using fuzz::check;
using records::BbsConfig;

template <std::size_t N>
void checkText(const CountedString<N>& text, const std::vector<std::uint8_t>& r, std::size_t off, const char* name) {
    std::size_t room = off < r.size() ? r.size() - off - 1 : 0;
    std::size_t expected = std::min<std::size_t>({r[off], N, room});
    if (text.size() != expected) fuzz::fail(std::string(name) + ": wrong length");
    check(text.size() <= N, "a text beyond its capacity");
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<std::uint8_t>(text[i]) != r[off + 1 + i]) fuzz::fail(std::string(name) + ": wrong characters");
}

std::int32_t le32(const std::vector<std::uint8_t>& r, std::size_t off) {
    return static_cast<std::int32_t>(r[off] | r[off + 1] << 8 | r[off + 2] << 16 | static_cast<std::uint32_t>(r[off + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Short inputs stand for the start of a record: the rest is zero, as a
    // sparse file would read. The buffer is exactly one record long.
    std::vector<std::uint8_t> r(BbsConfig::recordSize, 0);
    std::copy_n(data, std::min(size, r.size()), r.begin());
    BbsConfig c = records::decodeBbsConfig(r);

    checkText(c.stringTablePath, r, 113, "stringTablePath");
    checkText(c.dataPath, r, 174, "dataPath");
    checkText(c.capturePath, r, 723, "capturePath");
    checkText(c.comVector, r, 846, "comVector");
    checkText(c.comBaseAddress, r, 850, "comBaseAddress");
    checkText(c.systemPassword1, r, 1458, "systemPassword1");
    checkText(c.systemPassword2, r, 1474, "systemPassword2");
    checkText(c.newUserPassword, r, 1490, "newUserPassword");
    checkText(c.vipPassword, r, 1506, "vipPassword");
    check(c.stringTablePath.size() <= 60, "the string table path runs into the data path");
    check(c.comIrq == r[845] && c.comDriver == r[856] &&
              c.comPort == r[857] &&
              static_cast<std::uint8_t>(c.comParity) == r[862] &&
              c.comDataBits == r[863] && c.comStopBits == r[864],
          "a serial byte field differs from its offset");
    check(c.comBaudRate == le32(r, 858), "comBaudRate is not the little-endian value");
    check(c.useSxDoor == (r[1538] != 0) && c.use25Lines == (r[5317] != 0) &&
              c.tallScreenOption == (r[5321] != 0),
          "a Boolean byte decoded wrongly");
    check(c.statusForeground == r[1546] &&
              c.statusBackground == r[1547] &&
              c.statusHighlight == r[1548],
          "a colour byte differs from its offset");
    // The port's numbers come from their texts by the kit's conversion.
    for (auto [number, text] : {std::pair{c.comVectorNumber, c.comVector.view()},
                                std::pair{c.comBaseAddressNumber, c.comBaseAddress.view()}}) {
        std::optional<std::int16_t> expected = fuzz::reference::textToNumber(text);
        check(!expected || number == static_cast<std::uint16_t>(*expected), "a port number differs from its text");
    }

    // A record cut short decodes to nothing, and reads none of its bytes
    // beyond the span.
    std::size_t cut = size % BbsConfig::recordSize;
    std::vector<std::uint8_t> shortRecord(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(cut));
    BbsConfig empty = records::decodeBbsConfig(shortRecord);
    check(empty.dataPath.empty() && empty.comBaudRate == 0 && empty.comDriver == 0, "a short record decoded fields");
    return 0;
}
