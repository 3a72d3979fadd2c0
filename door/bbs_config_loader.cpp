#include "door/bbs_config_loader.h"

#include <string>
#include <vector>

#include "door/kit.h"
#include "text/kit_text.h"
#include "files/files.h"
#include "process/run_report.h"
#include "process/runtime.h"
#include "files/tree_bounds.h"
#include "records/bbs_config.h"

namespace door {

host::FileError loadBbsConfig(DoorKit& k) {
    const std::string name = records::configFilePath(k.home, k.nodeText);

    files::RecordFile file;
    if (host::FileError error = file.open(k.host, name, records::BbsConfig::recordSize, k.recordOpenMode)) {
        // Not there is skipped; an open the host could not make stops.
        if (!host::meansAbsent(error)) process::runtimeError(error, host::Operation::open, name);
        // Skipped, as a missing one is; but one that is there and was refused
        // (a cron user who may not write it) is named on standard error.
        process::warnRefusedOpen(name, error, "reading and writing");
        return error;
    }

    std::vector<std::uint8_t> record(records::BbsConfig::recordSize);
    if (host::FileError error = file.read(record)) process::runtimeError(error, host::Operation::read, name);
    if (host::FileError error = file.close()) process::runtimeError(error, host::Operation::close, name);

    k.bbsConfig = records::decodeBbsConfig(record);
    if (!file.ownedByRunner()) k.foreignConfigOwner = file.ownerId();
    confineConfigFolder(k, k.bbsConfig.dataPath.str(), "data path");
    return {};
}

void confineConfigFolder(const DoorKit& k, const std::string& folder, std::string_view what) {
    if (!k.foreignConfigOwner) return;
    host::FileError error = files::checkInsideTree(k.host, k.home, folder);
    if (!error) return;
    const std::string config = records::configFilePath(k.home, k.nodeText);
    error.reason += "; " + config + " belongs to uid " + std::to_string(*k.foreignConfigOwner) +
                    ", not to the user running the program";
    process::runtimeError(error, host::Operation::none,
                          std::string(what) + " " + (folder.empty() ? "\"\"" : folder) + " of " + config);
}

}  // namespace door
