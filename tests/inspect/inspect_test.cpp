// tallyrow-inspect as a sysop runs it: the text that rebuilds the tree, the
// ranking next to the chart run's, the damage it names, and bad input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "records/bbs_config.h"
#include "records/bbs_description.h"
#include "records/door_info.h"
#include "records/field.h"
#include "records/field_text.h"
#include "records/node_stats.h"
#include "records/user_record.h"
#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"
#include "support/node_stats_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"
#include "support/whole_run.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::BbsConfigBuilder;
using testkit::DoorInfoBuilder;
using testkit::NodeStatsBuilder;
using testkit::UserRecordBuilder;

// Runs the inspector with drive C: on `root`, so C:\TOLVEN is root/TOLVEN.
testkit::RunResult inspect(const fs::path& root, const std::vector<std::string>& args) {
    // The child starts with an emptied environment and gets back just the drive mapping, so a
    // TOLVEN or drive variable set on the developer's machine cannot change a result. The working
    // directory is the root as well: relative names, and the TALROW.INI that one test writes
    // there, are looked up from it.
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = root.string();
    options.env["TALLYROW_DRIVE_C"] = root.string();
    return testkit::run(TALLYROW_INSPECT_BINARY, args, options);
}

// Both arguments are host paths, so no drive mapping is needed here. The sample maker puts the
// data files in DATA below `home`, which is why the trees in this file use C:\TOLVEN\DATA as their
// data path.
testkit::RunResult makeTree(const fs::path& description, const fs::path& home) {
    return testkit::run(TALLYROW_SAMPLE_TOOL, {description.string(), home.string()});
}

// A BBS under C:\TOLVEN with its data in C:\TOLVEN\DATA.
struct Tree {
    testkit::TempDir dir;
    fs::path home() const { return dir.path() / "TOLVEN"; }
    fs::path data() const { return home() / "DATA"; }
    // Creating the data directory creates the home directory above it too, so config() and users()
    // can write straight away.
    Tree() { fs::create_directories(data()); }
    // The builder comes by value and its data path is set last, so a path chosen by the caller is
    // overridden and the records lead to data(). Rows that need a wrong file size or length byte
    // go round this helper and write CONFIG.1 themselves.
    void config(BbsConfigBuilder b) const { b.dataPath("C:\\TOLVEN\\DATA").writeTo(home() / "CONFIG.1"); }
    // Writes the whole user base anew; the damage rows rely on this when they call it a second
    // time after the clean set-up.
    void users(const std::vector<UserRecordBuilder>& list) const { dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile(list)); }
};

// Lines without the password comments, which a rebuilt tree cannot repeat.
std::string withoutPasswords(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        // A line is dropped when it starts with "# ", one of these names and a blank. The closing
        // blank makes the whole name match, and a line that begins with the name itself, without
        // "# ", is kept.
        bool secret = false;
        for (const char* name : {"userPassword", "systemPassword1", "systemPassword2", "newUserPassword", "vipPassword"})
            secret = secret || line.rfind(std::string("# ") + name + " ", 0) == 0;
        // getline takes the line end off, so it is put back here; a last line without one gains
        // one, which does no harm as both texts compared go through this function.
        if (!secret) out += line + "\n";
    }
    return out;
}

// Every byte a field covers, passwords aside, is the same in both files.
template <class Layout>
void expectCoveredBytesEqual(const Bytes& a, const Bytes& b, const std::string& what) {
    // Whole records in `a` and equal sizes keep the indexing below inside both buffers. A failed
    // ASSERT leaves just this helper: the calling test goes on with its next statement.
    ASSERT_EQ(a.size() % Layout::recordSize, 0u) << what;
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t at = 0; at < a.size(); at += Layout::recordSize)
        for (const records::Field& f : records::fieldTable<Layout>) {
            // The text never carries a password, so the rebuilt file holds another one in this
            // place and its bytes must differ.
            if (f.secret) continue;
            // Raw bytes are compared, not decoded values, so for a text field the unused bytes
            // behind the text count as well. TreeGenerator keeps those at zero.
            for (std::size_t i = f.offset; i < f.end(); ++i)
                ASSERT_EQ(a[at + i], b[at + i]) << what << " record " << at / Layout::recordSize << " " << f.name;
        }
}

// Each char becomes its unsigned value, so a byte FFh arrives as 255 whether or not char is signed
// on the platform.
Bytes bytesOf(const fs::path& file) {
    const std::string s = testkit::readFile(file);
    return Bytes(s.begin(), s.end());
}

// Random values of every field, with the characters the text form has to
// quote or escape.
class TreeGenerator {
public:
    // A fixed seed makes a failing tree repeatable on the same machine. The engine's sequence is
    // set by the standard but that of the distributions is not, so another standard library may
    // build different trees from the same seed.
    explicit TreeGenerator(unsigned seed) : random_(seed) {}

