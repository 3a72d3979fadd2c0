#include "door/door_info_loader.h"

#include <array>
#include <cstdint>
#include <string>

#include "door/kit.h"
#include "text/kit_text.h"
#include "platform/files.h"
#include "platform/run_report.h"
#include "platform/runtime.h"
#include "records/door_info.h"

namespace door {

namespace {

constexpr std::uint8_t archiveAttribute = 0x20;

// Reads the first record of the file over the whole of doorInfo. Returns
// false when the file is not there; an open the host could not make stops
// the run.
bool readDoorInfoFile(DoorKit& kit, const std::string& name) {
    platform::RecordFile file;
    if (platform::FileError error = file.open(kit.host, name, records::DoorInfo::recordSize, kit.recordOpenMode)) {
        if (!platform::meansAbsent(error)) platform::runtimeError(error, "opening " + name);
        platform::warnRefusedOpen(name, error, "reading and writing");
        platform::noteAbsentFile(kit.host, name);
        return false;
    }
    std::array<std::uint8_t, records::DoorInfo::recordSize> record{};
    if (platform::FileError error = file.read(record)) platform::runtimeError(error, "reading " + name);
    if (platform::FileError error = file.close()) platform::runtimeError(error, "closing " + name);
    kit.doorInfo = records::decodeDoorInfo(record);
    return true;
}

}  // namespace

void loadDoorInfo(DoorKit& k) {
    const std::string& node = k.nodeText;
    const std::string dataPath = k.bbsConfig.dataPath.str();
    readDoorInfoFile(k, dataPath + "\\TOLDOOR." + node);
    if (!k.bbsConfig.useSxDoor) return;

    const std::string second = dataPath + "\\SXDOOR." + node;
    std::uint32_t stamp = 0;
    platform::FileError failure;
    if (!platform::findFirst(k.host, second, archiveAttribute, stamp, failure)) {
        if (failure) platform::runtimeError(failure, "searching for " + second);
        platform::noteAbsentFile(k.host, second);
        return;
    }
    records::DoorState& state = *k.doorBlocks->doorState;
    if (stamp == state.sxDoorStamp) return;
    // Remembering the stamp keeps an unchanged second file from being read
    // again by a later load.
    if (readDoorInfoFile(k, second)) state.sxDoorStamp = stamp;
}

}  // namespace door
