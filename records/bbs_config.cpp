#include "records/bbs_config.h"

#include "records/number_text.h"

namespace records {

BbsConfig decodeBbsConfig(std::span<const std::uint8_t> r) {
    BbsConfig c = decodeRecord<BbsConfig>(r);
    c.comVectorNumber = static_cast<std::uint16_t>(numberFromText(c.comVector.view()));
    c.comBaseAddressNumber = static_cast<std::uint16_t>(numberFromText(c.comBaseAddress.view()));
    return c;
}

std::string configFileName(std::string_view nodeText) {
    std::string name = "CONFIG.";
    name += nodeText;
    return name;
}

std::string configFilePath(std::string_view home, std::string_view nodeText) {
    std::string path(home);
    path += '\\';
    path += configFileName(nodeText);
    return path;
}

}  // namespace records