    // `openEndedRoom` caps the text length in fields marked openEnded, whatever capacity the table
    // gives them; other fields use their full capacity.
    template <class Layout>
    Bytes record(std::size_t openEndedRoom = 100) {
        // Starting from zeros matters: bytes that no field covers, and the rest of a text field
        // behind its text, stay zero.
        Bytes r(Layout::recordSize, 0);
        // Fields draw from one random stream in table order, so adding or moving a field changes
        // the values of those after it, and of later records, for the same seed.
        for (const records::Field& f : records::fieldTable<Layout>) fill(r, f, openEndedRoom);
        return r;
    }

private:
    // Both ends of the distribution are inclusive, so the result runs from 0 to n - 1 and n must
    // be at least 1. below(4) == 0 is true about one time in four.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void fill(Bytes& r, const records::Field& f, std::size_t openEndedRoom) {
        using K = records::FieldKind;
        switch (f.kind) {
            case K::text: {
                // A char array filled from a brace list gets no closing NUL, so sizeof is exactly
                // the number of entries, 18, and below(18) can pick each one. The '\0' in the list
                // is an entry of its own: a NUL inside a text has to survive the trip too.
                static constexpr char awkward[] = {' ', '|', '"', '\\', '#', '[', 'c', 'A', 'z', '0', '\0', '\r',
                                                   '\n', '\x1A', '\xDB', '\xFF', '\x7F', '-'};
                const std::size_t capacity = f.openEnded ? std::min(f.capacity, openEndedRoom) : f.capacity;
                // The + 1 lets the length reach both ends: a capacity of 30 gives 0 to 30, so
                // empty and completely full fields both occur.
                const std::size_t length = static_cast<std::size_t>(below(static_cast<int>(capacity) + 1));
                // A text field is a length byte followed by the characters, hence the offset + 1
                // below. The length has to fit in one byte.
                r[f.offset] = static_cast<std::uint8_t>(length);
                for (std::size_t i = 0; i < length; ++i)
                    r[f.offset + 1 + i] = static_cast<std::uint8_t>(awkward[below(sizeof awkward)]);
                break;
            }
            case K::real: {
                // The range holds finite numbers alone, so neither NaN nor an infinity is ever
                // generated.
                double v = std::uniform_real_distribution<double>(-1e12, 1e12)(random_);
                // A quarter of the values are tenths from 0 to 9.9. Many have no exact binary
                // form: 0.1 * 3 is stored as 0.30000000000000004, which comes back bit for bit
                // only if the text form writes enough digits.
                if (below(4) == 0) v = 0.1 * below(100);
                std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
                // Shifting stores the lowest byte first on any host. For 1.0, whose bits are
                // 3FF0000000000000h, bytes 0 to 5 are 0, byte 6 is F0h and byte 7 is 3Fh.
                for (int i = 0; i < 8; ++i) r[f.offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
                break;
            }
            default:
                // The remaining kinds get random bytes over their whole width, so each bit pattern
                // must be a value the text form can carry. A new kind for which that is not so
                // needs a case of its own.
                for (std::size_t i = 0; i < f.width(); ++i) r[f.offset + i] = static_cast<std::uint8_t>(below(256));
        }
    }

    // Shared by all records of a tree, so the order of the record() calls is part of what a seed
    // means.
    std::mt19937 random_;
};

