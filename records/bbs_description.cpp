/*
 * Converts a BBS tree's binary records to a line-based text description and back. Reading starts
 * from zeroed records and hands each trimmed line that is neither blank nor a comment to one
 * Reader, whose current section and column lists decide what the line means. Writing produces the
 * same syntax from the same field tables, so names and column order agree in both directions.
 * Passwords are the exception: they are written as a marker, which reads back as random letters.
 * Inside the reader an error travels as a message string, and an empty string means success.
 */
#include "records/bbs_description.h"

#include <algorithm>
#include <charconv>
#include <random>
#include <system_error>

#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/field.h"
#include "records/field_text.h"
#include "records/node_stats.h"
#include "records/user_record.h"

namespace records {
namespace {

constexpr std::string_view nodeColumn = "node";

// The sample's columns come first, then every other field in record order.
constexpr std::string_view sampleUserColumns[] = {"userName", "userLocation", "upBytes", "upFiles", "calls"};

// Gives the column order shared by usersHeading() and describeUser(); both must use it, or values
// would stand under the wrong names. The pointers refer to entries of the field table itself, not
// to copies.
std::vector<const Field*> allUserColumns() {
    std::vector<const Field*> out;
    for (std::string_view name : sampleUserColumns) out.push_back(&fieldNamed<UserFields>(name));
    for (const Field& f : fieldTable<UserFields>)
        if (std::find(std::begin(sampleUserColumns), std::end(sampleUserColumns), f.name) ==
            std::end(sampleUserColumns))
            out.push_back(&f);
    return out;
}

// Strips CR too, so descriptions with CR LF line ends read the same. The result is a view into the
// caller's text; a blank line gives an empty one.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Splits at each bar and keeps empty cells, so the count is one more than the number of bars: "a |
// | b" gives "a", "" and "b". The cells are views and live only as long as the line's text.
std::vector<std::string_view> cells(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto bar = line.find('|');
        out.push_back(trim(line.substr(0, bar)));
        if (bar == std::string_view::npos) return out;
        line.remove_prefix(bar + 1);
    }
}

// Filled with blanks to `width` characters (UTF-8: continuation bytes take
// no column).
std::string padded(std::string text, std::size_t width) {
    // Counts each byte that does not have the form 10xxxxxx. A letter stored as C3 A9 counts once,
    // since A9 & C0h is 80h.
    const std::size_t columns = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (columns < width) text.append(width - columns, ' ');
    return text;
}

// A password is shown only as set or unset. A set one is a line the sample
// maker reads, so a rebuilt tree has one set too: a placeholder of random
// letters, so that no tree it makes shares a password known beforehand.
constexpr std::string_view passwordSet = "set (not shown)";

std::string placeholderPassword(std::size_t capacity) {
    constexpr std::string_view letters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::string text;
    // The set has 32 characters, so the remainder of a 32-bit random number favours none of them.
    // A field with room for fewer than 12 is filled to its capacity.
    for (std::size_t i = 0; i < std::min<std::size_t>(capacity, 12); ++i) text += letters[random() % letters.size()];
    return text;
}

std::string fieldLines(std::span<const std::uint8_t> record, std::span<const Field> table) {
    std::string out;
    for (const Field& f : table) {
        if (f.secret) {
            // The field's first byte alone decides, and the password's text is never put into the
            // output. An unset one becomes a comment line, which readDescription() skips, so the
            // field stays zero when read back.
            if (record[f.offset] != 0) out += padded(std::string(f.name), 17) + " " + std::string(passwordSet) + "\n";
            else out += "# " + padded(std::string(f.name), 17) + " unset (not shown)\n";
        } else {
            const std::string value = fieldText(record, f);
            // An empty value leaves the name alone on its line, without trailing blanks;
            // fieldLine() reads that back as an empty value.
            out += (value.empty() ? std::string(f.name) : padded(std::string(f.name), 17) + " " + value) + "\n";
        }
    }
    return out;
}

// Widths that line the sample's columns up; longer values just push on.
std::size_t columnWidth(const Field& f) {
    std::size_t value = 0;
    switch (f.kind) {
        case FieldKind::text: value = f.capacity; break;
        // The longest 32-bit value, -2147483648, has 11 characters.
        case FieldKind::i32: value = 11; break;
        case FieldKind::real: value = 13; break;
        default: break;
    }
    // Never narrower than the name, as the heading is padded to this same width and its bars must
    // meet those of the rows.
    return std::max(value, f.name.size());
}

std::string row(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // When the last value is empty, trimming stops at the bar before it, so cells() still
        // finds the full number of columns.
        if (i > 0) out += " | ";
        out += values[i];
    }
    // The last value needs no padding.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
}

// Holds what one line leaves for the next: the section in force and the column lists that give the
// cells of later rows their meaning. It writes into the caller's tree, which must outlive it.
struct Reader {
    BbsTree& tree;
    std::string section;
    std::vector<const Field*> userColumns;
    std::vector<const Field*> nodeColumns;  // nullptr: the node number
    bool configSeen = false;

