#include "inspect/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

#include "chart/ranking.h"
#include "codec/cp437.h"
#include "codec/json_text.h"
#include "files/read_only_file.h"
#include "process/runtime.h"
#include "codec/shown_name.h"
#include "records/bbs_config.h"
#include "records/bbs_description.h"
#include "records/bytes.h"
#include "records/door_info.h"
#include "records/field.h"
#include "records/field_text.h"
#include "records/node_stats.h"
#include "records/string_table.h"
#include "records/user_record.h"

namespace inspect {
namespace {

using records::Field;
using records::FieldKind;
using Record = std::span<const std::uint8_t>;

const char* kindName(FileKind kind) {
    switch (kind) {
        case FileKind::config: return "config";
        case FileKind::caller: return "caller";
        case FileKind::sxDoor: return "sxDoor";
        case FileKind::users: return "user";
        case FileKind::nodeStats: return "nodeStats";
        case FileKind::stringTable: return "stringTable";
    }
    return "";
}

// The file's DOS name as messages and comments show it: one line, nothing a
// terminal would act on.
std::string shown(const BbsFile& f) { return codec::shownName(f.name); }

}  // namespace

std::string errorText(const host::FileError& error) {
    return "error " + std::to_string(error.number) + ": " + (error.reason.empty() ? host::describe(error) : error.reason);
}

namespace {

// Why a file gives no record, in one line; empty when it gives one.
std::string unreadable(const BbsFile& f) {
    using files::PathKind;
    switch (f.info.kind) {
        case PathKind::missing: return shown(f) + ": not there";
        case PathKind::directory: return shown(f) + ": a directory, not a file";
        case PathKind::other: return shown(f) + ": not a regular file (a FIFO, device or socket is not read)";
        case PathKind::regularFile: break;
    }
    if (f.openError) return shown(f) + ": cannot be opened (" + errorText(f.openError) + ")";
    if (f.kind != FileKind::users && f.record.empty())
        return shown(f) + ": " + std::to_string(f.info.size) + " bytes, shorter than one record of " +
               std::to_string(f.recordSize()) + " bytes";
    return {};
}

// A file the run needs or that is there but cannot be read is a problem; an
// optional file that is simply not there is not.
bool required(const BbsFile& f) { return f.kind == FileKind::config || f.kind == FileKind::users; }

void note(const BbsFile& f, Problems& problems) {
    std::string why = unreadable(f);
    if (why.empty()) return;
    if (f.present() || required(f)) problems.push_back(why);
}

std::string comment(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        out += "# " + std::string(text.substr(start, end - start)) + "\n";
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// --- text -------------------------------------------------------------------

void usersText(const BbsFile& f, const Sink& out, Problems& problems) {
    if (!f.readable()) return;
    out("# " + shown(f) + "\n");
    out(records::usersHeading());
    std::string batch;
    const host::FileError error = forEachUser(f, [&](std::uint64_t, Record r) {
        batch += records::describeUser(r);
        if (batch.size() > 65536) {
            out(batch);
            batch.clear();
        }
    });
    out(batch);
    if (error) problems.push_back(shown(f) + ": read failed (" + errorText(error) + ")");
    if (f.partialBytes() != 0)
        out("# " + std::to_string(f.partialBytes()) + " bytes after the last whole record are not read\n");
    if (f.wholeRecords() == 0)
        problems.push_back(shown(f) + ": no whole record (" + std::to_string(f.info.size) + " bytes)");
}

void fileText(const BbsFile& f, const Sink& out, Problems& problems, bool& nodesHeading) {
    note(f, problems);
    if (f.kind == FileKind::users) return usersText(f, out, problems);
    if (f.record.empty()) return;
    switch (f.kind) {
        case FileKind::config: out("# " + shown(f) + "\n" + records::describeConfig(f.number, f.record)); break;
        case FileKind::caller: out("# " + shown(f) + "\n" + records::describeCaller(f.record)); break;
        case FileKind::sxDoor:
            // The sample maker writes no second file; its fields stay readable
            // as comments.
            out("# " + shown(f) + ", taken over by the run in place of TOLDOOR:\n" +
                comment(records::describeCaller(f.record)));
            break;
        case FileKind::nodeStats:
            if (!nodesHeading) out(records::nodesHeading());
            nodesHeading = true;
            out(records::describeNode(f.number, f.record));
            break;
        case FileKind::stringTable:
            out("# " + shown(f) + ": " + std::to_string(f.wholeRecords()) + " records of " +
                std::to_string(f.recordSize()) + " bytes\n");
            break;
        case FileKind::users: break;
    }
}

// --- JSON -------------------------------------------------------------------

std::string jsonString(std::string_view cp437) { return codec::jsonString(codec::cp437ToUtf8(cp437, false)); }

}  // namespace

// A host path in JSON, byte for byte: every character of the string is one
// byte of the path (U+0000-U+00FF), so any path reads back exactly, whatever
// its encoding; the bytes outside 20h-7Eh, and '<', '>' and '&', are written
// as \u00XX escapes.
std::string jsonBytes(std::string_view bytes) {
    constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c <= 0x7E && c != '<' && c != '>' && c != '&') {
            out += ch;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\"";
}

namespace {

std::string jsonValue(Record r, const Field& f) {
    if (f.secret) return r[f.offset] != 0 ? "\"set\"" : "\"unset\"";
    switch (f.kind) {
        case FieldKind::text: {
            const std::size_t length = std::min<std::size_t>(r[f.offset], f.capacity);
            return jsonString(std::string_view(reinterpret_cast<const char*>(r.data() + f.offset + 1), length));
        }
        case FieldKind::character: return jsonString(std::string(1, static_cast<char>(r[f.offset])));
        case FieldKind::boolean: return r[f.offset] != 0 ? "true" : "false";
        case FieldKind::real: {
            const double v = records::doubleAt(r, f.offset);
            return std::isfinite(v) ? records::fieldText(r, f) : "null";
        }
        case FieldKind::bytes: return "\"" + records::fieldText(r, f) + "\"";
        default: return records::fieldText(r, f);
    }
}

template <class Layout>
std::string jsonObject(const BbsFile& f, std::string_view extra, Record r) {
    std::string out = "{\"file\":" + jsonBytes(f.hostPath) + ",\"record\":\"" + kindName(f.kind) + "\"";
    out += extra;
    for (const Field& field : records::fieldTable<Layout>)
        out += ",\"" + std::string(field.name) + "\":" + jsonValue(r, field);
    return out + "}\n";
}

void fileJson(const BbsFile& f, const Sink& out, Problems& problems) {
    note(f, problems);
    if (!f.readable()) return;
    const std::string number = std::to_string(f.number);
    switch (f.kind) {
        case FileKind::config:
            if (!f.record.empty()) out(jsonObject<records::BbsConfig>(f, ",\"node\":" + number, f.record));
            break;
        case FileKind::caller:
        case FileKind::sxDoor:
            if (!f.record.empty()) out(jsonObject<records::DoorInfo>(f, ",\"node\":" + number, f.record));
            break;
        case FileKind::nodeStats:
            if (!f.record.empty()) out(jsonObject<records::NodeStats>(f, ",\"node\":" + number, f.record));
            break;
        case FileKind::stringTable:
            out("{\"file\":" + jsonBytes(f.hostPath) + ",\"record\":\"stringTable\",\"table\":" + number +
                ",\"records\":" + std::to_string(f.wholeRecords()) + "}\n");
            break;
        case FileKind::users: {
            std::string batch;
            const host::FileError error = forEachUser(f, [&](std::uint64_t n, Record r) {
                batch += jsonObject<records::UserFields>(f, ",\"number\":" + std::to_string(n), r);
                if (batch.size() > 65536) {
                    out(batch);
                    batch.clear();
                }
            });
            out(batch);
            if (error) problems.push_back(shown(f) + ": read failed (" + errorText(error) + ")");
            if (f.wholeRecords() == 0)
                problems.push_back(shown(f) + ": no whole record (" + std::to_string(f.info.size) + " bytes)");
            break;
        }
    }
}

template <class Visit>
void eachFile(const BbsTree& tree, Visit&& visit) {
    visit(tree.config);
    if (tree.config.record.empty()) return;
    visit(tree.caller);
    if (tree.sxDoor) visit(*tree.sxDoor);
    if (tree.users) visit(*tree.users);
    for (const BbsFile& f : tree.nodeStats) visit(f);
    if (tree.stringTable) visit(*tree.stringTable);
}

// --- check ------------------------------------------------------------------


// A record file the run opens: it is opened for reading and writing, so a
// read-only one stops the run; one shorter than a record stops it with 100.
void checkRecordFile(const BbsFile& f, std::vector<std::string>& found) {
    using files::PathKind;
    if (!f.present()) return;
    if (f.info.kind == PathKind::directory || f.info.kind == PathKind::other) {
        const char* what = f.kind == FileKind::config  ? "; the run's start-up check does not find it (exit status 1)"
                           : f.kind == FileKind::users ? "; the run stops with run-time error 5"
                                                       : "; the run skips it";
        found.push_back(unreadable(f) + what);
        return;
    }
    // The run stops where the open is required, and skips the file
    // otherwise, as if it were not there.
    if (!f.info.writable) {
        const char* what = f.kind == FileKind::users || f.kind == FileKind::nodeStats
                               ? " and stops with run-time error 5"
                           : f.kind == FileKind::config ? ", so it goes on without it and has no data path"
                                                        : ", so it goes on without it";
        // Mode 000 and the like: neither read nor written by anyone but root.
        found.push_back(shown(f) +
                        (f.info.readBits ? ": read-only; the run opens record files for reading and writing"
                                         : ": not readable (no read or write permission bit); the run opens record "
                                           "files for reading and writing") +
                        what);
    }
    if (f.openError) found.push_back(unreadable(f));
}

template <class Layout>
void checkTexts(const std::string& where, Record r, std::vector<std::string>& found) {
    for (const Field& f : records::fieldTable<Layout>) {
        if (f.kind != FieldKind::text) continue;
        const std::uint8_t length = records::storedLength(r, f);
        if (length > f.capacity)
            found.push_back(where + " " + std::string(f.name) + ": length byte " + std::to_string(length) +
                            " above the capacity " + std::to_string(f.capacity) + " (read as " +
                            std::to_string(f.capacity) + ")");
    }
}

void checkNegative(const std::string& where, Record r, std::span<const std::string_view> names,
                   std::span<const Field> table, std::vector<std::string>& found) {
    for (const Field& f : table) {
        if (f.kind != FieldKind::i32 || std::find(names.begin(), names.end(), f.name) == names.end()) continue;
        const std::int32_t v = records::i32At(r, f.offset);
        if (v < 0) found.push_back(where + " " + std::string(f.name) + ": negative (" + std::to_string(v) + ")");
    }
}

void checkShort(const BbsFile& f, std::vector<std::string>& found) {
    if (f.readable() && f.info.kind == files::PathKind::regularFile && f.record.empty() &&
        f.kind != FileKind::users && f.kind != FileKind::stringTable)
        found.push_back(unreadable(f) + "; the run stops with run-time error 100");
}

void checkCaller(const BbsFile& f, std::vector<std::string>& found) {
    checkRecordFile(f, found);
    checkShort(f, found);
    if (f.record.empty()) return;
    checkTexts<records::DoorInfo>(shown(f), f.record, found);
    constexpr std::string_view counts[] = {"uploadFiles", "downloadFiles", "secondsLeft"};
    checkNegative(shown(f), f.record, counts, records::fieldTable<records::DoorInfo>, found);
}

// The bytes 00h-1Fh and 7Fh of a text field, each once, in the order they
// first appear ("\x1B \x07"); empty when there are none.
std::string controlBytes(Record r, const Field& field) {
    const std::size_t length = std::min<std::size_t>(r[field.offset], field.capacity);
    std::array<bool, 256> seen{};
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = r[field.offset + 1 + i];
        if ((c >= 0x20 && c != 0x7F) || seen[c]) continue;
        seen[c] = true;
        constexpr char hex[] = "0123456789ABCDEF";
        out += out.empty() ? "\\x" : " \\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

void checkUsers(const BbsFile& f, std::vector<std::string>& found) {
    if (!f.present()) {
        found.push_back(shown(f) + ": not there; the run stops with run-time error " +
                        std::to_string(f.info.error ? f.info.error.number : 2));
        return;
    }
    checkRecordFile(f, found);
    if (!f.readable() || f.info.kind != files::PathKind::regularFile) return;
    if (f.wholeRecords() == 0) {
        found.push_back(shown(f) + ": no whole record (" + std::to_string(f.info.size) +
                        " bytes); the run stops with run-time error 100");
        return;
    }
    if (f.partialBytes() != 0)
        found.push_back(shown(f) + ": a partial record of " + std::to_string(f.partialBytes()) +
                        " bytes at the end (ignored)");
    constexpr std::string_view counts[] = {"upBytes", "upFiles", "calls"};
    constexpr std::string_view texts[] = {"userName", "userLocation"};
    const std::string name = shown(f);
    forEachUser(f, [&](std::uint64_t n, Record r) {
        const std::string where = name + " record " + std::to_string(n);
        checkTexts<records::UserFields>(where, r, found);
        checkNegative(where, r, counts, records::fieldTable<records::UserFields>, found);
        for (std::string_view text : texts) {
            const std::string controls = controlBytes(r, records::fieldNamed<records::UserFields>(text));
            if (!controls.empty())
                found.push_back(where + " " + std::string(text) + ": holds control bytes " + controls +
                                " (written as blanks in the chart)");
        }
    });
}

// In a tree the run reads bbs1.dat, bbs2.dat, ... up to the first missing
// number; a file named on its own is looked at alone.
void checkNodes(const std::vector<BbsFile>& files, bool inTree, std::vector<std::string>& found) {
    int expected = 1;
    bool gap = false;
    for (const BbsFile& f : files) {
        if (inTree && f.number != expected) gap = true;
        if (gap) {
            found.push_back(shown(f) + ": after a gap (no " + (expected == 1 ? std::string("bbs1.dat, so no footer at all")
                                                                            : "bbs" + std::to_string(expected) + ".dat") +
                            "); not read");
            continue;
        }
        ++expected;
        checkRecordFile(f, found);
        checkShort(f, found);
        if (f.record.empty()) continue;
        constexpr std::string_view counts[] = {"weekCalls",   "weekUpFiles", "weekDnFiles",
                                               "weekUpBytes", "weekDnBytes", "monthCalls"};
        checkNegative(shown(f), f.record, counts, records::fieldTable<records::NodeStats>, found);
    }
}

void checkStrings(const BbsFile& f, std::vector<std::string>& found) {
    checkRecordFile(f, found);
    if (!f.readable() || f.info.kind != files::PathKind::regularFile) return;
    if (f.wholeRecords() < static_cast<std::uint64_t>(records::stringTableRequiredRecords))
        found.push_back(shown(f) + ": " + std::to_string(f.wholeRecords()) + " records, fewer than " +
                        std::to_string(records::stringTableRequiredRecords) +
                        "; the run stops with run-time error 100 unless QUICK is given");
}

void checkConfig(const BbsFile& f, std::vector<std::string>& found) {
    if (!f.present()) {
        found.push_back(shown(f) + ": not there; the run's start-up check fails (exit status 1)");
        return;
    }
    checkRecordFile(f, found);
    checkShort(f, found);
    if (!f.record.empty()) checkTexts<records::BbsConfig>(shown(f), f.record, found);
}

}  // namespace

void printText(const BbsTree& tree, const Sink& out, Problems& problems) {
    bool nodesHeading = false;
    eachFile(tree, [&](const BbsFile& f) { fileText(f, out, problems, nodesHeading); });
}

void printText(const BbsFile& file, const Sink& out, Problems& problems) {
    bool nodesHeading = false;
    fileText(file, out, problems, nodesHeading);
}

void printJson(const BbsTree& tree, const Sink& out, Problems& problems) {
    eachFile(tree, [&](const BbsFile& f) { fileJson(f, out, problems); });
}

void printJson(const BbsFile& file, const Sink& out, Problems& problems) { fileJson(file, out, problems); }

bool Ranking::onChart(std::size_t i) const { return i < placed && i < chart::RankTable::chartSlots; }

Ranking rankUsers(const BbsFile& users, host::FileError& error) {
    constexpr std::uint64_t mostRecords = std::numeric_limits<std::uint32_t>::max();
    Ranking ranking;
    error = {};
    if (users.wholeRecords() > mostRecords) {
        error = {host::errReadPastEnd};
        return ranking;
    }
    ranking.order.reserve(static_cast<std::size_t>(users.wholeRecords()));
    chart::RankTable table;
    // The record each slot of the chart's table holds (0: empty). The table
    // keeps copies of fields, not record numbers, so the numbers follow its
    // entries: the first slot whose key rankUser changed is where the record
    // went in, and the slots behind it moved down by one.
    std::array<std::uint32_t, chart::RankTable::slotCount> holder{};
    bool tooMany = false;
    error = forEachUser(users, [&](std::uint64_t n, Record r) {
        if (n > mostRecords) {
            tooMany = true;
            return;
        }
        const records::UserRecord record(r);
        const std::int32_t key = record.upBytes();
        ranking.order.push_back({key, static_cast<std::uint32_t>(n)});
        if (key <= table.slots.back().upBytes) return;  // rankUser leaves the table as it is
        std::array<std::int32_t, chart::RankTable::slotCount> before{};
        for (std::size_t i = 0; i < before.size(); ++i) before[i] = table.slots[i].upBytes;
        chart::rankUser(table, record);
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (table.slots[i].upBytes == before[i]) continue;
            std::move_backward(holder.begin() + static_cast<std::ptrdiff_t>(i), holder.end() - 1, holder.end());
            holder[i] = static_cast<std::uint32_t>(n);
            break;
        }
    });
    if (!error && tooMany) error = {host::errReadPastEnd};