// Sample text to tree A, A to dumped text, that text to tree B, and B to text again. Each step
// feeds the next, so the ones whose output is reused stop the test on failure.
TEST(InspectRoundTrip, TheSampleRebuildsItself) {
    testkit::TempDir dir;
    ASSERT_EQ(makeTree(fs::path(TALLYROW_SOURCE_DIR) / "sample" / "bbs.txt", dir.path() / "A" / "TOLVEN").exitCode, 0);
    const auto first = inspect(dir.path() / "A", {"C:\\TOLVEN", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    dir.write("text.txt", first.out);
    const auto made = makeTree(dir.path() / "text.txt", dir.path() / "B" / "TOLVEN");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto second = inspect(dir.path() / "B", {"C:\\TOLVEN", "1"});
    EXPECT_EQ(withoutPasswords(second.out), withoutPasswords(first.out));
    // Makes sure the sample maker wrote a user base under exactly this name before its bytes are
    // compared below.
    EXPECT_EQ(testkit::treeListing(dir.path() / "A" / "TOLVEN" / "DATA").count("USERS.DAT"), 1u);
    // These files are compared whole, bytes outside the field table included. CONFIG.1 and
    // TOLDOOR.1 hold passwords, which a rebuilt tree does not repeat, so they are not in the list.
    for (const char* file : {"DATA/USERS.DAT", "DATA/bbs1.dat", "DATA/bbs2.dat", "DATA/bbs3.dat"})
        EXPECT_EQ(testkit::readFile(dir.path() / "A" / "TOLVEN" / file), testkit::readFile(dir.path() / "B" / "TOLVEN" / file))
            << file;
}

// Generated trees: text -> tree -> text is the identity but for the
// passwords, and tree -> text -> tree keeps every byte the fields cover.
TEST(InspectRoundTrip, GeneratedTreesSurviveBothWays) {
    // The seed also picks the sizes: seed % 4 node files, so none for seed 4 and three for seed 7,
    // and 1 to 19 users.
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TreeGenerator gen(seed);
        testkit::TempDir dir;
        const fs::path home = dir.path() / "A" / "TOLVEN";
        Bytes config = gen.record<records::BbsConfig>();
        // The data path must lead to the tree the sample maker writes.
        const records::Field& dataPath = records::fieldNamed<records::BbsConfig>("dataPath");
        // Clears the length byte and the whole text area first. Otherwise the tail of a longer
        // random path would stay behind the new one, and the byte comparison further down covers
        // that area as well.
        std::fill_n(config.begin() + static_cast<std::ptrdiff_t>(dataPath.offset), dataPath.width(), 0);
        const std::string data = "C:\\TOLVEN\\DATA";
        // Length byte first, 14 for this path, then the characters from the next byte on.
        config[dataPath.offset] = static_cast<std::uint8_t>(data.size());
        std::copy(data.begin(), data.end(), config.begin() + static_cast<std::ptrdiff_t>(dataPath.offset + 1));
        dir.write("A/TOLVEN/CONFIG.1", config);
        dir.write("A/TOLVEN/DATA/TOLDOOR.1", gen.record<records::DoorInfo>());
        Bytes users;
        // Reads as 1 + ((seed % 7) * 3): seed 7 gives one user, seed 8 gives four and seed 6 gives
        // nineteen, so the base is never empty.
        for (unsigned i = 0; i < 1 + seed % 7 * 3; ++i) {
            Bytes u = gen.record<records::UserFields>();
            users.insert(users.end(), u.begin(), u.end());
        }
        dir.write("A/TOLVEN/DATA/USERS.DAT", users);
        // Numbers run from 1 without a gap, because a node file behind a gap is not read.
        for (unsigned n = 1; n <= seed % 4; ++n)
            dir.write("A/TOLVEN/DATA/bbs" + std::to_string(n) + ".dat", gen.record<records::NodeStats>());

        const auto first = inspect(dir.path() / "A", {"C:\\TOLVEN"});
        ASSERT_EQ(first.exitCode, 0) << first.err;
        dir.write("text.txt", first.out);
        const auto made = makeTree(dir.path() / "text.txt", dir.path() / "B" / "TOLVEN");
        ASSERT_EQ(made.exitCode, 0) << made.err << first.out;
        const auto second = inspect(dir.path() / "B", {"C:\\TOLVEN"});
        ASSERT_EQ(second.exitCode, 0) << second.err;
        // Weaker than the full comparison further down. If this one holds and that one fails, the
        // difference lies in the commented password lines.
        EXPECT_EQ(withoutPasswords(second.out), withoutPasswords(first.out));

        const fs::path rebuilt = dir.path() / "B" / "TOLVEN";
        // The configuration and the users are still in memory as generated; the caller record and
        // node files were written without a copy, so their originals are read back from tree A.
        expectCoveredBytesEqual<records::BbsConfig>(config, bytesOf(rebuilt / "CONFIG.1"), "CONFIG.1");
        expectCoveredBytesEqual<records::DoorInfo>(bytesOf(home / "DATA" / "TOLDOOR.1"),
                                                   bytesOf(rebuilt / "DATA" / "TOLDOOR.1"), "TOLDOOR.1");
        expectCoveredBytesEqual<records::UserFields>(users, bytesOf(rebuilt / "DATA" / "USERS.DAT"), "USERS.DAT");
        for (unsigned n = 1; n <= seed % 4; ++n) {
            const std::string name = "bbs" + std::to_string(n) + ".dat";
            expectCoveredBytesEqual<records::NodeStats>(bytesOf(home / "DATA" / name), bytesOf(rebuilt / "DATA" / name),
                                                        name);
        }
        // With the passwords too, the text comes back as it was.
        EXPECT_EQ(second.out, first.out);
        // A rebuilt tree has a password where the original had one, and
        // never the original's.
        const Bytes rebuiltConfig = bytesOf(rebuilt / "CONFIG.1");
        // The first byte of a text field is its length, so nonzero means that a password is set.
        // Set must stay set and unset must stay unset.
        for (const records::Field& f : records::fieldTable<records::BbsConfig>)
            if (f.secret) {
                EXPECT_EQ(rebuiltConfig[f.offset] != 0, config[f.offset] != 0) << f.name;
                // Two unset passwords are both empty and so equal; the texts can differ only where
                // there was one.
                if (config[f.offset] != 0) {
                    EXPECT_NE(records::fieldText(rebuiltConfig, f), records::fieldText(config, f)) << f.name;
                }
            }
    }
}

TEST(Inspect, PasswordsAreNeverPrinted) {
    Tree t;
    // Three passwords are set and one is left empty, so both the "set" and the "unset" wording can
    // be looked for below.
    t.config(BbsConfigBuilder()
                 .systemPassword1("SYSSECRET1")
                 .systemPassword2("SYSSECRET2")
                 .newUserPassword("NEWSECRET")
                 .vipPassword(""));
    DoorInfoBuilder().userName("CALLER").userPassword("HOOTSECRET").write(t.data() / "TOLDOOR.1");
    t.users({UserRecordBuilder().name("A").upBytes(1)});
    // Text, JSON, the check and single files are each tried. The exit status is not compared, as
    // the check may have something to report on this tree; what matters is the output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"C:\\TOLVEN"}, {"--json", "C:\\TOLVEN"}, {"--check", "C:\\TOLVEN"},
          {(t.home() / "CONFIG.1").string()}, {"--json", (t.data() / "TOLDOOR.1").string()}}) {
        const auto r = inspect(t.dir.path(), args);
        SCOPED_TRACE(args.front());
        // SYSSECRET is the common start of both system passwords, so one search covers the two.
        for (const char* secret : {"SYSSECRET", "NEWSECRET", "HOOTSECRET"}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find(secret), std::string::npos);
        }
    }
    // The searches above would also pass if the fields were left out altogether. These show that
    // each is mentioned, by its state and not its value.
    const auto text = inspect(t.dir.path(), {"C:\\TOLVEN"});
    // The line end in front of the name pins it to the start of a line: a set password is an entry
    // of its own, while an unset one is a comment starting with "# ".
    EXPECT_NE(text.out.find("\nsystemPassword1   set (not shown)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("# vipPassword       unset (not shown)"), std::string::npos);
    const auto json = inspect(t.dir.path(), {"--json", "C:\\TOLVEN"});
    EXPECT_NE(json.out.find("\"userPassword\":\"set\""), std::string::npos) << json.out;
}

// The chart's rows, names and ranks, from a finished chart file.
std::vector<std::string> chartRows(const std::string& chart) {
    std::vector<std::string> rows;
    std::istringstream in(chart);
    std::string line;
    while (std::getline(in, line)) {
        // The line with colour codes and CR taken out. In a chart row columns 2 and 3 then hold
        // the rank, column 4 the dot and columns 6 to 26 the name, so "  12. TOM" becomes "12|TOM"
        // with the name padded to 21. The length is tested before any column is read, so shorter
        // lines are passed over.
        std::string bare;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A colour code is "@X" and two more characters. Adding 3 here and 1 in the loop
            // header skips all four: from 0, the next character looked at is 4. A code cut short
            // by the line end is kept as text, which keeps the index inside the line.
            if (line.compare(i, 2, "@X") == 0 && i + 4 <= line.size()) i += 3;
            else if (line[i] != '\r') bare += line[i];
        }
        // "  NN. NAME..." rows: rank, then the name in 21 columns.
        if (bare.size() > 27 && bare[4] == '.' && std::isdigit(static_cast<unsigned char>(bare[3])))
            rows.push_back(bare.substr(2, 2) + "|" + bare.substr(6, 21));
    }
    return rows;
}

