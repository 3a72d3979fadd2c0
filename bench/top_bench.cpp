// top_bench: what tallyrow-top costs on large user bases. For each size
// (default 10^4, 10^5 and 10^6 users) it writes a BBS, warms the page cache
// and prints the median wall time and peak memory of
//   cat USERS.DAT > /dev/null          the floor: reading the file
//   tallyrow-top 1 OUT                 the lifetime ranking
//   tallyrow-top --record              one snapshot into a history holding one
//   tallyrow-top --period week         the week's ranking against a snapshot
// Aims: recording 10^6 users within 3 s, the period ranking within 2 times
// the lifetime ranking, memory flat in the number of users apart from
// SQLite's page cache (2 MiB by default).
//
// Then, for histories of 52 and 520 weekly snapshots (ten years) of 10^4
// users, the same for
//   tallyrow-top --record --period week   this week's list, its marks and
//                                         the new snapshot
//   tallyrow-top --period week --json     the web job's query
//   tallyrow-inspect --history            the listing of every snapshot
// Aim: the two runs' time and memory flat in the number of snapshots (a run
// reads only the ones it compares); the listing's memory flat too.
//
// Then Mystic's users.dat and ENiGMA½'s user.sqlite3 at 10^5 and 10^6 users
// (--board-sizes), each against cat of the file: the board's reader alone
// (this program run again with --read-users KIND PATH) and tallyrow-top
// --board KIND --users PATH ranking them. Aim: memory flat in the users.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/real_host.h"
#include "records/bbs_config.h"
#include "records/bytes.h"
#include "records/user_record.h"
#include "boards/board_users.h"
#include "support/enigma_user_base.h"
#include "support/mystic_user_builder.h"
#include "tolven_base.h"

namespace {

namespace fs = std::filesystem;
using benchbase::writeBbs;
using benchbase::writeBytes;

// The time handed to the seeding run through TALLYROW_TOP_TIME. Both times are fixed, so results
// do not depend on the day the benchmark runs.
constexpr std::int64_t recordTime = 1798000000;
// Seven days of 86400 seconds after the seeding run, 1798604800. The lifetime, record and week
// runs all get this time.
constexpr std::int64_t weekLater = recordTime + 7 * 86400;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "top_bench: %s\n", what.c_str());
    std::exit(1);
}

std::vector<long> numberList(const std::string& list) {
    std::vector<long> numbers;
    for (std::size_t p = 0; p < list.size();) {
        const std::size_t comma = std::min(list.find(',', p), list.size());
        numbers.push_back(std::stol(list.substr(p, comma - p)));
        p = comma + 1;
    }
    return numbers;
}

using benchbase::Run;
using benchbase::warm;

Run timed(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env) {
    const Run run = benchbase::runProgram(argv, cwd, env);
    if (run.status != 0) fail(argv[0] + " " + argv[1] + " failed (status " + std::to_string(run.status) + ")");
    return run;
}

struct Figures {
    double seconds = 0;  // median
    double peakMiB = 0;  // largest
};

// `prepare` runs before every repetition and outside the timed stretch. `reps` must be at least 1,
// which main checks, because the median is taken from a non-empty list.
template <class Prepare>
Figures measure(int reps, Prepare prepare, const std::vector<std::string>& argv, const fs::path& cwd,
                const std::vector<std::string>& env) {
    std::vector<double> times;
    double peak = 0;
    for (int r = 0; r < reps; ++r) {
        prepare();
        const Run run = timed(argv, cwd, env);
        times.push_back(run.seconds);
        peak = std::max(peak, run.peakMiB);
    }
    std::sort(times.begin(), times.end());
    // With 3 runs this is index 1, the middle one; with an even count it is the upper of the two
    // middle values, so index 2 of 4.
    return {times[times.size() / 2], peak};
}