    // Places 1 to 20 are the table's slots. The vector is in file order, so a
    // slot's record is at its number - 1; those are taken out (record 0) and
    // put in front once the rest is in order.
    std::vector<RankKey> slots;
    for (std::uint32_t record : holder) {
        if (record == 0) break;
        slots.push_back(ranking.order[record - 1]);
        ranking.order[record - 1].record = 0;
    }
    std::erase_if(ranking.order, [](const RankKey& k) { return k.record == 0; });
    // The users the table has no slot for never reach the chart; they are
    // numbered on from 21 by the same rule (larger keys first, file order
    // among equal ones), then come those who uploaded nothing, in file order.
    std::sort(ranking.order.begin(), ranking.order.end(), [](const RankKey& a, const RankKey& b) {
        const bool aRanks = a.upBytes > 0, bRanks = b.upBytes > 0;
        if (aRanks != bRanks) return aRanks;
        if (aRanks && a.upBytes != b.upBytes) return a.upBytes > b.upBytes;
        return a.record < b.record;
    });
    ranking.order.insert(ranking.order.begin(), slots.begin(), slots.end());
    ranking.placed = static_cast<std::size_t>(
        std::find_if(ranking.order.begin(), ranking.order.end(), [](const RankKey& k) { return k.upBytes <= 0; }) -
        ranking.order.begin());
    return ranking;
}

void printRank(const Ranking& ranking, const BbsFile& users, bool json, const Sink& out, host::FileError& error) {
    auto right = [](std::string s, std::size_t width) { return std::string(width - std::min(width, s.size()), ' ') + s; };
    error = {};
    std::string text;
    if (!json) text = "place | chart | record | upBytes     | userName\n";
    files::ReadOnlyFile file;
    if (!ranking.order.empty())
        error = users.host != nullptr ? file.open(*users.host, users.name) : host::FileError{host::errAccessDenied};
    // The names are read back a batch of places at a time, each batch in
    // file order.
    const Field& nameField = records::fieldNamed<records::UserFields>("userName");
    constexpr std::size_t batch = 4096;
    std::vector<std::pair<std::uint32_t, std::size_t>> byRecord;
    std::vector<std::string> names(batch);
    std::vector<std::uint8_t> raw(nameField.width());
    bool unranked = false;
    for (std::size_t start = 0; start < ranking.order.size() && !error; start += batch) {
        const std::size_t count = std::min(batch, ranking.order.size() - start);
        byRecord.clear();
        for (std::size_t i = 0; i < count; ++i) byRecord.emplace_back(ranking.order[start + i].record, i);
        std::sort(byRecord.begin(), byRecord.end());
        for (const auto& [record, i] : byRecord) {
            std::size_t got = 0;
            const std::uint64_t at = (std::uint64_t{record} - 1) * records::UserRecord::recordSize + nameField.offset;
            if ((error = file.readAt(at, raw, got))) break;
            const std::size_t length = std::min<std::size_t>(raw[0], nameField.capacity);
            names[i].assign(reinterpret_cast<const char*>(raw.data() + 1), length);
        }
        if (error) break;
        for (std::size_t i = 0; i < count; ++i) {
            const RankKey& u = ranking.order[start + i];
            const int place = ranking.place(start + i);
            const bool onChart = ranking.onChart(start + i);
            if (json) {
                text += "{\"place\":" + (place ? std::to_string(place) : std::string("null")) +
                        ",\"chart\":" + (onChart ? "true" : "false") + ",\"record\":" + std::to_string(u.record) +
                        ",\"upBytes\":" + std::to_string(u.upBytes) + ",\"userName\":" + jsonString(names[i]) + "}\n";
            } else {
                unranked = unranked || place == 0;
                text += right(place ? std::to_string(place) : "-", 5) + " | " + (onChart ? "yes  " : "no   ") + " | " +
                        right(std::to_string(u.record), 6) + " | " + right(std::to_string(u.upBytes), 11) + " | " +
                        records::textValue(names[i]) + "\n";
            }
            if (text.size() > 65536) {
                out(text);
                text.clear();
            }
        }
    }
    if (unranked) text += "# -: nothing uploaded (upBytes 0 or below), so never ranked\n";
    out(text);
}

std::vector<std::string> checkTree(const BbsTree& tree) {
    std::vector<std::string> found;
    checkConfig(tree.config, found);
    if (tree.config.record.empty()) return found;
    checkCaller(tree.caller, found);
    if (tree.sxDoor) checkCaller(*tree.sxDoor, found);
    if (tree.users) checkUsers(*tree.users, found);
    checkNodes(tree.nodeStats, true, found);
    if (tree.stringTable) checkStrings(*tree.stringTable, found);
    return found;
}

std::vector<std::string> checkFile(const BbsFile& file) {
    std::vector<std::string> found;
    switch (file.kind) {
        case FileKind::config: checkConfig(file, found); break;
        case FileKind::caller:
        case FileKind::sxDoor: checkCaller(file, found); break;
        case FileKind::users: checkUsers(file, found); break;
        case FileKind::nodeStats: checkNodes({file}, false, found); break;
        case FileKind::stringTable: checkStrings(file, found); break;
    }
    return found;
}

}  // namespace inspect