// The same rows as --rank names them: place and name of every user on the
// chart, the name as the chart shows it.
std::vector<std::string> rankRows(const std::string& rank) {
    std::vector<std::string> rows;
    std::istringstream in(rank);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        // Blank lines and comments are no rows.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::size_t start = 0;
        // Cuts the line at each " | " and goes on three characters later. The last cell has no bar
        // behind it, so it is added after the loop.
        for (std::size_t bar; (bar = line.find(" | ", start)) != std::string::npos; start = bar + 3)
            cells.push_back(line.substr(start, bar - start));
        cells.push_back(line.substr(start));
        // Cells keep their column padding, so "yes" is compared with its two blanks. Users marked
        // "no" are in the ranking but not on the chart.
        if (cells.size() != 5 || cells[1] != "yes  ") continue;
        std::string name;
        // The cell is in the text form, perhaps quoted or escaped, and is decoded before it is
        // compared. This is EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(records::readText(cells[4], name)) << line;
        // The chart writes control bytes as blanks, so the same is done here. Without the cast,
        // bytes from 80h on would be negative where char is signed and would turn into blanks too.
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
        // Both cuts and pads: a long name loses what is past column 21, a short one gets blanks,
        // just as chartRows() cuts it from the chart.
        name.resize(21, ' ');
        // The place is five characters wide, so its last two match the chart's two: "   12" gives
        // "12" and "    3" gives " 3".
        rows.push_back(cells[0].substr(3) + "|" + name);
    }
    return rows;
}