// Histories of each length in `lengths` (weekly snapshots of `users` users,
// grown one after another), and what a weekly run, a query and the listing
// cost on each.
void historyLengths(const std::vector<long>& lengths, long users, int reps, const std::string& parent,
                    const std::string& top, const std::string& inspect, bool keep) {
    std::string templ = (fs::path(parent) / "tallyrow-top-history-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) fail("cannot make a directory in " + parent);
    const fs::path dir = templ, home = dir / "TOLVEN", base = home / "DATA" / "USERS.DAT";
    const fs::path history = dir / "top.db", copy = dir / "copy.db";
    // Two user bases taken in turn: the weeks' growth differs, the cost of
    // writing a user base 520 times does not burden the build.
    writeBbs(home, users, 1);
    fs::rename(base, dir / "odd.dat");
    writeBbs(home, users, 2);
    fs::rename(base, dir / "even.dat");
    auto useWeek = [&](long week) { fs::copy_file(dir / (week % 2 ? "odd.dat" : "even.dat"), base, fs::copy_options::overwrite_existing); };
    auto envAt = [&](long week) {
        return std::vector<std::string>{"TOLVEN=" + home.string(), "TZ=UTC0",
                                        "TALLYROW_TOP_TIME=" + std::to_string(recordTime + week * 7 * 86400)};
    };

    std::printf("\n%9s %10s %10s %20s %20s %20s\n", "snapshots", "users", "history MB", "record week s/MiB",
                "query week s/MiB", "inspect s/MiB");
    long recorded = 0;
    for (const long length : lengths) {
        for (; recorded < length; ++recorded) {
            useWeek(recorded);
            timed({top, "--history", history.string(), "--record", "1", "/dev/null"}, dir, envAt(recorded));
        }
        useWeek(recorded);
        warm(base);
        const auto fresh = [&] { fs::copy_file(history, copy, fs::copy_options::overwrite_existing); };
        const Figures record = measure(reps, fresh,
                                       {top, "--history", copy.string(), "--record", "--period", "week", "1", "/dev/null"},
                                       dir, envAt(recorded));
        const auto nothing = [] {};
        const Figures query = measure(reps, nothing,
                                      {top, "--history", history.string(), "--period", "week", "--json", "1", "/dev/null"},
                                      dir, envAt(recorded));
        const Figures listing = measure(reps, nothing, {inspect, "--history", history.string()}, dir, {});
        std::printf("%9ld %10ld %10.1f %12.3f/%-7.1f %12.3f/%-7.1f %12.3f/%-7.1f\n", length, users,
                    static_cast<double>(fs::file_size(history)) / 1e6, record.seconds, record.peakMiB, query.seconds,
                    query.peakMiB, listing.seconds, listing.peakMiB);
        std::fflush(stdout);
    }
    std::puts("aims: the week's record and query flat in the snapshots, in time and memory; inspect's memory flat");
    if (keep) {
        std::printf("kept %s\n", dir.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

// Mystic's users.dat of `users` records, every 50th deleted, written a
// block at a time.
void writeMysticUsers(const fs::path& path, long users) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint8_t> block;
    bool append = false;
    for (long i = 1; i <= users; ++i) {
        testkit::MysticUserBuilder user;
        user.handle("USER " + std::to_string(i)).city("CITY " + std::to_string(i % 977)).calls(static_cast<std::uint32_t>(i % 5000))
            .uploads(static_cast<std::uint32_t>(i % 300)).uploadKb(static_cast<std::uint32_t>((i * 7919) % 4000000))
            .downloads(static_cast<std::uint16_t>(i % 900)).downloadKb(static_cast<std::uint32_t>((i * 104729) % 9000000));
        if (i % 50 == 0) user.deleted();
        if (i == 1) user.security(255);
        block.insert(block.end(), user.bytes().begin(), user.bytes().end());
        if (block.size() >= (8u << 20) || i == users) {
            writeBytes(path, block.data(), block.size(), append);
            append = true;
            block.clear();
        }
    }
}

// ENiGMA½'s user.sqlite3 of `users` users with the board's seven properties
// each, in WAL mode as the board keeps it.
void writeEnigmaUsers(const fs::path& path, long users) {
    fs::create_directories(path.parent_path());
    testkit::writeEnigmaUserBase(path.string(), users, [](std::int64_t i) {
        testkit::EnigmaUser user(i + 1, "user " + std::to_string(i + 1));
        user.status(i % 40 == 0 ? "1" : "2").location("city " + std::to_string(i % 977));
        user.logins(std::to_string(i % 5000)).uploads(std::to_string(i % 300));
        user.uploadBytes(std::to_string((i * 7919) % 4000000000LL)).downloads(std::to_string(i % 900));
        user.downloadBytes(std::to_string((i * 104729) % 9000000000LL) + ".0");
        if (i % 1000 == 1) user.group("sysops");
        return user;
    });
}

// The reader alone, in a process of its own for its peak memory: the users
// read, counted, and the count printed.
int readUsersOnly(const std::string& kindName, const std::string& path) {
    const std::optional<boards::Kind> kind = boards::kindNamed(kindName);
    if (!kind) fail("no board " + kindName);
    host::RealHost host;
    long count = 0;
    std::int64_t upBytes = 0;
    const boards::ReadFailure failure = boards::readUsers(host, *kind, path, [&](const boards::User& u) {
        ++count;
        upBytes += u.upBytes;
    });
    if (failure) fail("reading " + path + ": " + (failure.damage.empty() ? host::describe(failure.error) : failure.damage));
    std::printf("%ld users, %lld bytes uploaded\n", count, static_cast<long long>(upBytes));
    return 0;
}

void boardReaders(const std::vector<long>& sizes, int reps, const std::string& parent, const std::string& top, bool keep) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    struct Board {
        const char* kind;
        const char* file;
        void (*write)(const fs::path&, long);
    };
    const Board boards[] = {{"mystic", "data/users.dat", writeMysticUsers}, {"enigma", "db/user.sqlite3", writeEnigmaUsers}};
    std::printf("\n%7s %9s %10s %10s %18s %18s\n", "board", "users", "MB", "cat s", "reader s/MiB", "top s/MiB");
    for (const Board& board : boards) {
        for (const long users : sizes) {
            std::string templ = (fs::path(parent) / "tallyrow-board-bench-XXXXXX").string();
            if (::mkdtemp(templ.data()) == nullptr) fail("cannot make a directory in " + parent);
            const fs::path dir = templ, base = dir / board.file;
            board.write(base, users);
            warm(base);
            const auto nothing = [] {};
            const Figures cat = measure(reps, nothing, {"cat", base.string()}, dir, {});
            const Figures reader = measure(reps, nothing, {self, "--read-users", board.kind, base.string()}, dir, {});
            const Figures ranked = measure(
                reps, nothing, {top, "--board", board.kind, "--users", base.string(), "1", "/dev/null"}, dir, {});
            std::printf("%7s %9ld %10.0f %10.3f %10.3f/%-7.1f %10.3f/%-7.1f\n", board.kind, users,
                        static_cast<double>(fs::file_size(base)) / 1e6, cat.seconds, reader.seconds, reader.peakMiB,
                        ranked.seconds, ranked.peakMiB);
            std::fflush(stdout);
            if (keep) {
                std::printf("kept %s\n", dir.c_str());
            } else {
                std::error_code ec;
                fs::remove_all(dir, ec);
            }
        }
    }
    std::puts("aims: each reader's peak memory flat in the users; its time a small multiple of cat's");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--read-users") return readUsersOnly(argv[2], argv[3]);
    std::vector<long> boardSizes = {100'000, 1'000'000};
    std::vector<long> sizes = {10'000, 100'000, 1'000'000};
    int reps = 3;
    std::string parent = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    std::string top = TALLYROW_TOP_BINARY;
    std::string inspect = TALLYROW_INSPECT_BINARY;
    std::vector<long> lengths = {52, 520};
    long historyUsers = 10'000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--sizes") {
            sizes = numberList(value());
        } else if (a == "--snapshots") {
            lengths = numberList(value());
        } else if (a == "--history-users") {
            historyUsers = std::stol(value());
        } else if (a == "--board-sizes") {
            boardSizes = numberList(value());
        } else if (a == "--reps") {
            reps = std::stoi(value());
        } else if (a == "--dir") {
            parent = value();
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--top") {
            top = value();
        } else if (a == "--help") {
            std::puts("Usage: top_bench [--sizes N,N,...] [--snapshots N,N,...] [--history-users N] [--reps N]\n"
                      "                 [--board-sizes N,N,...] [--dir PARENT] [--keep] [--top PATH]\n"
                      "Times tallyrow-top's recording and week ranking against cat of the user base,\n"
                      "then against histories of N snapshots, then Mystic's and ENiGMA's readers on user\n"
                      "bases of N users (--sizes, --snapshots or --board-sizes empty: skipped).");
            return 0;
        } else {
            fail("unknown argument " + a);
        }
    }
    if (reps < 1) fail("--reps must be positive");

    if (!sizes.empty())
        std::printf("%9s %10s %10s %18s %18s %18s %8s\n", "users", "MB", "cat s", "lifetime s/MiB", "record s/MiB",
                "week s/MiB", "week/lt");
    for (const long users : sizes) {
        std::string templ = (fs::path(parent) / "tallyrow-top-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) fail("cannot make a directory in " + parent);
        const fs::path dir = templ, home = dir / "TOLVEN", base = home / "DATA" / "USERS.DAT";
        const fs::path history = dir / "top.db", seeded = dir / "seeded.db";
        const std::vector<std::string> env = {"TOLVEN=" + home.string(), "TALLYROW_TOP_TIME=" + std::to_string(weekLater)};
        const std::vector<std::string> earlier = {"TOLVEN=" + home.string(),
                                                  "TALLYROW_TOP_TIME=" + std::to_string(recordTime)};

        // Last week's snapshot, then this week's user base.
        writeBbs(home, users, 0);
        timed({top, "--history", seeded.string(), "--record", "1", "/dev/null"}, dir, earlier);
        writeBbs(home, users, 1);
        warm(base);

        const auto nothing = [] {};
        const Figures cat = measure(reps, nothing, {"cat", base.string()}, dir, {});
        const Figures lifetime = measure(reps, nothing, {top, "1", "/dev/null"}, dir, env);
        const auto fresh = [&] { fs::copy_file(seeded, history, fs::copy_options::overwrite_existing); };
        const Figures record = measure(reps, fresh, {top, "--history", history.string(), "--record", "1", "/dev/null"},
                                       dir, env);
        const Figures week = measure(reps, nothing,
                                     {top, "--history", seeded.string(), "--period", "week", "1", "/dev/null"}, dir, env);
        std::printf("%9ld %10.0f %10.3f %10.3f/%-7.1f %10.3f/%-7.1f %10.3f/%-7.1f %8.2f\n", users,
                    static_cast<double>(users) * 1000 / 1e6, cat.seconds, lifetime.seconds, lifetime.peakMiB,
                    record.seconds, record.peakMiB, week.seconds, week.peakMiB, week.seconds / lifetime.seconds);
        std::fflush(stdout);
        if (keep) {
            std::printf("kept %s\n", dir.c_str());
        } else {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
    if (!sizes.empty())
        std::puts("aims: record 1000000 users within 3 s; week within 2 x lifetime; peak memory flat in the users");
    if (!lengths.empty()) historyLengths(lengths, historyUsers, reps, parent, top, inspect, keep);
    if (!boardSizes.empty()) boardReaders(boardSizes, reps, parent, top, keep);
    return 0;
}
