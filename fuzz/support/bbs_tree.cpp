/*
 * Turns raw fuzz bytes into a tree of BBS files and the settings to run it with. decodeTree walks
 * the tagged chunks with Reader, which never fails on short input, so any byte string gives a
 * tree. encodeTree writes the same format back, chunk by chunk, so the two must change together.
 * layOut then writes the tree to disk, fixes the paths inside the configuration record and works
 * out where a finished chart should land. It applies only the home, FOSSIL, argument and file
 * choices; the heap, screen and failure choices stay in BbsTree for the caller.
 */
#include "support/bbs_tree.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "support/check.h"
#include "support/in_process.h"
#include "support/reference.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// Offsets the harness sets in every configuration record it lays out.
constexpr std::size_t configSize = 10000;
constexpr std::size_t offStringTablePath = 113;
constexpr std::size_t offDataPath = 174;
constexpr std::size_t offCapturePath = 723;
constexpr std::size_t doorInfoSize = 1453;
constexpr std::size_t offStringTableNumber = 400;
constexpr std::size_t stringRecordSize = 256;
constexpr std::size_t maxSparseSize = 12000;  // a record and a little more

// Cursor over the input that gives zeros or shortened strings once the bytes run out, so the
// decoders need no length checks of their own. pos never passes size, because bytes() clips n
// first.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool done() const { return pos >= size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::uint16_t word() {
        // The low byte is read in its own statement because the operands of | have no fixed
        // evaluation order. A single byte left at the end counts as the low one.
        std::uint16_t lo = byte();
        return static_cast<std::uint16_t>(lo | (byte() << 8));
    }
    std::string bytes(std::size_t n) {
        n = std::min(n, size - std::min(pos, size));
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
};

// Every pass of the loop consumes at least one byte, so it ends on any payload. Patch bytes beyond
// the file are dropped and later patches overwrite earlier ones. For example, size 5 with a patch
// "ABCD" at offset 3 stores A and B at 3 and 4 and loses C and D.
std::string expandSparse(const std::string& payload) {
    Reader r{reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()};
    std::size_t fileSize = std::min<std::size_t>(r.word(), maxSparseSize);
    std::string file(fileSize, '\0');
    while (!r.done()) {
        std::size_t offset = r.word();
        std::string patch = r.bytes(r.byte());
        for (std::size_t i = 0; i < patch.size() && offset + i < file.size(); ++i) file[offset + i] = patch[i];
    }
    return file;
}

void putWord(std::string& out, std::size_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// The inverse of expandSparse: zeros are skipped, and each run of other bytes becomes a patch of
// at most 255 bytes, the limit of its 8-bit length. "A", "B", zero, "C" becomes size 4, patch (0,
// 2, "AB") and patch (3, 1, "C"). A longer run simply continues in the next patch.
std::string sparse(const std::string& file) {
    std::string out;
    putWord(out, file.size());
    std::size_t i = 0;
    while (i < file.size()) {
        if (file[i] == '\0') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < file.size() && end - i < 255 && file[end] != '\0') ++end;
        putWord(out, i);
        out += static_cast<char>(end - i);
        out.append(file, i, end - i);
        i = end;
    }
    return out;
}

void putChunk(std::string& out, char t, std::string_view payload) {
    // The length field has 16 bits; a longer payload would be written with a wrapped length, and
    // the decoder would then take payload bytes for chunk headers.
    check(payload.size() <= 0xFFFF, "a chunk longer than 65535 bytes");
    out += t;
    putWord(out, payload.size());
    out.append(payload);
}

// Keeps the first six characters that can occur in a number, so "1/2x34567" becomes "123456".
// layOut may use the result as a file name ending, and the set holds neither a dot nor a path
// separator.
std::string filteredArgument(const std::string& raw) {
    std::string arg;
    for (char c : raw) {
        if (std::string_view(" +-$0123456789ABCDEFabcdef").find(c) != std::string_view::npos) arg += c;
        if (arg.size() == 6) break;
    }
    return arg;
}

// Writes a length byte and then the text, leaving the record's size and the bytes behind the text
// as they were. "C:\CAP" at 723 puts 6 there and the characters at 724 to 729. The caller must
// make sure that the record reaches that far and that the text is under 256 bytes.
void putText(std::string& record, std::size_t offset, std::string_view text) {
    record[offset] = static_cast<char>(text.size());
    record.replace(offset + 1, text.size(), text);
}

}  // namespace