    std::string fieldLine(std::vector<std::uint8_t>& record, std::span<const Field> table, std::string_view line) {
        // Only the first blank or tab separates name and value, so blanks inside a value are kept.
        // A line with no gap has an empty value.
        const auto gap = line.find_first_of(" \t");
        const std::string_view name = line.substr(0, gap);
        const std::string_view value = gap == std::string_view::npos ? std::string_view() : trim(line.substr(gap));
        for (const Field& f : table) {
            if (f.name != name) continue;
            // The marker from fieldLines() is not stored as the password itself; each reading puts
            // in fresh random letters that fit the field.
            if (f.secret && value == passwordSet) return setFieldFromText(record, f, placeholderPassword(f.capacity));
            return setFieldFromText(record, f, value);
        }
        return "unknown field \"" + std::string(name) + "\"";
    }

    template <class Layout>
    std::string columnsLine(std::string_view list, std::vector<const Field*>& columns, bool withNode) {
        // The new list replaces the old one and applies to the rows after it; rows already read
        // keep their records. After an error the list may be incomplete, which does no harm
        // because reading ends there.
        columns.clear();
        bool nodeGiven = false;
        for (std::string_view name : cells(list)) {
            if (withNode && name == nodeColumn) {
                if (nodeGiven) return "column \"node\" given twice";
                nodeGiven = true;
                columns.push_back(nullptr);
                continue;
            }
            const Field* found = nullptr;
            for (const Field& f : fieldTable<Layout>)
                if (f.name == name) found = &f;
            if (found == nullptr) return "unknown column \"" + std::string(name) + "\"";
            if (std::find(columns.begin(), columns.end(), found) != columns.end())
                return "column \"" + std::string(name) + "\" given twice";
            columns.push_back(found);
        }
        // A node's record is filed under its number, which nodeLine() can take only from this
        // column.
        if (withNode && !nodeGiven) return "the columns of [nodes] include node";
        return {};
    }

    static std::string columnList(const std::vector<const Field*>& columns) {
        std::string out;
        for (const Field* f : columns) out += std::string(out.empty() ? "" : " | ") + std::string(f ? f->name : nodeColumn);
        return out;
    }

    std::string userLine(std::string_view line) {
        const auto c = cells(line);
        if (c.size() != userColumns.size())
            return "a user has " + std::to_string(userColumns.size()) + " columns: " + columnList(userColumns);
        // Starts from zeros, so fields without a column stay zero. The record joins the tree only
        // after every cell has been accepted, which keeps tree.users a row of whole records in the
        // order of the lines.
        std::vector<std::uint8_t> record(UserFields::recordSize, 0);
        for (std::size_t i = 0; i < c.size(); ++i)
            if (std::string e = setFieldFromText(record, *userColumns[i], c[i]); !e.empty()) return e;
        tree.users.insert(tree.users.end(), record.begin(), record.end());
        tree.hasUsers = true;
        return {};
    }

    std::string nodeLine(std::string_view line) {
        const auto c = cells(line);
        if (c.size() != nodeColumns.size())
            return "a node has " + std::to_string(nodeColumns.size()) + " columns: " + columnList(nodeColumns);
        std::vector<std::uint8_t> record(NodeStats::recordSize, 0);
        int node = 0;
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (nodeColumns[i] == nullptr) {
                auto [end, ec] = std::from_chars(c[i].data(), c[i].data() + c[i].size(), node);
                // The conversion must use up the whole cell: "12x" stops at the x and is refused,
                // as are an empty cell, 0 and 256.
                if (c[i].empty() || ec != std::errc() || end != c[i].data() + c[i].size() || node < 1 || node > 255)
                    return "not a number from 1 to 255: \"" + std::string(c[i]) + "\"";
            } else if (std::string e = setFieldFromText(record, *nodeColumns[i], c[i]); !e.empty()) {
                return e;
            }
        }
        // A second record for the same number is refused rather than replacing the first.
        if (!tree.nodeStats.emplace(node, std::move(record)).second)
            return "node " + std::to_string(node) + " given twice";
        return {};
    }

    std::string line(std::string_view line) {
        // The line must not be empty, as front() and back() need a character; readDescription()
        // skips empty ones. A lone "[" fails the test for the closing bracket, so the size less 2
        // cannot wrap below.
        if (line.front() == '[') {
            if (line.back() != ']') return "a section line is [name]";
            section = std::string(line.substr(1, line.size() - 2));
            if (section != "config" && section != "caller" && section != "users" && section != "nodes")
                return "unknown section [" + section + "]";
            // The heading alone counts, so an empty [users] section is still written out again by
            // describeTree().
            if (section == "users") tree.hasUsers = true;
            return {};
        }
        const std::string_view word = line.substr(0, line.find_first_of(" \t"));
        // The node number lives in the tree, not in the configuration record, so it is taken here
        // before fieldLine() would refuse it as an unknown field.
        if (section == "config" && word == nodeColumn) {
            const std::string_view value = trim(line.substr(word.size()));
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), tree.node);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() || tree.node < 1 ||
                tree.node > 225)
                return "not a number from 1 to 225: \"" + std::string(value) + "\"";
            return {};
        }
        if (section == "config") return fieldLine(tree.config, fieldTable<BbsConfig>, line);
        if (section == "caller") return fieldLine(tree.caller, fieldTable<DoorInfo>, line);
        if ((section == "users" || section == "nodes") && word == "columns") {
            const std::string_view list = trim(line.substr(word.size()));
            return section == "users" ? columnsLine<UserFields>(list, userColumns, false)
                                      : columnsLine<NodeStats>(list, nodeColumns, true);
        }
        if (section == "users") return userLine(line);
        if (section == "nodes") return nodeLine(line);
        return "text before the first section";
    }
};

}  // namespace

