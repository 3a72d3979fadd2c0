#include "door/bbs_config_loader.h"

#include <string>
#include <vector>

#include "door/kit.h"
#include "text/kit_text.h"
#include "platform/files.h"
#include "platform/run_report.h"
#include "platform/runtime.h"
#include "records/bbs_config.h"

namespace door {

std::uint8_t loadBbsConfig(DoorKit& k) {
    std::string name = k.home;
    name += "\\CONFIG.";
    name += k.nodeText;

    platform::RecordFile file;
    if (platform::FileError error = file.open(k.host, name, records::BbsConfig::recordSize, k.recordOpenMode)) {
        // Not there is skipped; an open the host could not make stops.
        if (!platform::meansAbsent(error)) platform::runtimeError(error, "loadBbsConfig opening " + name);
        // Skipped, as a missing one is; but one that is there and was refused
        // (a cron user who may not write it) is named on standard error.
        platform::warnRefusedOpen(name, error, "reading and writing");
        return static_cast<std::uint8_t>(error.number);
    }

    std::vector<std::uint8_t> record(records::BbsConfig::recordSize);
    if (platform::FileError error = file.read(record)) platform::runtimeError(error, "loadBbsConfig reading " + name);
    if (platform::FileError error = file.close()) platform::runtimeError(error, "loadBbsConfig closing " + name);

    k.bbsConfig = records::decodeBbsConfig(record);
    return 0;
}

}  // namespace door
