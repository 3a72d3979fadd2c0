#include "records/bbs_config.h"

#include "records/number_text.h"

namespace records {

BbsConfig decodeBbsConfig(std::span<const std::uint8_t> r) {
    BbsConfig c = decodeRecord<BbsConfig>(r);
    c.comVectorNumber = static_cast<std::uint16_t>(numberFromText(c.comVector.view()));
    c.comBaseAddressNumber = static_cast<std::uint16_t>(numberFromText(c.comBaseAddress.view()));
    return c;
}

}  // namespace records