// Names count up in file order, so when keys are equal a failure message shows which record came
// out first.
std::vector<UserRecordBuilder> keys(const std::vector<std::int32_t>& upBytes) {
    std::vector<UserRecordBuilder> list;
    for (std::size_t i = 0; i < upBytes.size(); ++i)
        list.push_back(UserRecordBuilder().name("USER " + std::to_string(i + 1)).upBytes(upBytes[i]));
    return list;
}

TEST(InspectRank, AgreesWithTheChartRun) {
    std::vector<std::int32_t> ascending, descending;
    // Rising keys put the best user last in the file and falling keys put it first, so neither
    // file order nor its reverse can pass for a ranking in both rows.
    for (int k = 1; k <= 25; ++k) ascending.push_back(k);
    for (int k = 25; k >= 1; --k) descending.push_back(k);
    struct Row {
        const char* name;
        std::vector<UserRecordBuilder> users;
    };
    const std::vector<Row> rows{
        {"five keys", keys({5, 3, 8, 1, 4})},
        {"a tie keeps file order", keys({7, 7, 9, 7})},
        {"25 ascending", keys(ascending)},
        {"25 descending", keys(descending)},
        {"all zero", keys({0, 0, 0})},
        {"negative never ranks", keys({-5, 3, -1, 2})},
        {"the chart run's own users",
         {UserRecordBuilder().name("SYSOP").location("HOME").upBytes(1234567).upFiles(12).calls(7),
          UserRecordBuilder().name("TOM").upBytes(100)}},
        {"long names and line ends",
         {UserRecordBuilder().name("A VERY LONG NAME THAT GOES ON").upBytes(999),
          UserRecordBuilder().name("CR\rIN NAME").upBytes(1000), UserRecordBuilder().name("HOSTILE", 255).upBytes(50)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree t;
        t.config(BbsConfigBuilder().use25Lines(1));
        t.users(row.users);
        // The chart run has to come first: it writes the talrow.pcb that the comparison below
        // reads.
        const auto run = testkit::runOnTree(t.dir.path(), "1", "");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto rank = inspect(t.dir.path(), {"--rank", "C:\\TOLVEN", "1"});
        ASSERT_EQ(rank.exitCode, 0) << rank.err;
        // The lists must agree in order as well as content, so a tie resolved differently by the
        // two programs fails here.
        EXPECT_EQ(rankRows(rank.out), chartRows(testkit::readFile(t.data() / "talrow.pcb"))) << rank.out;
    }

    // The sample BBS.
    testkit::TempDir dir;
    ASSERT_EQ(makeTree(fs::path(TALLYROW_SOURCE_DIR) / "sample" / "bbs.txt", dir.path() / "TOLVEN").exitCode, 0);
    const auto run = testkit::runOnTree(dir.path(), "1", "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto rank = inspect(dir.path(), {"--rank", "C:\\TOLVEN"});
    const auto chart = chartRows(testkit::readFile(dir.path() / "TOLVEN" / "DATA" / "talrow.pcb"));
    // The count is pinned because two empty lists would also compare equal.
    EXPECT_EQ(chart.size(), 11u);
    EXPECT_EQ(rankRows(rank.out), chart);
    // Every user has a line; those without an upload say why they are missing.
    EXPECT_NE(rank.out.find("    - | no    |      5 |           0 | QUIET READER\n"), std::string::npos) << rank.out;
    // The other reason to be missing: this user has uploads and a place, but place 12 is below the
    // last of the chart's 11 rows.
    EXPECT_NE(rank.out.find("   12 | no    |     15 |    55443322 | SCROLL LOCK\n"), std::string::npos);
}

// A clean tree, then one damage at a time: what --check names.
TEST(InspectCheck, NamesEachDamage) {
    struct Row {
        const char* name;
        std::function<void(const Tree&)> damage;
        const char* expected;  // empty: clean
    };
    // Sets up everything a damage row may break, so a row states just its own difference. No
    // STRS0.1 is written, and the clean row still expects no complaint about that.
    auto clean = [](const Tree& t) {
        t.config(BbsConfigBuilder().stringTablePath("C:\\TOLVEN\\DATA"));
        t.users({UserRecordBuilder().name("SYSOP").upBytes(10).upFiles(1).calls(2)});
        NodeStatsBuilder().weekCalls(3).writeTo(t.data() / "bbs1.dat");
        DoorInfoBuilder().userName("CALLER").write(t.data() / "TOLDOOR.1");
    };
    // The expected text is looked for anywhere in the output, so other notes may stand beside it.
    // An empty one is stricter: the whole output is then compared.
    const std::vector<Row> rows{
        {"clean", [](const Tree&) {}, ""},
        {"length byte above capacity",
         [](const Tree& t) { t.users({UserRecordBuilder().name("LONG NAME", 200).upBytes(5)}); },
         "USERS.DAT record 1 userName: length byte 200 above the capacity 30 (read as 30)"},
        {"negative count", [](const Tree& t) { t.users({UserRecordBuilder().name("A").upFiles(-3).upBytes(5)}); },
         "USERS.DAT record 1 upFiles: negative (-3)"},
        {"line end in a name", [](const Tree& t) { t.users({UserRecordBuilder().name("A\nB").upBytes(5)}); },
         "USERS.DAT record 1 userName: holds control bytes \\x0A (written as blanks in the chart)"},
        {"escape sequence, bell and delete in a name",
         [](const Tree& t) { t.users({UserRecordBuilder().name("\x1B[2J\x07X\x7F\x1B").upBytes(5)}); },
         "USERS.DAT record 1 userName: holds control bytes \\x1B \\x07 \\x7F (written as blanks in the chart)"},
        {"CP437 letters 80h-9Fh are no control bytes",
         [](const Tree& t) { t.users({UserRecordBuilder().name("M\x99WE \x9B").upBytes(5)}); }, ""},
        {"end-of-file mark in a location",
         [](const Tree& t) { t.users({UserRecordBuilder().name("A").location("X\x1AY").upBytes(5)}); },
         "USERS.DAT record 1 userLocation: holds control bytes \\x1A"},
        {"trailing partial record",
         [](const Tree& t) {
             // One whole record followed by 300 bytes of a second; the first must still count, and
             // the rest is reported as ignored.
             Bytes users = testkit::usersFile({UserRecordBuilder().name("A").upBytes(5)});
             users.resize(users.size() + 300, 0x41);
             t.dir.write("TOLVEN/DATA/USERS.DAT", users);
         },
         "USERS.DAT: a partial record of 300 bytes at the end (ignored)"},
        {"no whole user record", [](const Tree& t) { t.dir.write("TOLVEN/DATA/USERS.DAT", Bytes(999, 0)); },
         "USERS.DAT: no whole record (999 bytes); the run stops with run-time error 100"},
        {"no user base", [](const Tree& t) { fs::remove(t.data() / "USERS.DAT"); },
         "USERS.DAT: not there; the run stops with run-time error 2"},
        {"node file after a gap", [](const Tree& t) { NodeStatsBuilder().writeTo(t.data() / "bbs3.dat"); },
         "bbs3.dat: after a gap (no bbs2.dat); not read"},
        {"no first node file",
         [](const Tree& t) {
             // Renaming leaves bbs2.dat without a bbs1.dat before it, so the gap is at the very
             // start.
             fs::rename(t.data() / "bbs1.dat", t.data() / "bbs2.dat");
         },
         "bbs2.dat: after a gap (no bbs1.dat, so no footer at all); not read"},
        {"short node file", [](const Tree& t) { NodeStatsBuilder().fileSize(100).writeTo(t.data() / "bbs1.dat"); },
         "bbs1.dat: 100 bytes, shorter than one record of 350 bytes; the run stops with run-time error 100"},
        {"negative node total", [](const Tree& t) { NodeStatsBuilder().weekDnBytes(-9).writeTo(t.data() / "bbs1.dat"); },
         "bbs1.dat weekDnBytes: negative (-9)"},
        {"short configuration",
         [](const Tree& t) { BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").fileSize(9999).writeTo(t.home() / "CONFIG.1"); },
         "CONFIG.1: 9999 bytes, shorter than one record of 10000 bytes; the run stops with run-time error 100"},
        {"no configuration", [](const Tree& t) { fs::remove(t.home() / "CONFIG.1"); },
         "CONFIG.1: not there; the run's start-up check fails"},
        {"configuration text too long",
         [](const Tree& t) {
             // Claims a length of 9 in a field that holds 3 characters. This goes round
             // Tree::config, so the data path has to be given again, or the other files would not
             // be found.
             BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").comVector("$0D", 9).writeTo(t.home() / "CONFIG.1");
         },
         "CONFIG.1 comVector: length byte 9 above the capacity 3 (read as 3)"},
        {"caller record short", [](const Tree& t) { t.dir.write("TOLVEN/DATA/TOLDOOR.1", Bytes(10, 0)); },
         "TOLDOOR.1: 10 bytes, shorter than one record of 1453 bytes; the run stops with run-time error 100"},
        {"user base is a directory",
         [](const Tree& t) {
             // The name has to be free before a directory can take it.
             fs::remove(t.data() / "USERS.DAT");
             fs::create_directory(t.data() / "USERS.DAT");
         },
         "USERS.DAT: a directory, not a file; the run stops with run-time error 5"},
        {"short string table", [](const Tree& t) { t.dir.write("TOLVEN/DATA/STRS0.1", Bytes(256 * 149, 0)); },
         "STRS0.1: 149 records, fewer than 150; the run stops with run-time error 100 unless QUICK is given"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree t;
        clean(t);
        // The colour codes where the run looks for them: without, the
        // default colours are a note of their own.
        t.dir.write("TALROW.INI", "@X1F\r\n@X1E\r\n@X19\r\n@X1B\r\n@X17\r\n@X1E\r\n@X1C\r\n@X1B\r\n@X19\r\n");
        row.damage(t);
        // Taken after the damage, which itself changes the tree, and before the inspector runs, so
        // a difference can come only from the inspector.
        const auto before = testkit::treeListing(t.home());
        const auto r = inspect(t.dir.path(), {"--check", "C:\\TOLVEN", "1"});
        if (std::string(row.expected).empty()) {
            // Nothing to report: the run's outcome stands alone.
            EXPECT_EQ(r.exitCode, 0) << r.out;
            // Compared whole, so one extra note fails the clean rows. The sentence is a forecast:
            // the listing below proves that the check writes no chart itself.
            EXPECT_EQ(r.out, "run: exit 0, chart " + (t.data() / "talrow.pcb").string() + " written with its footer\n");
        } else {
            // Status 1 goes with each reported damage, also with those the run would survive, such
            // as a partial record at the end.
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.out.find(row.expected), std::string::npos) << r.out;
        }
        EXPECT_EQ(testkit::treeListing(t.home()), before) << "the inspector changed the tree";
    }
}

TEST(InspectCheck, ReadOnlyFilesStopTheRun) {
    // The run refuses a file without a write permission bit whoever runs it,
    // root included, and so does the check.
    Tree t;
    t.config(BbsConfigBuilder());
    t.users({UserRecordBuilder().name("A").upBytes(5)});
    // Replaces the permissions by read for the owner alone, so no write bit is left for anyone.
    fs::permissions(t.data() / "USERS.DAT", fs::perms::owner_read);
    const auto r = inspect(t.dir.path(), {"--check", "C:\\TOLVEN"});
    // This tree has no TALROW.INI, and the note about default colours gives status 1 by itself, so
    // the message below is what ties the result to the read-only file.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("USERS.DAT: read-only; the run opens record files for reading and writing"), std::string::npos)
        << r.out;
    // Printing still reads it.
    EXPECT_EQ(inspect(t.dir.path(), {"C:\\TOLVEN"}).exitCode, 0);
}

TEST(Inspect, BadInputGivesOneMessage) {
    struct Row {
        const char* name;
        // Changes the tree and returns the arguments to run with, so each row keeps its damage and
        // its command line together.
        std::function<std::vector<std::string>(const Tree&)> setUp;
        int status;
        const char* message;
    };
    // Status 1 stands for files that are missing or cannot be used, status 2 for a command line
    // that makes no sense, such as an unknown option or a file of the wrong kind for --rank.
    const std::vector<Row> rows{
        {"missing tree", [](const Tree&) { return std::vector<std::string>{"C:\\NOWHERE"}; }, 1, "C:\\NOWHERE: not there"},
        {"no configuration", [](const Tree& t) {
             fs::remove(t.home() / "CONFIG.1");
             return std::vector<std::string>{"C:\\TOLVEN"};
         }, 1, "CONFIG.1: not there"},
        {"directory as the user base", [](const Tree& t) {
             fs::remove(t.data() / "USERS.DAT");
             fs::create_directory(t.data() / "USERS.DAT");
             return std::vector<std::string>{"C:\\TOLVEN"};
         }, 1, "USERS.DAT: a directory, not a file"},
        {"short configuration", [](const Tree& t) {
             BbsConfigBuilder().fileSize(500).writeTo(t.home() / "CONFIG.1");
             return std::vector<std::string>{"C:\\TOLVEN"};
         }, 1, "CONFIG.1: 500 bytes, shorter than one record of 10000 bytes"},
        {"FIFO as the user base", [](const Tree& t) {
             // A blocking open of a FIFO waits for a writer, and none ever comes here. An
             // inspector that opened it that way would hang, so the kind of file has to be found
             // out first.
             fs::remove(t.data() / "USERS.DAT");
             ::mkfifo((t.data() / "USERS.DAT").c_str(), 0644);
             return std::vector<std::string>{"C:\\TOLVEN"};
         }, 1, "USERS.DAT: not a regular file"},
        {"FIFO named on its own", [](const Tree& t) {
             fs::remove(t.data() / "USERS.DAT");
             ::mkfifo((t.data() / "USERS.DAT").c_str(), 0644);
             // Named directly, the FIFO is judged as an argument and not as part of a tree, so the
             // wording differs from the row above.
             return std::vector<std::string>{"C:\\TOLVEN\\DATA\\USERS.DAT"};
         }, 1, "not a directory or regular file"},
        {"a file whose name tells no layout", [](const Tree& t) {
             t.dir.write("TOLVEN/NOTES.TXT", "hello");
             return std::vector<std::string>{"C:\\TOLVEN\\NOTES.TXT"};
         }, 2, "the name tells no layout"},
        {"node out of range", [](const Tree&) { return std::vector<std::string>{"C:\\TOLVEN", "226"}; }, 2,
         "NODE is a number from 1 to 225"},
        {"unknown option", [](const Tree&) { return std::vector<std::string>{"--frobnicate", "C:\\TOLVEN"}; }, 2,
         "unknown option"},
        {"nothing named", [](const Tree&) { return std::vector<std::string>{}; }, 2, "no HOME or FILE given"},
        {"rank of an empty user base", [](const Tree& t) {
             t.dir.write("TOLVEN/DATA/USERS.DAT", "");
             return std::vector<std::string>{"--rank", "C:\\TOLVEN"};
         }, 1, "USERS.DAT: no whole record (0 bytes)"},
        {"rank of a user base shorter than a record, named on its own", [](const Tree& t) {
             t.dir.write("TOLVEN/DATA/USERS.DAT", Bytes(999, 0));
             return std::vector<std::string>{"--rank", "C:\\TOLVEN\\DATA\\USERS.DAT"};
         }, 1, "USERS.DAT: no whole record (999 bytes)"},
        {"rank of a node file", [](const Tree& t) {
             // The file is bbs1.dat on the host and BBS1.DAT in the argument; it must be found in
             // spite of the case, since the message is about its kind and not about a missing
             // file.
             NodeStatsBuilder().writeTo(t.data() / "bbs1.dat");
             return std::vector<std::string>{"--rank", "C:\\TOLVEN\\DATA\\BBS1.DAT"};
         }, 2, "--rank reads a USERS.DAT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree t;
        t.config(BbsConfigBuilder());
        t.users({UserRecordBuilder().name("A").upBytes(5)});
        // setUp runs while the arguments are evaluated, so the tree is already changed when the
        // inspector starts.
        const auto r = inspect(t.dir.path(), row.setUp(t));
        // A crash would end the program by a signal; bad input has to end in an ordinary exit.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, row.status) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        // Counts line ends on standard error: status 2 prints two lines, status 1 exactly one.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), row.status == 2 ? 2 : 1) << r.err;
    }
}

TEST(Inspect, SingleFilesAndLetterCase) {
    Tree t;
    // The tree on the host in lower case; the records name it in upper case,
    // as the chart run would resolve it.
    testkit::TempDir dir;
    BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").writeTo(dir.path() / "tolven" / "config.1");
    dir.write("tolven/data/users.dat", testkit::usersFile({UserRecordBuilder().name("LOWER CASE").upBytes(5)}));
    // Upper case inside a lower-case directory, so one spelling for the whole path would not find
    // it. Each part has to be matched on its own.
    NodeStatsBuilder().weekCalls(42).writeTo(dir.path() / "tolven" / "data" / "BBS1.DAT");
    // A third spelling, mixed case with a small drive letter, for the same directory.
    const auto tree = inspect(dir.path(), {"c:\\Tolven"});
    EXPECT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("LOWER CASE"), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("        1 | 42 |"), std::string::npos) << tree.out;

    // A host path this time, not a DOS one; both forms are accepted as the file argument.
    const auto users = inspect(dir.path(), {(dir.path() / "tolven" / "data" / "users.dat").string()});
    EXPECT_EQ(users.exitCode, 0) << users.err;
    // A file named on its own is printed without the rest of its tree, so no configuration section
    // appears.
    EXPECT_EQ(users.out.find("[config]"), std::string::npos);
    EXPECT_NE(users.out.find("[users]\ncolumns userName"), std::string::npos) << users.out;

    const auto json = inspect(dir.path(), {"--json", "C:\\TOLVEN\\DATA\\BBS1.DAT"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"record\":\"nodeStats\",\"node\":1,\"weekCalls\":42,"), std::string::npos) << json.out;
    // One record gives one line of JSON.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
}

TEST(Inspect, HelpAndVersion) {
    // Run without a tree or a drive mapping, since neither option may depend on one.
    const auto help = testkit::run(TALLYROW_INSPECT_BINARY, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tallyrow-inspect [OPTION]... HOME [NODE]"), std::string::npos);
    const auto version = testkit::run(TALLYROW_INSPECT_BINARY, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the start of the output is compared, so a new version number does not break the test.
    EXPECT_EQ(version.out.rfind("tallyrow-inspect ", 0), 0u);
}

}  // namespace