bool readDescription(std::string_view text, BbsTree& tree, DescriptionError& error) {
    // Whatever the tree held is lost, even if reading then fails; after a failure it holds what
    // came before the faulty line. The error is set only on failure.
    tree = BbsTree{};
    tree.config.assign(BbsConfig::recordSize, 0);
    tree.caller.assign(DoorInfo::recordSize, 0);
    Reader reader{tree, {}, {}, {}, false};
    // These columns hold until a columns line changes them. For nodes the order is the one
    // nodesHeading() and describeNode() write.
    for (std::string_view name : sampleUserColumns) reader.userColumns.push_back(&fieldNamed<UserFields>(name));
    reader.nodeColumns.push_back(nullptr);
    for (const Field& f : fieldTable<NodeStats>) reader.nodeColumns.push_back(&f);

    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so an error names the line as an editor shows it,
        // from 1.
        ++number;
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // A last line without a line end uses up all the text, which ends the loop. The line stays
        // valid, as only the view moves and not the characters.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (std::string message = reader.line(line); !message.empty()) {
            error = {number, message};
            return false;
        }
    }
    return true;
}

std::string describeConfig(int node, std::span<const std::uint8_t> record) {
    return "[config]\n" + padded(std::string(nodeColumn), 17) + " " + std::to_string(node) + "\n" +
           fieldLines(record, fieldTable<BbsConfig>);
}

std::string describeCaller(std::span<const std::uint8_t> record) {
    return "[caller]\n" + fieldLines(record, fieldTable<DoorInfo>);
}

std::string usersHeading() {
    std::vector<std::string> names;
    for (const Field* f : allUserColumns()) names.push_back(padded(std::string(f->name), columnWidth(*f)));
    return "[users]\ncolumns " + row(names);
}

std::string describeUser(std::span<const std::uint8_t> record) {
    // Built once and kept, as the column order is the same for each user.
    static const std::vector<const Field*> columns = allUserColumns();
    std::vector<std::string> values;
    for (const Field* f : columns) {
        std::string v = fieldText(record, *f);
        // Numbers right-aligned, texts left-aligned.
        const std::size_t width = columnWidth(*f);
        if (f->kind == FieldKind::text) v = padded(v, width);
        else if (v.size() < width) v.insert(0, width - v.size(), ' ');
        values.push_back(v);
    }
    // "columns" is 8 characters wide; the rows start under the first name.
    return "        " + row(values);
}

std::string nodesHeading() {
    std::string out = "[nodes]\ncolumns " + std::string(nodeColumn);
    for (const Field& f : fieldTable<NodeStats>) out += " | " + std::string(f.name);
    return out + "\n";
}

std::string describeNode(int node, std::span<const std::uint8_t> record) {
    std::vector<std::string> values{std::to_string(node)};
    for (const Field& f : fieldTable<NodeStats>) values.push_back(fieldText(record, f));
    return "        " + row(values);
}

std::string describeTree(const BbsTree& tree) {
    std::string out;
    // A record shorter than its full size is left out, section heading included. After
    // readDescription() both records have their full size, so [config] and [caller] are written
    // even when the text had neither.
    if (tree.config.size() >= BbsConfig::recordSize) out += describeConfig(tree.node, tree.config);
    if (tree.caller.size() >= DoorInfo::recordSize) out += describeCaller(tree.caller);
    if (tree.hasUsers) {
        out += usersHeading();
        const std::span<const std::uint8_t> users(tree.users);
        // Steps by whole records and ignores a partial one at the end: two and a half records give
        // two users.
        for (std::size_t at = 0; at + UserFields::recordSize <= users.size(); at += UserFields::recordSize)
            out += describeUser(users.subspan(at, UserFields::recordSize));
    }
    if (!tree.nodeStats.empty()) {
        out += nodesHeading();
        for (const auto& [node, record] : tree.nodeStats)
            if (record.size() >= NodeStats::recordSize) out += describeNode(node, record);
    }
    return out;
}

}  // namespace records
