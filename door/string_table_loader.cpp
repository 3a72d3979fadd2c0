#include "door/string_table_loader.h"

#include <span>
#include <string>

#include "door/bbs_config_loader.h"
#include "door/kit.h"
#include "text/kit_text.h"
#include "files/files.h"
#include "process/run_report.h"
#include "process/runtime.h"

namespace door {

namespace {

// The block and place of record i (1 to 200): records 1-50, 51-99, 100-150
// and 151-200 go to the four blocks in turn.
std::span<std::uint8_t> recordPlace(const records::DoorBlocks& blocks, int i) {
    std::uint8_t* block = blocks.stringBlock1;
    int first = 1;
    if (i >= 151) {
        block = blocks.stringBlock4;
        first = 151;
    } else if (i >= 100) {
        block = blocks.stringBlock3;
        first = 100;
    } else if (i >= 51) {
        block = blocks.stringBlock2;
        first = 51;
    }
    return {block + static_cast<std::size_t>(i - first) * stringRecordSize, stringRecordSize};
}

}  // namespace

StringTableLoad loadStringTable(DoorKit& k) {
    confineConfigFolder(k, k.bbsConfig.stringTablePath.str(), "string table path");
    const std::string name = k.bbsConfig.stringTablePath.str() + "\\STRS" +
                             text::numberToText(k.doorInfo.stringTableNumber, 0).str() + "." +
                             k.nodeText;
    files::RecordFile file;
    if (host::FileError error = file.open(k.host, name, stringRecordSize, k.recordOpenMode)) {
        // Not there is skipped; an open the host could not make stops.
        if (!host::meansAbsent(error)) process::runtimeError(error, host::Operation::open, name);
        process::warnRefusedOpen(name, error, "reading and writing");
        files::noteAbsentFile(k.host, name);
        return {std::move(error)};
    }
    const records::DoorBlocks& blocks = *k.doorBlocks;
    for (int i = 1; i <= 150; ++i) {
        if (host::FileError error = file.read(recordPlace(blocks, i))) {
            process::runtimeError(error, host::Operation::read, "record " + std::to_string(i) + " of " + name);
        }
    }
    StringTableLoad result{{}, true};
    for (int i = 151; i <= 200; ++i) {
        if (file.read(recordPlace(blocks, i))) {
            result.whole = false;
            break;
        }
    }
    if (host::FileError error = file.close()) process::runtimeError(error, host::Operation::close, name);
    return result;
}

}  // namespace door
