#include "records/bbs_config.h"

#include "records/bytes.h"

namespace records {

BbsConfig decodeBbsConfig(std::span<const std::uint8_t> r) {
    BbsConfig c;
    if (r.size() < BbsConfig::recordSize) return c;
    c.stringTablePath = textAt<60>(r, BbsConfig::offStringTablePath);
    c.dataPath = textAt<255>(r, BbsConfig::offDataPath);
    c.capturePath = textAt<255>(r, BbsConfig::offCapturePath);
    c.comIrq = u8At(r, BbsConfig::offComIrq);
    c.comVector = textAt<3>(r, BbsConfig::offComVector);
    c.comBaseAddress = textAt<5>(r, BbsConfig::offComBaseAddress);
    c.comDriver = u8At(r, BbsConfig::offComDriver);
    c.comPort = u8At(r, BbsConfig::offComPort);
    c.comBaudRate = i32At(r, BbsConfig::offComBaudRate);
    c.comParity = static_cast<char>(u8At(r, BbsConfig::offComParity));
    c.comDataBits = u8At(r, BbsConfig::offComDataBits);
    c.comStopBits = u8At(r, BbsConfig::offComStopBits);
    c.systemPassword1 = textAt<15>(r, BbsConfig::offSystemPassword1);
    c.systemPassword2 = textAt<15>(r, BbsConfig::offSystemPassword2);
    c.newUserPassword = textAt<15>(r, BbsConfig::offNewUserPassword);
    c.vipPassword = textAt<15>(r, BbsConfig::offVipPassword);
    c.useSxDoor = boolAt(r, BbsConfig::offUseSxDoor);
    c.statusForeground = u8At(r, BbsConfig::offStatusForeground);
    c.statusBackground = u8At(r, BbsConfig::offStatusBackground);
    c.statusHighlight = u8At(r, BbsConfig::offStatusHighlight);
    c.use25Lines = boolAt(r, BbsConfig::offUse25Lines);
    c.tallScreenOption = boolAt(r, BbsConfig::offTallScreenOption);
    return c;
}

}  // namespace records
