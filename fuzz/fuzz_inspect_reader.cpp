// The inspector's reader on a BBS tree built from the input (the whole-run
// input format). After every reading:
//   - no file of the tree changed or appeared;
//   - the text reads back through the sample maker's reader, and the records
//     read back describe as the same text (passwords aside, which the text
//     only says are set or unset);
//   - every field but the passwords reads back as the tree holds it;
//   - every JSON line is one object, without raw control characters;
//   - the ranking gives places 1, 2, ... to the positive keys, larger keys
//     first and file order among equal ones, and the chart rows to the
//     first 11 of them, as the chart's own table says;
//   - every --check line, the run's predicted outcome last, is one line of
//     printable ASCII, whatever the names and texts hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/failure_host.h"
#include "host/real_host.h"
#include "inspect/bbs_files.h"
#include "inspect/report.h"
#include "inspect/predicted_run.h"
#include "records/bbs_config.h"
#include "records/bbs_description.h"
#include "records/door_info.h"
#include "records/field.h"
#include "records/field_text.h"
#include "records/node_stats.h"
#include "records/user_record.h"
#include "support/bbs_tree.h"
#include "support/check.h"
#include "support/in_process.h"

namespace {

using fuzz::check;

std::string withoutComments(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.starts_with("#")) out += std::string(line) + "\n";
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out;
}

template <class Layout>
void checkFields(const std::vector<std::uint8_t>& original, const std::vector<std::uint8_t>& back, const char* what) {
    for (const records::Field& f : records::fieldTable<Layout>) {
        if (f.secret) continue;
        if (records::fieldText(original, f) != records::fieldText(back, f))
            fuzz::fail(std::string(what) + " " + std::string(f.name) + " does not read back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::BbsTree input = fuzz::decodeTree(data, size);
    const std::filesystem::path& root = fuzz::scratchDirectory();
    const fuzz::LaidOutTree laid = fuzz::layOut(input, root);
    const auto before = fuzz::snapshotFiles(root);

    // Drive C: is the scratch directory, the home of the tree.
    host::RealHost realHost(laid.settings.drives);
    host::FailureHost host(realHost, laid.settings.failCall);
    const inspect::BbsTree tree = inspect::readTree(host, "C:", laid.node.value_or(1));
    std::string text;
    inspect::Problems problems;
    inspect::printText(tree, [&](std::string_view s) { text += s; }, problems);
    std::string json;
    inspect::printJson(tree, [&](std::string_view s) { json += s; }, problems);
    const std::vector<std::string> damage = inspect::checkTree(tree);
    const inspect::RunOutcome outcome = inspect::predictRun(host, tree, laid.settings);
    check(fuzz::snapshotFiles(root) == before, "the inspector changed the tree");
    std::vector<std::string> lines = damage;
    lines.insert(lines.end(), outcome.notes.begin(), outcome.notes.end());
    lines.push_back(inspect::runLine(outcome));
    for (const std::string& line : lines)
        check(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }),
              "a --check line is not one line of printable ASCII: " + fuzz::printable(line));

    records::BbsTree back;
    records::DescriptionError error;
    if (!records::readDescription(text, back, error))
        fuzz::fail("the text does not read back, line " + std::to_string(error.line) + ": " + error.message);
    std::string again;
    if (!tree.config.record.empty()) {
        again += records::describeConfig(back.node, back.config);
        checkFields<records::BbsConfig>(tree.config.record, back.config, "config");
    }
    if (!tree.caller.record.empty()) {
        again += records::describeCaller(back.caller);
        checkFields<records::DoorInfo>(tree.caller.record, back.caller, "caller");
    }
    if (tree.users && tree.users->readable() && tree.users->info.kind == files::PathKind::regularFile) {
        again += records::usersHeading();
        const std::span<const std::uint8_t> users(back.users);
        std::size_t at = 0;
        inspect::forEachUser(*tree.users, [&](std::uint64_t, std::span<const std::uint8_t> r) {
            check(at + records::UserFields::recordSize <= users.size(), "a user is missing from the text");
            const std::vector<std::uint8_t> original(r.begin(), r.end());
            const std::vector<std::uint8_t> copy(users.begin() + static_cast<std::ptrdiff_t>(at),
                                                 users.begin() + static_cast<std::ptrdiff_t>(at + r.size()));
            checkFields<records::UserFields>(original, copy, "user");
            at += r.size();
        });
        check(at == users.size(), "the text has users the file has not");
        for (std::size_t i = 0; i < users.size(); i += records::UserFields::recordSize)
            again += records::describeUser(users.subspan(i, records::UserFields::recordSize));
    }
    bool heading = false;
    for (const inspect::BbsFile& f : tree.nodeStats) {
        if (f.record.empty()) continue;
        if (!heading) again += records::nodesHeading();
        heading = true;
        check(back.nodeStats.count(f.number) == 1, "a node file is missing from the text");
        again += records::describeNode(f.number, back.nodeStats[f.number]);
        checkFields<records::NodeStats>(f.record, back.nodeStats[f.number], "node");
    }
    if (withoutComments(again) != withoutComments(text))
        fuzz::fail("the records read back describe differently:\n" + fuzz::printable(text) + "\n---\n" +
                   fuzz::printable(again));

    for (std::size_t start = 0; start < json.size();) {
        const auto end = json.find('\n', start);
        check(end != std::string::npos && json[start] == '{' && json[end - 1] == '}', "a JSON line is not one object");
        for (std::size_t i = start; i < end; ++i)
            check(static_cast<unsigned char>(json[i]) >= 0x20, "a raw control character in JSON");
        start = end + 1;
    }

    if (tree.users && tree.users->readable() && tree.users->info.kind == files::PathKind::regularFile) {
        host::FileError readError;
        const inspect::Ranking ranking = inspect::rankUsers(*tree.users, readError);
        const auto& order = ranking.order;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const inspect::RankKey& u = order[i];
            const int place = ranking.place(i);
            if (place == 0) {
                check(u.upBytes <= 0 && !ranking.onChart(i), "a user without upload has a place");
                continue;
            }
            check(place == static_cast<int>(i + 1), "places are not 1, 2, ...");
            check(ranking.onChart(i) == (place <= 11), "the chart rows are not the first 11 places");
            if (i > 0 && ranking.place(i - 1) != 0) {
                check(order[i - 1].upBytes >= u.upBytes, "a smaller key ranks higher");
                if (order[i - 1].upBytes == u.upBytes) check(order[i - 1].record < u.record, "ties out of file order");
            }
        }
    }
    (void)damage;
    return 0;
}
