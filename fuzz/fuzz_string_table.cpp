// The string table loader on a file made from the input, with a host call
// failing when the input asks for it. Input: table number, node number,
// failing call and error, then the file's bytes. Without a failure: fewer
// than 150 records stop the run with error 100; 150 to 199 records load and
// give 1; 200 or more give 0. Every record read stands in its block at its
// place, and nothing else of the blocks changes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/kit.h"
#include "machine/machine.h"
#include "door/string_table_loader.h"
#include "files/files.h"
#include "process/heap.h"
#include "records/door_state.h"
#include "support/bbs_tree.h"
#include "support/check.h"
#include "support/in_process.h"

namespace {

using fuzz::check;
constexpr std::uint8_t untouched = 0xA5;

struct Block {
    std::uint8_t* data;
    std::size_t size;
    int first;  // the first record it holds
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t table = data[0];
    const std::uint8_t node = static_cast<std::uint8_t>(data[1] % 225 + 1);
    const unsigned failCall = data[2] % 16;
    const int failError = fuzz::injectedErrors[data[3] % std::size(fuzz::injectedErrors)];
    const std::string file(reinterpret_cast<const char*>(data + 4), size - 4);

    fuzz::emptyScratchDirectory();
    const auto& dir = fuzz::scratchDirectory();
    fuzz::writeFile(dir / ("STRS" + std::to_string(table) + "." + std::to_string(node)), file);

    // The table's folder is drive C:, so the path in the configuration's
    // counted string is short whatever the scratch directory's path.
    fuzz::RunSetup setup;
    setup.settings.drives.set('C', dir.string());
    door::DoorKit kit(fuzz::freshProgram(setup), fuzz::programHost());
    kit.setNode(node);
    kit.doorInfo.stringTableNumber = table;
    kit.bbsConfig.stringTablePath.assign("C:");
    static records::DoorBlocks blocks;
    std::vector<Block> layout = {{nullptr, records::stringBlock1Size, 1},
                                 {nullptr, records::stringBlock2Size, 51},
                                 {nullptr, records::stringBlock3Size, 100},
                                 {nullptr, records::stringBlock4Size, 151}};
    for (Block& b : layout) {
        b.data = static_cast<std::uint8_t*>(kit.heap.allocate(b.size));
        std::fill_n(b.data, b.size, untouched);
    }
    blocks.stringBlock1 = layout[0].data;
    blocks.stringBlock2 = layout[1].data;
    blocks.stringBlock3 = layout[2].data;
    blocks.stringBlock4 = layout[3].data;
    kit.doorBlocks = &blocks;

    const bool injected = failCall != 0 && failError != 0;
    if (injected) fuzz::programHost().failCall(failCall, failError);
    door::StringTableLoad result{{-1}};
    std::optional<int> stop = fuzz::runStopping([&] { result = door::loadStringTable(kit); });
    kit.doorBlocks = nullptr;

    const std::size_t records = file.size() / door::stringRecordSize;
    std::size_t loaded = 0;
    if (!injected) {
        if (records < 150) {
            check(stop == 100, "a table of fewer than 150 records did not stop with error 100");
            loaded = records;
        } else {
            check(!stop, "a table of 150 records or more stopped the run");
            check(!result.openError && result.whole == (records >= 200), "wrong result for the table's length");
            loaded = std::min<std::size_t>(records, 200);
        }
    } else {
        if (stop) check(fuzz::documentedExitCode(*stop) && *stop != 0 && *stop != 1, "an undocumented stop");
        else check(!result.openError || result.openError.number == failError, "an open error other than the injected one");
        loaded = 0;  // a failed read may leave part of a record; only check the untouched tail
    }
    // Records read stand at their place; the rest of the blocks are untouched.
    for (const Block& b : layout) {
        for (std::size_t off = 0; off < b.size; ++off) {
            std::size_t record = static_cast<std::size_t>(b.first) + off / door::stringRecordSize;
            std::size_t byte = (record - 1) * door::stringRecordSize + off % door::stringRecordSize;
            if (record <= loaded) {
                if (b.data[off] != static_cast<std::uint8_t>(file[byte])) fuzz::fail("record " + std::to_string(record) + " not at its place");
            } else if (record == records + 1 && (stop || injected)) {
                // The record a stopping read was filling: its bytes do not matter.
            } else if (!injected || record > records) {
                if (b.data[off] != untouched) fuzz::fail("block bytes of record " + std::to_string(record) + " changed");
            }
        }
    }
    return 0;
}
