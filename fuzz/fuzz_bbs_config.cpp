// Decoding of the configuration record from any bytes. The record is handed
// over in a buffer of exactly its length, so a read outside it is an
// AddressSanitizer finding. Every field must equal what its offset holds, and
// no text may hold more than its capacity or more than the record has room for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/bbs_config.h"
#include "support/check.h"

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

    checkText(c.stringTablePath, r, BbsConfig::offStringTablePath, "stringTablePath");
    checkText(c.dataPath, r, BbsConfig::offDataPath, "dataPath");
    checkText(c.capturePath, r, BbsConfig::offCapturePath, "capturePath");
    checkText(c.comVector, r, BbsConfig::offComVector, "comVector");
    checkText(c.comBaseAddress, r, BbsConfig::offComBaseAddress, "comBaseAddress");
    checkText(c.systemPassword1, r, BbsConfig::offSystemPassword1, "systemPassword1");
    checkText(c.systemPassword2, r, BbsConfig::offSystemPassword2, "systemPassword2");
    checkText(c.newUserPassword, r, BbsConfig::offNewUserPassword, "newUserPassword");
    checkText(c.vipPassword, r, BbsConfig::offVipPassword, "vipPassword");
    check(c.stringTablePath.size() <= 60, "the string table path runs into the data path");
    check(c.comIrq == r[BbsConfig::offComIrq] && c.comDriver == r[BbsConfig::offComDriver] &&
              c.comPort == r[BbsConfig::offComPort] &&
              static_cast<std::uint8_t>(c.comParity) == r[BbsConfig::offComParity] &&
              c.comDataBits == r[BbsConfig::offComDataBits] && c.comStopBits == r[BbsConfig::offComStopBits],
          "a serial byte field differs from its offset");
    check(c.comBaudRate == le32(r, BbsConfig::offComBaudRate), "comBaudRate is not the little-endian value");
    check(c.useSxDoor == (r[BbsConfig::offUseSxDoor] != 0) && c.use25Lines == (r[BbsConfig::offUse25Lines] != 0) &&
              c.tallScreenOption == (r[BbsConfig::offTallScreenOption] != 0),
          "a Boolean byte decoded wrongly");
    check(c.statusForeground == r[BbsConfig::offStatusForeground] &&
              c.statusBackground == r[BbsConfig::offStatusBackground] &&
              c.statusHighlight == r[BbsConfig::offStatusHighlight],
          "a colour byte differs from its offset");

    // A record cut short decodes to nothing, and reads none of its bytes
    // beyond the span.
    std::size_t cut = size % BbsConfig::recordSize;
    std::vector<std::uint8_t> shortRecord(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(cut));
    BbsConfig empty = records::decodeBbsConfig(shortRecord);
    check(empty.dataPath.empty() && empty.comBaudRate == 0 && empty.comDriver == 0, "a short record decoded fields");
    return 0;
}
