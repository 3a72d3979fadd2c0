#include "boards/record_walk.h"

#include <algorithm>
#include <vector>

#include "files/read_only_file.h"

namespace boards {

ReadFailure walkRecords(host::Host& host, const std::string& hostPath, std::size_t recordSize, std::int64_t first,
                        const RecordVisit& visit, ReadNotes& notes, const WalkLimits& limits) {
    ReadFailure failure;
    files::ReadOnlyFile file;
    if (host::FileError e = file.openHostPath(host, hostPath)) {
        failure.error = std::move(e);
        return failure;
    }
    const std::size_t perBlock = std::max<std::size_t>(limits.recordsPerBlock, 1);
    std::vector<std::uint8_t> block(perBlock * recordSize);
    std::vector<std::uint8_t> check(perBlock * recordSize);
    std::int64_t number = first;
    std::int64_t tornAt = -1;  // the record a visit asked to read again
    int unsettled = 0;         // reads in a row that found the file moving
    for (;;) {
        files::ReadOnlyFile::Stamp before;
        files::ReadOnlyFile::Stamp after;
        if (host::FileError e = file.stamp(before)) {
            failure.error = std::move(e);
            return failure;
        }
        const std::uint64_t offset = static_cast<std::uint64_t>(number) * recordSize;
        if (offset >= before.size) return failure;
        const std::size_t whole =
            static_cast<std::size_t>(std::min<std::uint64_t>((before.size - offset) / recordSize, perBlock));
        if (whole == 0) {
            ++notes.skipped;
            if (notes.firstSkip.empty())
                notes.firstSkip = "record " + std::to_string(number) + " is cut short: " +
                                  std::to_string(before.size - offset) + " of " + std::to_string(recordSize) + " bytes";
            return failure;
        }
        std::size_t got = 0;
        host::FileError e = file.readAt(offset, std::span(block.data(), whole * recordSize), got);
        // A read cut short by the file shrinking under us shows as a moved stamp.
        if (e && e.number != host::errReadPastEnd) {
            failure.error = std::move(e);
            return failure;
        }
        if (limits.afterRead) limits.afterRead(number);
        std::size_t again = 0;
        if (got == whole * recordSize) {
            host::FileError ce = file.readAt(offset, std::span(check.data(), whole * recordSize), again);
            if (ce && ce.number != host::errReadPastEnd) {
                failure.error = std::move(ce);
                return failure;
            }
        }
        if (host::FileError se = file.stamp(after)) {
            failure.error = std::move(se);
            return failure;
        }
        if (!(before == after) || got != whole * recordSize || again != got ||
            !std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got), check.begin())) {
            if (++unsettled >= limits.readsPerBlock) {
                failure.damage = "the file changed under each of " + std::to_string(limits.readsPerBlock) +
                                 " reads of record " + std::to_string(number) + " on; run again later";
                return failure;
            }
            ++notes.rereads;
            continue;
        }
        unsettled = 0;
        std::size_t taken = 0;
        while (taken < whole) {
            const std::int64_t at = number + static_cast<std::int64_t>(taken);
            const std::span<const std::uint8_t> record(block.data() + taken * recordSize, recordSize);
            // A record read again is taken or skipped whatever the visit
            // says: the walk never reads one record a third time for it.
            if (!visit(at, record, at == tornAt) && at != tornAt) {
                tornAt = at;
                break;
            }
            ++taken;
        }
        number += static_cast<std::int64_t>(taken);
        if (taken < whole) ++notes.rereads;
    }
}

}  // namespace boards
