// Rankings of the real program against a straightforward model: every key,
// row counts, exclusions, hide-zero, ties, damaged and huge counters, tiny
// user bases; and the default list against the chart's own rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/node_stats_builder.h"
#include "support/temp_dir.h"
#include "top/top_bbs.h"

namespace {

using toptest::JsonRow;
using toptest::User;

// The model: every eligible user's value, sorted largest first with ties in
// file order, the first `top` kept.
struct ModelRules {
    // The defaults must match the program's own: cases without extra arguments rely on a limit of
    // eleven and on users at 0 being shown.
    std::string key = "up-bytes";
    std::size_t top = 11;
    bool hideZero = false;
    std::vector<std::string> excluded;  // upper case, trimmed
};

long double counter(std::int32_t n) { return n < 0 ? 0 : n; }
long double bytes(double d) {
    // The negated test also catches NaN, for which every comparison is false, and gives 0 as for
    // negatives. Values from 2^63 up, infinity included, stop at 2^63 - 1, and the rest lose their
    // fraction, so 2.75 counts as 2. With NaN gone, the sort in modelNames() gets a consistent
    // order.
    if (!(d > 0)) return 0;
    if (d >= 9223372036854775808.0) return 9223372036854775807.0L;
    return std::trunc(static_cast<long double>(d));
}

long double modelValue(const std::string& key, const User& u) {
    if (key == "up-bytes") return counter(u.upBytes);
    if (key == "up-files") return counter(u.upFiles);
    if (key == "calls") return counter(u.calls);
    if (key == "down-files") return counter(u.downFiles);
    if (key == "down-bytes") return bytes(u.downBytes);
    // Ratio is the key left over. Dividing by at least 1 keeps users without downloads in the
    // ranking: 120 up and 0 down gives 120.
    return counter(u.upBytes) / std::max<long double>(1, bytes(u.downBytes));
}

std::string upper(std::string s) {
    // toupper() is undefined for negative values other than EOF, and char may be signed, so the
    // byte goes through unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> modelNames(const std::vector<User>& users, const ModelRules& r) {
    std::vector<std::pair<long double, std::string>> eligible;
    for (const User& u : users) {
        // The trimmed copy serves only the exclusion test; the result keeps the name as given. A
        // name of spaces alone becomes empty in the first erase, and the second then starts at
        // npos + 1, which is 0.
        std::string trimmed = u.name;
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        if (std::find(r.excluded.begin(), r.excluded.end(), upper(trimmed)) != r.excluded.end()) continue;
        const long double v = modelValue(r.key, u);
        if (r.hideZero && v == 0) continue;
        eligible.emplace_back(v, u.name);
    }
    // A stable sort with a strict comparison leaves equal values in file order. The cut comes
    // after it, so where a tie meets the limit the earlier user stays.
    std::stable_sort(eligible.begin(), eligible.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < eligible.size() && i < r.top; ++i) names.push_back(eligible[i].second);
    return names;
}

std::vector<std::string> namesOf(const std::vector<JsonRow>& rows) {
    std::vector<std::string> names;
    for (const JsonRow& r : rows) names.push_back(r.name);
    return names;
}

std::vector<User> mixedBase() {
    // There is a tie under each of the six keys. By ratio the order is RATIO KING 400, TOM 120,
    // ANNA and ZED both 2, SYSOP 0.05, LEECH about 1e-9, then GUEST and QUIET at 0.
    return {
        {"SYSOP", 5000, 10, 900, 3, 100000.0},
        {"TOM", 120, 300, 20, 40, 0.0},
        {"ANNA", 5000, 2, 15, 900, 2500.0},
        {"GUEST", 0, 0, 400, 0, 0.0},
        {"LEECH", 10, 1, 30, 5000, 9.0e9},
        {"RATIO KING", 800, 8, 5, 1, 2.0},
        {"QUIET", 0, 0, 0, 0, 0.0},
        {"ZED", 2500, 300, 20, 40, 1250.0},
    };
}

struct RankCase {
    const char* name;
    std::vector<User> users;
    // The rules steer the model and extraArgs the program, so both must say the same: a limit of 3
    // here needs "--top", "3" there.
    ModelRules rules;
    std::vector<std::string> extraArgs;
    std::string excludeFile;  // written when not empty
};

std::vector<RankCase> rankCases() {
    std::vector<RankCase> cases;
    for (const char* key : {"up-bytes", "up-files", "calls", "down-files", "down-bytes", "ratio"}) {
        ModelRules r;
        r.key = key;
        cases.push_back({key, mixedBase(), r, {}, ""});
        ModelRules hidden = r;
        hidden.hideZero = true;
        hidden.top = 3;
        cases.push_back({key, mixedBase(), hidden, {"--hide-zero", "--top", "3"}, ""});
    }
    std::vector<User> many;
    // 7919 shares no factor with 1000, so the 130 upload figures all differ and no tie can decide
    // the order. There are more users than the largest limit tried, 99, so each limit cuts the
    // list.
    for (int i = 0; i < 130; ++i)
        many.push_back({"USER " + std::to_string(i), (i * 7919) % 1000, i % 13, i % 7, i % 5, double((i * 31) % 97)});
    for (std::size_t top : {1, 2, 11, 20, 21, 99}) {
        ModelRules r;
        r.top = top;
        cases.push_back({"top", many, r, {"--top", std::to_string(top)}, ""});
    }
    {
        ModelRules r;
        r.excluded = {"SYSOP", "GUEST"};
        // The file tries padding, a comment after a name, a comment line, a blank line, lower case
        // and CR LF. Names match whole, after trimming and in either case, so the list left is
        // GUEST2, SYS OP, TOM.
        cases.push_back({"exclusions", {{"sysop", 900}, {" Guest ", 800}, {"GUEST2", 700}, {"SYS OP", 600}, {"TOM", 100}},
                         r, {}, "  SYSOP   ; the sysop's own account\n; a comment line\n\nguest\r\n"});
    }
    {
        ModelRules r;
        r.top = 3;
        // B and D lead with 70, and A takes the third place ahead of C and E, which have the same
        // 50.
        cases.push_back({"ties in file order, also at the cut",
                         {{"A", 50}, {"B", 70}, {"C", 50}, {"D", 70}, {"E", 50}}, r, {"--top", "3"}, ""});
        ModelRules ratio;
        ratio.key = "ratio";
        // 100 / 50 and 200 / 100 are both 2, so A stays before B, and C leads with 3 / 1.
        cases.push_back({"equal ratios tie", {{"A", 100, 0, 0, 0, 50.0}, {"B", 200, 0, 0, 0, 100.0}, {"C", 3, 0, 0, 0, 1.0}},
                         ratio, {}, ""});
    }
    {
        const std::int32_t big = std::numeric_limits<std::int32_t>::max();
        const std::int32_t small = std::numeric_limits<std::int32_t>::min();
        // By download bytes, HUGE and INFINITE both reach the cap and tie in file order. PLAIN
        // follows with 7 and FRACTION with 2, and the negatives and NOT A NUMBER share 0.
        std::vector<User> damaged = {
            {"NEGATIVE", -5, -1, -7, -3, -100.0},
            {"MOST NEGATIVE", small, small, small, small, -1e300},
            {"HUGE", big, big, big, big, 1e300},
            {"NOT A NUMBER", 10, 10, 10, 10, std::nan("")},
            {"INFINITE", 9, 9, 9, 9, std::numeric_limits<double>::infinity()},
            {"FRACTION", 8, 8, 8, 8, 2.75},
            {"PLAIN", 7, 7, 7, 7, 7.0},
        };
        for (const char* key : {"up-bytes", "up-files", "calls", "down-files", "down-bytes", "ratio"}) {
            ModelRules r;
            r.key = key;
            cases.push_back({"damaged and huge counters", damaged, r, {}, ""});
        }
    }
    {
        ModelRules r;
        cases.push_back({"one user", {{"ONLY ONE", 42, 1, 1}}, r, {}, ""});
        ModelRules hidden;
        hidden.hideZero = true;
        cases.push_back({"one user with nothing, hidden", {{"ONLY ONE"}}, hidden, {"--hide-zero"}, ""});
        cases.push_back({"one user with nothing, shown", {{"ONLY ONE"}}, r, {}, ""});
    }
    return cases;
}

TEST(TopRanking, MatchesTheModel) {
    for (const RankCase& c : rankCases()) {
        SCOPED_TRACE(std::string(c.name) + " --by " + c.rules.key);
        toptest::TopBbs bbs;
        bbs.setUsers(c.users);
        std::vector<std::string> args = {"--json", "--by", c.rules.key};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        if (!c.excludeFile.empty()) {
            bbs.dir.write("exclude.txt", c.excludeFile);
            args.insert(args.end(), {"--exclude", "exclude.txt"});
        }
        args.insert(args.end(), {"1", "-"});
        const auto result = bbs.top(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Names and their order are compared here; ValuesOfDamagedAndHugeCounters looks at the
        // figures.
        EXPECT_EQ(namesOf(toptest::jsonRows(result.out)), modelNames(c.users, c.rules)) << result.out;
    }
}

TEST(TopRanking, ValuesOfDamagedAndHugeCounters) {
    toptest::TopBbs bbs;
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    bbs.setUsers({{"HUGE", big, 0, 0, 0, 1e300}, {"NAN", 1, 0, 0, 0, std::nan("")}, {"NEG", -9, 0, 0, 0, -4.0},
                  {"HALF", 1, 0, 0, 0, 2.0}, {"THIRD", 1, 0, 0, 0, 3.0}});
    struct Row {
        const char* key;
        std::vector<std::string> values;
    };
    for (const Row& row : std::vector<Row>{
             {"up-bytes", {"2147483647", "1", "1", "1", "0"}},
             {"down-bytes", {"9223372036854775807", "3", "2", "0", "0"}},
             // (2^31 - 1) / (2^63 - 1), and a user with no downloads by uploads.
             {"ratio", {"1", "0.5", "0.3333333333333333", "2.328306435454494e-10", "0"}},
         }) {
        SCOPED_TRACE(row.key);
        const auto result = bbs.top({"--json", "--by", row.key, "1", "-"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::string> values;
        // The values stay text so that each digit counts: as a double, 9223372036854775807 would
        // round to 2^63.
        for (const JsonRow& r : toptest::jsonRows(result.out)) values.push_back(r.value);
        EXPECT_EQ(values, row.values) << result.out;
    }
}

// The chart stops on a user base without a whole record; a list of it is
// empty, and it is not recorded (it would start the next period at zero).
TEST(TopRanking, AUserBaseWithoutAWholeRecordGivesAnEmptyList) {
    for (const std::string& bytes : {std::string(), std::string(999, 'x')}) {
        SCOPED_TRACE(bytes.size());
        toptest::TopBbs bbs;
        bbs.dir.write("TOLVEN/DATA/USERS.DAT", bytes);
        const auto json = bbs.top({"--json", "--history", bbs.history(), "--record", "1", "-"});
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_TRUE(toptest::jsonRows(json.out).empty());
        EXPECT_NE(json.out.find("\"rows\":[]}"), std::string::npos) << json.out;
        EXPECT_EQ(toptest::historyQuery(bbs.history(), "SELECT count(*) FROM snapshot"), 0);
        EXPECT_NE(json.err.find("USERS.DAT holds no user: no snapshot recorded"), std::string::npos) << json.err;
        const auto display = bbs.top({"1", "-"});
        ASSERT_EQ(display.exitCode, 0) << display.err;
        EXPECT_EQ(std::count(display.out.begin(), display.out.end(), '\n'), 5);
        EXPECT_EQ(bbs.chart().exitCode, 100);
    }
}

// Names built from every byte, some with the bytes the display file must
// not carry.
std::string randomName(std::mt19937& random) {
    std::uniform_int_distribution<int> length(0, 30), byte(0, 255), pick(0, 9);
    std::string name;
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
        const int p = pick(random);
        // About three characters in ten are "@", CR or 0x1A by choice, and the other draws can be
        // any byte, these included. The length may be 0, so a user can have an empty name.
        name += p == 0 ? '@' : p == 1 ? '\r' : p == 2 ? '\x1A' : static_cast<char>(byte(random));
    }
    return name;
}

std::vector<std::string> rowLines(const std::string& file) {
    std::vector<std::string> rows;
    std::istringstream in(file);
    std::string line;
    int n = 0;
    while (std::getline(in, line, '\n')) {
        // Five heading lines are passed over, and the rows end at a line starting with "@X01|" or
        // 0xA7. getline() drops only the LF, so the CR and the colour codes are compared as well.
        if (++n <= 5) continue;
        if (line.rfind("@X01|", 0) == 0 || line.rfind("\xA7", 0) == 0) break;
        rows.push_back(line);
    }
    return rows;
}

TEST(TopRanking, DefaultListIsTheChartsRows) {
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> kind(0, 5);
    std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    std::uniform_int_distribution<std::int32_t> few(-3, 40);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<User> users;
        // Round 0 has one user, round 1 has 12 and round 11 has 82, so the base is tried both
        // below and above the limit of eleven.
        const int count = round == 0 ? 1 : 5 + round * 7;
        for (int i = 0; i < count; ++i) {
            User u;
            u.name = randomName(random);
            u.location = randomName(random);
            // Many ties and zeros, some negatives, some of any size.
            const int k = kind(random);
            // At most one counter of a user can take any 32-bit value; kinds 4 and 5 leave all
            // three small. Small upload figures run from -3000 to 40000 in steps of 1000, just 44
            // values, which makes ties likely.
            u.upBytes = k == 0 ? 0 : k == 1 ? any(random) : few(random) * 1000;
            u.upFiles = k == 2 ? any(random) : few(random);
            u.calls = k == 3 ? any(random) : few(random);
            users.push_back(u);
        }
        toptest::TopBbs bbs;
        bbs.setUsers(users);
        testkit::NodeStatsBuilder().weekUpBytes(777).writeTo(bbs.data() / "bbs1.dat");
        const auto chart = bbs.chart();
        ASSERT_EQ(chart.exitCode, 0) << chart.err;
        const std::string chartRows = testkit::readFile(bbs.dir.path() / "QUICK");
        const std::size_t positive =
            std::count_if(users.begin(), users.end(), [](const User& u) { return u.upBytes > 0; });

        // Without --by and --top this run tests the program's defaults. The chart lists no user at
        // 0, so --hide-zero is what makes the rows equal in every round, short lists included.
        const auto hidden = bbs.top({"--hide-zero", "1", "hidden.pcb"});
        ASSERT_EQ(hidden.exitCode, 0) << hidden.err;
        EXPECT_EQ(rowLines(testkit::readFile(bbs.dir.path() / "hidden.pcb")), rowLines(chartRows));
        const auto plain = bbs.top({"--by", "up-bytes", "--top", "11", "1", "plain.pcb"});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        const auto plainRows = rowLines(testkit::readFile(bbs.dir.path() / "plain.pcb"));
        // The two lists agree only when eleven users are above 0. With 5 such users out of 12, the
        // chart has 5 rows and this list 11.
        if (positive >= 11) {
            EXPECT_EQ(plainRows, rowLines(chartRows));
        }
        // With fewer users above 0 the list goes on with the users at 0.
        EXPECT_EQ(plainRows.size(), std::min<std::size_t>(11, users.size()));
    }
}

}  // namespace
