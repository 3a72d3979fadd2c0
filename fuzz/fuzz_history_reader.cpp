// The history reader on a database file made of the input: whatever the file
// holds (not SQLite, damaged pages, another schema, hostile chunks), opening,
// listing and reading end with snapshots and rows or a one-line problem,
// never a crash. After every reading:
//   - the file is unchanged (the reader only reads);
//   - every counter read is 0 or more and every name at most 255 bytes;
//   - a top list over a snapshot's rows holds at most its rows, largest
//     value first;
//   - a period's start, whatever the snapshots' times, is not after its end;
//   - a problem names the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "support/check.h"
#include "support/in_process.h"
#include "lists/counters.h"
#include "lists/top_list.h"
#include "lists/period_window.h"

namespace {

using fuzz::check;

constexpr std::size_t snapshotLimit = 8;
constexpr std::size_t rowLimit = 20000;

void checkProblem(const history::HistoryProblem& p, const std::string& path) {
    check(p.message.find(path) != std::string::npos, "a problem without the file's name");
    check(p.message.find('\n') == std::string::npos, "a problem of more than one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::emptyScratchDirectory();
    const std::string path = (fuzz::scratchDirectory() / "top.db").string();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile(path, bytes);

    {
        history::HistoryFile history;
        history::HistoryProblem p = history.open(path, false, 0);
        if (!p) p = history.beginRead();
        std::vector<history::SnapshotInfo> snapshots;
        if (!p) p = history.snapshots(snapshots);
        if (p) checkProblem(p, path);
        for (std::size_t i = 0; !p && i < snapshots.size() && i < snapshotLimit; ++i) {
            // A period's start as the history finds it, whatever the times.
            for (const std::int64_t days : {1, 7, 9999}) {
                std::optional<history::SnapshotInfo> start;
                const std::int64_t latest = lists::latestStart(lists::Period{"d", days, 0}, snapshots[i].taken);
                p = history.newestAtMost(latest, start);
                if (p) break;
                check(!start || start->taken <= latest, "a period that starts after its end");
            }
            if (p) {
                checkProblem(p, path);
                break;
            }
            (void)history::utcTimeText(snapshots[i].taken);
            const lists::ListRules rules{static_cast<lists::Key>(i % 6), 1 + i * 13 % lists::maxRows, i % 2 == 1, nullptr};
            lists::TopList list(rules);
            history::SnapshotRows rows;
            p = history.rows(snapshots[i].id, rows);
            history::CounterRow row;
            for (std::size_t n = 0; !p && n < rowLimit && rows.next(row, p); ++n) {
                check(row.name.size() <= 255, "a name longer than 255 bytes");
                for (std::int64_t c : row.counters) check(c >= 0, "a negative counter");
                check(row.slot >= 0, "a negative slot");
                const lists::Counters counters = lists::Counters::fromArray(row.counters);
                lists::TopRow entry;
                entry.user = {row.slot, row.name};
                entry.figures = counters;
                entry.value = lists::valueOf(rules.key, counters);
                list.offer(std::move(entry));
            }
            if (p) checkProblem(p, path);
            check(list.rows().size() <= rules.top, "a list longer than its rows");
            for (std::size_t r = 1; r < list.rows().size(); ++r)
                check(lists::compare(list.rows()[r - 1].value, list.rows()[r].value) >= 0, "a list out of order");
        }
        history.close();
    }
    const auto after = fuzz::readFile(path);
    check(after && *after == bytes, "the reader changed the history");
    return 0;
}