// When a tag occurs twice the last chunk wins, except for node statistics, which are collected in
// order up to eight.
BbsTree decodeTree(const std::uint8_t* data, std::size_t size) {
    BbsTree tree;
    Reader r{data, size};
    while (!r.done()) {
        char t = static_cast<char>(r.byte());
        std::string payload = r.bytes(r.word());
        switch (t) {
            case tag::options: {
                // Choices are reduced modulo the table sizes, so every byte value is a valid
                // index: 9 for the chart argument gives 9 % 7 = 2, "QUICK". Bytes missing from a
                // short payload read as 0. The reading order must match the order in encodeTree.
                Reader o{reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()};
                tree.tolvenForm = o.byte() % 3;
                tree.chartArgument = o.byte() % std::size(chartArguments);
                tree.dataPathForm = o.byte() % std::size(dataPaths);
                tree.flags = o.byte();
                tree.heapChoice = o.byte() % std::size(heapSizes);
                tree.failError = o.byte() % std::size(injectedErrors);
                tree.failCall = o.word();
                break;
            }
            case tag::nodeArgument: tree.nodeArgument = filteredArgument(payload); break;
            case tag::config: tree.config = expandSparse(payload); break;
            case tag::doorInfo: tree.doorInfo = expandSparse(payload); break;
            case tag::sxDoor: tree.sxDoor = expandSparse(payload); break;
            case tag::users: tree.users = payload; break;
            case tag::nodeStats:
                if (tree.nodeStats.size() < 8) tree.nodeStats.push_back(payload);
                break;
            case tag::colourFile: tree.colourFile = payload; break;
            case tag::stringTable: {
                Reader s{reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()};
                std::size_t records = s.byte();
                std::size_t extra = s.byte();
                std::string file(records * stringRecordSize + extra, '\0');
                // The contents are computed, as the chunk carries only the size. Byte j of record
                // k is (7j + k) mod 256, so neighbouring records differ at each position; record 2
                // starts with the byte 2.
                for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 + i / 256);
                tree.stringTable = file;
                break;
            }
            case tag::previousChart: tree.previousChart = payload; break;
            case tag::captureFile: tree.captureFile = payload; break;
            default: break;  // unknown chunks are skipped
        }
    }
    return tree;
}

std::string encodeTree(const BbsTree& tree) {
    std::string out;
    std::string options;
    for (std::uint8_t b : {tree.tolvenForm, tree.chartArgument, tree.dataPathForm, tree.flags, tree.heapChoice,
                           tree.failError})
        options += static_cast<char>(b);
    putWord(options, tree.failCall);
    putChunk(out, tag::options, options);
    if (tree.nodeArgument) putChunk(out, tag::nodeArgument, *tree.nodeArgument);
    if (tree.config) putChunk(out, tag::config, sparse(*tree.config));
    if (tree.doorInfo) putChunk(out, tag::doorInfo, sparse(*tree.doorInfo));
    if (tree.sxDoor) putChunk(out, tag::sxDoor, sparse(*tree.sxDoor));
    if (tree.users) putChunk(out, tag::users, *tree.users);
    for (const std::string& stats : tree.nodeStats) putChunk(out, tag::nodeStats, stats);
    if (tree.colourFile) putChunk(out, tag::colourFile, *tree.colourFile);
    if (tree.stringTable) {
        // Only the size goes out, since decodeTree rebuilds the bytes from its pattern: a table of
        // 600 bytes is written as 2 records and 88 extra. Contents that differ from the pattern do
        // not survive a round trip.
        std::string s;
        s += static_cast<char>(std::min<std::size_t>(tree.stringTable->size() / stringRecordSize, 255));
        s += static_cast<char>(tree.stringTable->size() % stringRecordSize);
        putChunk(out, tag::stringTable, s);
    }
    if (tree.previousChart) putChunk(out, tag::previousChart, *tree.previousChart);
    if (tree.captureFile) putChunk(out, tag::captureFile, *tree.captureFile);
    return out;
}

// The range is tested after the cut to 16 bits, so "65537" gives node 1. "$1F" gives 31, while
// "226", "-1" and an empty text give nullopt.
std::optional<int> nodeNumberOf(std::string_view argument) {
    std::optional<std::int16_t> n = reference::textToNumber(argument);
    if (!n || *n < 1 || *n > 225) return std::nullopt;
    return *n;
}

