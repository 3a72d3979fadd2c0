#include "door/door_info_loader.h"

#include <array>
#include <cstdint>
#include <string>

#include "door/kit.h"
#include "text/kit_text.h"
#include "files/files.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "records/door_info.h"

namespace door {

namespace {

constexpr std::uint8_t archiveAttribute = 0x20;

// Reads the first record of the file over the whole of doorInfo. Returns
// false when the file is not there; an open the host could not make stops
// the run.
bool readDoorInfoFile(DoorKit& kit, const std::string& name) {
    files::RecordFile file;
    if (host::FileError error = file.open(kit.host, name, records::DoorInfo::recordSize, kit.recordOpenMode)) {
        if (!host::meansAbsent(error)) process::runtimeError(error, host::Operation::open, name);
        process::warnRefusedOpen(name, error, "reading and writing");
        files::noteAbsentFile(kit.host, name);
        return false;
    }
    std::array<std::uint8_t, records::DoorInfo::recordSize> record{};
    if (host::FileError error = file.read(record)) process::runtimeError(error, host::Operation::read, name);
    if (host::FileError error = file.close()) process::runtimeError(error, host::Operation::close, name);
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
    host::FileError failure;
    if (!files::findFirst(k.host, second, archiveAttribute, stamp, failure)) {
        if (failure) process::runtimeError(failure, host::Operation::list, second);
        files::noteAbsentFile(k.host, second);
        return;
    }
    records::DoorState& state = *k.doorBlocks->doorState;
    if (stamp == state.sxDoorStamp) return;
    // Remembering the stamp keeps an unchanged second file from being read
    // again by a later load.
    if (readDoorInfoFile(k, second)) state.sxDoorStamp = stamp;
}

}  // namespace door
