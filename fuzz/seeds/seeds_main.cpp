// tallyrow-fuzz-seeds OUTDIR: writes the seed corpus of every fuzz target to
// OUTDIR/<target>/<seed name>. Every seed is built here from named fields (the
// test builders, the chart's own line writers), so no binary input is kept
// in the repository.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart/chart_file.h"
#include "chart/rank_rows.h"
#include "chart/colour_codes.h"
#include "chart/node_totals.h"
#include "chart/ranking.h"
#include "history/history_file.h"
#include "support/bbs_config_builder.h"
#include "support/bbs_tree.h"
#include "support/door_info_builder.h"
#include "support/enigma_user_base.h"
#include "support/mystic_user_builder.h"
#include "support/node_stats_builder.h"
#include "support/synchronet_user_builder.h"
#include "support/user_record_builder.h"
#include "support/wwiv_user_builder.h"
#include "live/board_drop_files.h"

namespace {

namespace fs = std::filesystem;
using testkit::BbsConfigBuilder;
using testkit::DoorInfoBuilder;
using testkit::NodeStatsBuilder;
using testkit::UserRecordBuilder;

fs::path outDir;

std::string str(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::path dir = outDir / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string users(const std::vector<UserRecordBuilder>& list) { return str(testkit::usersFile(list)); }

std::vector<UserRecordBuilder> keys(const std::vector<std::int32_t>& upBytes) {
    std::vector<UserRecordBuilder> list;
    for (std::size_t i = 0; i < upBytes.size(); ++i)
        list.push_back(UserRecordBuilder().name("USER " + std::to_string(i + 1)).location("TOWN").upBytes(upBytes[i])
                           .upFiles(static_cast<std::int32_t>(i)).calls(static_cast<std::int32_t>(i * 3)));
    return list;
}

// The three rows of the chart's own example, and a few more.
std::vector<UserRecordBuilder> exampleUsers() {
    return {UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
            UserRecordBuilder().name("TOM").upBytes(100),
            UserRecordBuilder().name("A VERY LONG NAME THAT GOES ON").location("THE GROUP").upBytes(999).upFiles(123456).calls(1234),
            UserRecordBuilder().name("BIG").location("X").upBytes(1234567890).upFiles(1234567).calls(-5),
            UserRecordBuilder().name("NEGATIVE").upBytes(-1),
            UserRecordBuilder().name("HOSTILE", 255).location("LENGTH", 200).upBytes(50)};
}

std::string nodeStats(std::int32_t upBytes, std::int32_t upFiles, std::int32_t dnBytes, std::int32_t dnFiles,
                      std::int32_t weekCalls, std::int32_t monthCalls) {
    return str(NodeStatsBuilder().weekUpBytes(upBytes).weekUpFiles(upFiles).weekDnBytes(dnBytes).weekDnFiles(dnFiles)
                   .weekCalls(weekCalls).monthCalls(monthCalls).bytes());
}

BbsConfigBuilder uartConfig() {
    return BbsConfigBuilder().comDriver(2).comPort(1).comBaudRate(2400).comParity('N').comDataBits(8).comStopBits(1)
        .statusForeground(15).statusBackground(1).statusHighlight(14).use25Lines(1);
}

DoorInfoBuilder caller() {
    return DoorInfoBuilder().userName("SYSOP").userLocation("HOME").userPassword("SECRET").conferenceAccess("ABC")
        .graphicsMode("ANS").screenLines(24).securityLevel(110).uploadFiles(12).downloadFiles(3)
        .uploadBytes(1234567.5).downloadBytes(42).secondsLeft(3599).statusBarOn().doorNodeNumber(3);
}

std::string defaultColourFile() {
    std::string ini;
    for (std::string_view code : {"@X13", "@X05", "@X01", "@X03", "@X07", "@X05", "@X04", "@X03", "@X01"})
        ini += std::string(code) + "\r\n";
    return ini;
}

void recordSeeds() {
    seed("fuzz_bbs_config", "uart", str(uartConfig().dataPath("C:\\BBS\\DATA").stringTablePath("C:\\BBS\\STRS").bytes()));
    seed("fuzz_bbs_config", "fossil", str(BbsConfigBuilder().comDriver(1).comPort(2).comBaudRate(9600).comParity('e')
                                              .comDataBits(7).comStopBits(2).useSxDoor(1).bytes()));
    seed("fuzz_bbs_config", "override", str(uartConfig().comIrq(5).comBaseAddress("$2E8").comVector("13").bytes()));
    seed("fuzz_bbs_config", "hostile-lengths", str(BbsConfigBuilder().stringTablePath("S", 255).dataPath("D", 255)
                                                       .capturePath("C", 255).comVector("1", 200).vipPassword("V", 99).bytes()));
    seed("fuzz_bbs_config", "short", str(BbsConfigBuilder().fileSize(9999).bytes()));

    std::string bar = {7, 1, 15, 1};
    seed("fuzz_door_info", "caller-page-1", str(caller().bytes()) + bar);
    for (std::uint8_t page : {2, 3, 4, 9, 10, 11, 14, 16, 0}) {
        std::string pageBar = {15, 4, 14, static_cast<char>(page)};
        seed("fuzz_door_info", "caller-page-" + std::to_string(page), str(caller().highlightUser().captureOn().flagF2().bytes()) + pageBar);
    }
    seed("fuzz_door_info", "hostile-lengths", str(DoorInfoBuilder().userName("N", 255).userLocation("L", 255)
                                                      .userPassword("P", 255).graphicsMode("ANSI", 9).statusBarOn().bytes()) + bar);
    seed("fuzz_door_info", "bar-off", str(caller().statusBarOn(0).bytes()));

    seed("fuzz_user_record", "example", users(exampleUsers()));
    seed("fuzz_user_record", "five", users(keys({5, 3, 8, 1, 4})));
    seed("fuzz_user_record", "ties", users(keys({7, 7, 7, 0, 7})));
    std::vector<std::int32_t> ascending, descending;
    for (int i = 1; i <= 25; ++i) {
        ascending.push_back(i);
        descending.push_back(26 - i);
    }
    seed("fuzz_user_record", "ascending-25", users(keys(ascending)));
    seed("fuzz_user_record", "descending-25", users(keys(descending)));
    seed("fuzz_user_record", "none-positive", users(keys({0, -1, 0, -2147483647 - 1})));

    seed("fuzz_node_stats", "example", nodeStats(1234567, 12, 98765432, 4321, 345, 1500));
    seed("fuzz_node_stats", "three-nodes", nodeStats(1, 2, 3, 4, 5, 6) + nodeStats(1000, 12345, 0, 0, 99999, 1234567) +
                                               nodeStats(1234567890, 0, 1234567890, 1, 2, 3));
    seed("fuzz_node_stats", "wraps", nodeStats(2147483647, 2147483647, -2147483647 - 1, -5, 2147483647, -1) +
                                         nodeStats(2147483647, 2147483647, -2147483647 - 1, -5, 2147483647, -1));
    seed("fuzz_node_stats", "zeros", nodeStats(0, 0, 0, 0, 0, 0));

    for (std::size_t records : {0, 149, 150, 151, 199, 200, 201}) {
        std::string header = {0, 3, 0, 0};  // table 0, node 4, no failure
        seed("fuzz_string_table", "records-" + std::to_string(records), header + std::string(records * 256, 'S'));
    }
    seed("fuzz_string_table", "partial-last", std::string{1, 1, 0, 0} + std::string(160 * 256 + 100, 'P'));
    seed("fuzz_string_table", "read-fails", std::string{0, 0, 5, 4} + std::string(200 * 256, 'F'));

    seed("fuzz_talrow_ini", "defaults", defaultColourFile());
    seed("fuzz_talrow_ini", "three-lines", "@X1F\r\n@X2E\r\n@X3D\r\n");
    seed("fuzz_talrow_ini", "long-lines", "@X1F and more\r\nABCDEFG\nxy\r\n\r\n");
    seed("fuzz_talrow_ini", "empty", "");
    seed("fuzz_talrow_ini", "no-last-line-end", "@X01\r\n@X02");
    seed("fuzz_talrow_ini", "stray-cr", "@X\r01\r\r\n\r");
    seed("fuzz_talrow_ini", "end-mark", "@X01\r\n\x1A@X02\r\n");
}

// Text helper inputs: the text first, then the bytes the harness takes from
// the end for its numbers and switches.
void textSeeds() {
    const std::string tail = std::string("\x01\x00\x00\x40\x09\x10\x00\x00\x00\x00\x00\x01\x00\x03\x00\x05", 16);
    for (std::string_view text : {"$2E8", " 12", "-5", "+7", "65537", "$FFFF", "$", "2E8", "12a", "2147483647",
                                  "2147483648", "-2147483648", "$FFFFFFFF", "$100000000", "C:\\TOLVEN\\\\", "quick", "", "  "}) {
        std::string name = "text-" + std::to_string(std::hash<std::string_view>{}(text) % 100000);
        seed("fuzz_kit_text", name, std::string(text) + tail);
    }
    for (std::string_view text : {"1234567890", "123456", "1234567", "7", "1234", "<12.345", "SYSOP"})
        seed("fuzz_chart_text", "text-" + std::string(text.substr(0, 4)), std::string(text) + tail);
}

void displaySeeds() {
    const chart::ColourCodes codes = chart::defaultColourCodes();
    std::string file;
    for (const std::string& line : chart::chartHeaderLines(codes)) file += line + "\r\n";
    chart::RankEntry entry;
    entry.userName.assign("SYSOP");
    entry.userLocation.assign("HOME");
    entry.upBytes = 1234567;
    entry.upFiles = 12;
    entry.calls = 7;
    file += chart::rankRowLine(1, entry, codes) + "\r\n";
    chart::NodeTotals totals;
    totals.weekUpBytes = 1234567;
    totals.weekUpFiles = 12;
    totals.weekDnBytes = 98765432;
    totals.weekDnFiles = 4321;
    totals.weekCalls = 345;
    totals.monthCalls = 1500;
    for (const std::string& line : chart::footerLines(totals, codes)) file += line + "\r\n";
    seed("fuzz_display_file", "chart", file);
    seed("fuzz_display_file", "codes", "@X1F@x2e@XZZ@X1@CLS@@CLS\r\nA\nB\r\rC\x1A" "after");
    seed("fuzz_display_file", "wrap", std::string(80, 'W') + "\r\n" + std::string(161, 'V'));
}

// Whole-run trees.
struct Tree {
    fuzz::BbsTree t;
    Tree() {
        t.nodeArgument = "3";
        t.config = str(uartConfig().bytes());
        t.doorInfo = str(caller().bytes());
        t.users = users(exampleUsers());
        t.nodeStats = {nodeStats(1234567, 12, 98765432, 4321, 345, 1500), nodeStats(1, 2, 3, 4, 5, 6)};
    }
};

void wholeRunSeeds() {
    // The inspector reads the same trees.
    auto put = [](const std::string& name, const fuzz::BbsTree& t) {
        seed("fuzz_whole_run", name, fuzz::encodeTree(t));
        seed("fuzz_inspect_reader", name, fuzz::encodeTree(t));
    };
    {
        Tree x;
        x.t.previousChart = "an older chart\r\n";
        put("uart-node-3", x.t);
    }
    {
        Tree x;
        x.t.config = str(BbsConfigBuilder().comDriver(1).comPort(1).comBaudRate(2400).comParity('N').comDataBits(8)
                             .comStopBits(1).bytes());
        put("fossil", x.t);
        x.t.flags = fuzz::BbsTree::fossilAbsent;
        put("fossil-absent", x.t);
    }
    {
        Tree x;
        x.t.config = str(uartConfig().comIrq(5).comBaseAddress("$2E8").comVector("13").bytes());
        x.t.chartArgument = 1;
        x.t.previousChart = "previous\r\n";
        put("uart-override", x.t);
    }
    {
        Tree x;
        x.t.flags = fuzz::BbsTree::noTolven;
        put("no-tolven", x.t);
    }
    for (std::string arg : {"0", "226", "abc", "03", " 12", "$0A", ""}) {
        Tree x;
        x.t.nodeArgument = arg;
        x.t.flags = fuzz::BbsTree::configAsTyped;
        put("argument-" + std::to_string(std::hash<std::string>{}(arg) % 100000), x.t);
    }
    {
        Tree x;
        x.t.users = "";
        x.t.previousChart = "kept\r\n";
        put("empty-users", x.t);
        x.t.users = users(keys({5, 3})) + std::string(500, 'x');
        put("users-2500", x.t);
        x.t.users.reset();
        put("no-users", x.t);
    }
    {
        Tree x;
        x.t.chartArgument = 2;  // QUICK
        x.t.colourFile = "@X1F\r\n@X2E\r\n@X3D\r\n";
        put("quick-three-codes", x.t);
        x.t.chartArgument = 3;
        x.t.colourFile = defaultColourFile();
        put("quick-lower", x.t);
    }
    {
        Tree x;
        x.t.doorInfo = str(caller().captureOn().stringTableNumber(2).bytes());
        x.t.captureFile = std::string("old capture\r\n\x1A", 14);
        x.t.stringTable = std::string(150 * 256, 's');
        put("capture-and-strings", x.t);
        x.t.captureFile.reset();
        x.t.stringTable = std::string(149 * 256, 's');
        put("capture-new-short-strings", x.t);
    }
    {
        Tree x;
        x.t.config = str(uartConfig().useSxDoor(1).bytes());
        x.t.sxDoor = str(caller().userName("FROM SXDOOR").bytes());
        put("sxdoor", x.t);
        x.t.doorInfo.reset();
        put("sxdoor-only", x.t);
    }
    for (std::uint8_t chart : {4, 5, 6}) {
        Tree x;
        x.t.chartArgument = chart;
        put("chart-argument-" + std::to_string(chart), x.t);
    }
    for (std::uint8_t form : {1, 2, 3, 4}) {
        Tree x;
        x.t.dataPathForm = form;
        x.t.tolvenForm = static_cast<std::uint8_t>(form % 3);
        put("data-path-" + std::to_string(form), x.t);
    }
    for (std::uint8_t heap : {1, 2, 3}) {
        Tree x;
        x.t.heapChoice = heap;
        put("heap-" + std::to_string(heap), x.t);
    }
    {
        Tree x;
        x.t.config = str(BbsConfigBuilder().use25Lines(0).bytes());
        x.t.flags = fuzz::BbsTree::tallScreen;
        put("fifty-rows", x.t);
        x.t.config = str(BbsConfigBuilder().fileSize(9999).bytes());
        put("short-config", x.t);
        x.t.doorInfo = std::string(1452, '\0');
        x.t.config = str(uartConfig().bytes());
        put("short-door-info", x.t);
        Tree y;
        y.t.nodeStats = {nodeStats(1, 1, 1, 1, 1, 1), std::string(349, '\0')};
        put("short-node-stats", y.t);
    }
    for (std::uint8_t error = 1; error < std::size(fuzz::injectedErrors); ++error) {
        for (std::uint16_t call : {1, 4, 9, 15, 22}) {
            Tree x;
            x.t.failError = error;
            x.t.failCall = static_cast<std::uint16_t>(call - 1);  // the harness adds 1
            x.t.previousChart = "previous\r\n";
            x.t.colourFile = defaultColourFile();
            put("fail-" + std::to_string(call) + "-" + std::to_string(fuzz::injectedErrors[error]), x.t);
        }
    }
}

}  // namespace

// Histories as tallyrow-top writes them: empty, one small snapshot, two
// snapshots of several chunks, names of every length.
void historySeeds() {
    const fs::path file = outDir / "history-seed.db";
    auto make = [&](const std::string& name, int snapshots, int users) {
        fs::remove(file);
        history::HistoryFile history;
        if (history.open(file.string(), true, 0)) return;
        for (int s = 0; s < snapshots; ++s) {
            std::int64_t id = 0;
            if (history.beginWrite() || history.addSnapshot(1798000000 + s * 604800, id)) return;
            history::CounterSet totals{};
            for (int u = 0; u < users; ++u) {
                history::CounterRow row;
                row.slot = u;
                row.name = std::string(static_cast<std::size_t>(u % 31), static_cast<char>('A' + u % 26));
                row.counters = {u * 1000LL * (s + 1), u % 7, u + s, u % 3, (1LL << (u % 63)) - 1};
                totals = history::addTotals(totals, row.counters);
                if (history.addRow(id, row)) return;
            }
            if (history.finishSnapshot(id, users, totals) || history.commit()) return;
        }
        history.close();
        std::ifstream in(file, std::ios::binary);
        seed("fuzz_history_reader", name, std::string(std::istreambuf_iterator<char>(in), {}));
    };
    make("empty", 0, 0);
    make("one-snapshot", 1, 3);
    make("two-snapshots-chunks", 2, 600);
    fs::remove(file);
    seed("fuzz_history_reader", "not-sqlite", "SQLite format 3");
}

// Other boards' user bases: a small board of each with every kind of user,
// a cut one and a hostile one.
void boardSeeds() {
    using Sync = testkit::SynchronetUserBuilder;
    const std::string sync = testkit::synchronetUserFile(
        {Sync().alias("SYSOP").location("HOME").level(99).logons(120).uploadBytes(123456789).uploadFiles(12)
             .downloadBytes(4567).downloadFiles(3),
         Sync().alias("GUEST").restrictions("G").logons(5), Sync().alias("GONE").deleted(), Sync().alias("AWAY").inactive(),
         Sync().alias("J\xC3\xB6rg").location("K\xC3\xB6ln").field(42, "0x1F"), Sync().alias("J\x94RG").location("\x99"),
         Sync()});
    seed("fuzz_synchronet_users", "board", sync);
    seed("fuzz_synchronet_users", "cut", sync.substr(0, sync.size() - 300));
    seed("fuzz_synchronet_users", "no-lf", Sync().alias("X").line(1, false) + Sync().alias("Y").line(2));
    seed("fuzz_synchronet_users", "hostile", std::string(999, '\t') + "\n" + std::string(1000, '\xFF'));

    using Wwiv = testkit::WwivUserBuilder;
    const std::string wwiv = testkit::wwivUserFile(
        {Wwiv().name("SYSOP").city("HOME").state("MO").sl(255).logons(120).uk(120563).dk(4).uploaded(12).downloaded(3),
         Wwiv().name("GONE").deleted(), Wwiv().name("AWAY").inactive(), Wwiv().name("J\x94RG").city("K\x99LN"),
         Wwiv().name(std::string(31, 'N')).city(std::string(31, 'C')).state("XYZ").uk(0xFFFFFFFFu), Wwiv()});
    seed("fuzz_wwiv_users", "board", wwiv);
    seed("fuzz_wwiv_users", "cut", wwiv.substr(0, wwiv.size() - 500));
    seed("fuzz_wwiv_users", "record-zero-only", std::string(1024, '\x01'));
}

// Other boards' user bases: Mystic records, ENiGMA½ property values (first
// byte even) and database images (first byte odd).
void mysticEnigmaSeeds() {
    using testkit::MysticUserBuilder;
    using testkit::EnigmaUser;
    seed("fuzz_mystic_users", "three",
         str(testkit::mysticUsersFile({MysticUserBuilder().handle("SYSOP").security(255).uploadKb(40).calls(9),
                                       MysticUserBuilder().handle("GONE").deleted(),
                                       MysticUserBuilder().handle("J\x94RG").city("K\x99LN").lockedOut().downloads(3)})));
    seed("fuzz_mystic_users", "hostile-length", str(MysticUserBuilder().handle("BAD", 200).bytes()));
    for (const char* value : {"12", "12.0", "1.5e3", "9223372036854775807", "-1"})
        seed("fuzz_enigma_users", std::string("count-") + value, std::string(1, '\0') + value);
    seed("fuzz_enigma_users", "image",
         "\x01" + testkit::enigmaUserImage({EnigmaUser(1, "root").status("2").uploadBytes("1024").logins("3"),
                                              EnigmaUser(2, "Zo\xC3\xAB").status("1").location("K\xC3\xB6ln")
                                                  .downloads("4.0").group("sysops"),
                                              EnigmaUser(5, "bad").uploads("x")}));
    seed("fuzz_enigma_users", "empty-image", "\x01" + testkit::enigmaUserImage({}));
}

// Drop files as each board writes them, after the byte that picks the name
// the target reads them under (its list: DOOR32.SYS, door.sys, DORINFO1.DEF,
// dorinfoa.def, CHAIN.TXT, a name it does not know), and a telnet stream.
void dropFileSeeds() {
    using livetest::Visitor;
    enum Name : char { door32 = 0, doorSys = 1, dorInfo = 2, dorInfoLower = 3, chain = 4, unknown = 5 };
    const auto drop = [](const std::string& name, Name as, const std::string& bytes) {
        seed("fuzz_drop_file", name, std::string(1, as) + bytes);
    };
    const Visitor jane;
    Visitor hostile;
    hostile.handle = "|[J \x01L %UN\x1b[2J";
    hostile.realName = std::string(80, 'R');
    hostile.userNumber = 2147483648LL;
    hostile.node = 255;
    hostile.minutesLeft = 0;
    hostile.ansi = false;
    hostile.rows = 1;
    drop("enigma-door32", door32, livetest::enigmaDoor32(jane));
    drop("enigma-door-sys", doorSys, livetest::enigmaDoorSys(jane));
    drop("enigma-dorinfo", dorInfo, livetest::enigmaDorInfo(jane));
    drop("wwiv-door32", door32, livetest::wwivDoor32(jane));
    drop("wwiv-door-sys", doorSys, livetest::wwivDoorSys(jane));
    drop("wwiv-chain", chain, livetest::wwivChain(jane));
    drop("wwiv-dorinfo", dorInfoLower, livetest::wwivDorInfo(jane));
    drop("synchronet-door32-socket", door32, livetest::synchronetDoor32(jane, 5));
    drop("synchronet-door32-stdio", door32, livetest::synchronetDoor32(jane));
    drop("synchronet-door-sys", doorSys, livetest::synchronetDoorSys(jane));
    drop("synchronet-chain", chain, livetest::synchronetChain(jane));
    drop("synchronet-dorinfo", dorInfo, livetest::synchronetDorInfo(jane));
    drop("mystic-door32", door32, livetest::mysticDoor32(jane, 7));
    drop("hostile-door32", door32, livetest::enigmaDoor32(hostile));
    drop("hostile-door-sys", doorSys, livetest::synchronetDoorSys(hostile));
    drop("unknown-name", unknown, livetest::enigmaDoor32(jane));
    drop("cut-door-sys", doorSys, livetest::wwivDoorSys(jane).substr(0, 200));
    // A caller's line with telnet commands: options, a sub-negotiation, a
    // doubled FFh, a CR NUL.
    static const char telnet[] = "\xff\xfb\x01\xff\xfd\x03" "ab\xff\xff\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0q\r\x00\r\n";
    drop("telnet", unknown, std::string(telnet, sizeof telnet - 1));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tallyrow-fuzz-seeds OUTDIR\n", stderr);
        return 2;
    }
    outDir = argv[1];
    recordSeeds();
    textSeeds();
    displaySeeds();
    wholeRunSeeds();
    historySeeds();
    boardSeeds();
    mysticEnigmaSeeds();
    dropFileSeeds();
    return 0;
}