LaidOutTree layOut(const BbsTree& tree, const fs::path& root) {
    // Comes before anything is created, and also moves the current directory out of the WORK
    // directory that an earlier call entered.
    emptyScratchDirectory();
    LaidOutTree out;
    const fs::path data = root / "DATA";
    out.dataDirectory = data;
    std::error_code ec;
    fs::create_directories(data, ec);
    fs::create_directories(root / "WORK", ec);
    fs::create_directories(root / "STRS", ec);
    fs::create_directories(root / "CAP", ec);
    // "QUICK" and "quick" name files without a directory, so the chart paths worked out below hold
    // only while WORK is the current directory.
    fs::current_path(root / "WORK", ec);

    out.settings.drives.set('C', root.string());
    static constexpr const char* tolvenForms[] = {"C:", "C:\\", nullptr};
    if (!(tree.flags & BbsTree::noTolven))
        out.home = tolvenForms[tree.tolvenForm] ? tolvenForms[tree.tolvenForm] : root.string();
    out.settings.tolven = out.home;
    out.settings.fossil.absent = (tree.flags & BbsTree::fossilAbsent) != 0;

    const std::string argument = tree.nodeArgument.value_or("1");
    if (!argument.empty()) out.arguments.push_back(argument);
    std::string_view chartArgument = chartArguments[tree.chartArgument];
    // Without a first argument there is no second one either.
    if (!chartArgument.empty() && !argument.empty())
        out.arguments.push_back(chartArgument == "\x01" ? std::string() : std::string(chartArgument));
    out.node = nodeNumberOf(argument);
    // An argument that gives no node still gets its other files, under the ending 0; only the
    // numbered CONFIG file is left out.
    const std::string nodeText = out.node ? std::to_string(*out.node) : std::string("0");

    if (tree.config) {
        std::string config = *tree.config;
        // The size test also guarantees that the three offsets lie inside the record, as putText
        // requires.
        if (config.size() >= configSize) {
            putText(config, offStringTablePath, "C:\\STRS");
            putText(config, offDataPath, dataPaths[tree.dataPathForm]);
            putText(config, offCapturePath, "C:\\CAP");
        }
        if (out.node) writeFile(root / ("CONFIG." + nodeText), config);
        // For "$1F" the tree then holds CONFIG.31 and CONFIG.$1F with the same bytes.
        if ((tree.flags & BbsTree::configAsTyped) && !argument.empty())
            writeFile(root / ("CONFIG." + argument), config);
    }
    if (tree.doorInfo) writeFile(data / ("TOLDOOR." + nodeText), *tree.doorInfo);
    if (tree.sxDoor) writeFile(data / ("SXDOOR." + nodeText), *tree.sxDoor);
    if (tree.users) writeFile(data / "USERS.DAT", *tree.users);
    for (std::size_t i = 0; i < tree.nodeStats.size(); ++i)
        writeFile(data / ("bbs" + std::to_string(i + 1) + ".dat"), tree.nodeStats[i]);
    if (tree.colourFile) {
        writeFile(root / "WORK" / "TALROW.INI", *tree.colourFile);
        out.hasColourFile = true;
    }
    if (tree.stringTable) {
        int table = 0;
        // The table number comes from the door record only when that record is complete, otherwise
        // it is 0. The cast matters where char is signed: byte C8h must name table 200, not -56.
        if (tree.doorInfo && tree.doorInfo->size() >= doorInfoSize)
            table = static_cast<std::uint8_t>((*tree.doorInfo)[offStringTableNumber]);
        writeFile(root / "STRS" / ("STRS" + std::to_string(table) + "." + nodeText), *tree.stringTable);
    }
    if (tree.captureFile) writeFile(root / "CAP" / ("TOLCAP." + nodeText), *tree.captureFile);

    // Where a finished chart lands.
    switch (tree.chartArgument) {
        case 0:
        case 6:
            if (tree.dataPathForm <= 2) out.chartFile = data / "talrow.pcb";
            break;
        case 1: out.chartFile = root / "OUT.PCB"; break;
        case 2: out.chartFile = root / "WORK" / "QUICK"; break;
        case 3: out.chartFile = root / "WORK" / "quick"; break;
        default: break;
    }
    // Has to follow the switch, since the old chart must sit exactly where the new one will land.
    if (tree.previousChart && out.chartFile) writeFile(*out.chartFile, *tree.previousChart);
    return out;
}

}  // namespace fuzz
