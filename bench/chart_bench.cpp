// chart_bench: how fast tallyrow ranks a large user base, against reading the
// same file with cat, and how much memory it takes.
//
// Writes a minimal BBS (CONFIG.1, DATA/USERS.DAT of --records records,
// bbs1.dat to bbs3.dat) into a fresh temporary directory, reads USERS.DAT
// once so it sits in the page cache, then runs `cat USERS.DAT > /dev/null`
// and `tallyrow 1` --reps times each and prints the median wall times, their
// ratio and the peak resident memory of the tallyrow runs. The directory is
// removed at the end unless --keep is given. With --rank it also times
// `tallyrow-inspect --rank` on the same tree and prints its peak memory, in
// all and per user.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_run.h"
#include "records/bbs_config.h"
#include "records/bytes.h"
#include "records/node_stats.h"
#include "records/user_record.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    long records = 1'000'000;
    int reps = 5;
    std::string tallyrow = TALLYROW_BINARY;
    std::string inspect = TALLYROW_INSPECT_BINARY;
    bool rank = false;   // time tallyrow-inspect --rank too
    std::string parent;  // where the temporary directory goes
    bool keep = false;   // leave the directory for a closer look
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "chart_bench: %s\n", what.c_str());
    std::exit(1);
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) fail(std::string("write: ") + std::strerror(errno));
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail("cannot create " + path.string());
    writeAll(fd, bytes.data(), bytes.size());
    ::close(fd);
}

// A user base with keys spread over the 32-bit range, a few records with
// nothing uploaded, and names and locations of ordinary length.
void writeUserBase(const fs::path& path, long count) {
    using U = records::UserFields;
    auto at = [](std::string_view name) { return records::fieldNamed<U>(name).offset; };
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail("cannot create " + path.string());
    constexpr long batch = 1000;
    std::vector<std::uint8_t> buffer(batch * U::recordSize);
    std::uint64_t seed = 0x2545F4914F6CDD1DULL;
    for (long done = 0; done < count;) {
        long n = std::min(batch, count - done);
        std::fill(buffer.begin(), buffer.end(), 0);
        for (long i = 0; i < n; ++i) {
            std::span<std::uint8_t> r(buffer.data() + i * U::recordSize, U::recordSize);
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            const long user = done + i + 1;
            records::putText(r, at("userName"), "USER " + std::to_string(user));
            records::putText(r, at("userLocation"), "CITY " + std::to_string(user % 977));
            const auto key = static_cast<std::int32_t>(seed % 10 == 0 ? 0 : (seed >> 33));
            records::putI32(r, at("upBytes"), key);
            records::putI32(r, at("upFiles"), static_cast<std::int32_t>(seed % 5000));
            records::putI32(r, at("calls"), static_cast<std::int32_t>(seed % 900));
        }
        writeAll(fd, buffer.data(), static_cast<std::size_t>(n) * U::recordSize);
        done += n;
    }
    if (::close(fd) != 0) fail("cannot write " + path.string());
}

void writeBbs(const fs::path& home, long userCount) {
    const fs::path data = home / "DATA";
    fs::create_directories(data);
    using C = records::BbsConfig;
    std::vector<std::uint8_t> config(C::recordSize, 0);
    // A host-absolute data path; a local node without a serial port.
    records::putText(config, records::fieldNamed<C>("dataPath").offset, data.string());
    records::putU8(config, records::fieldNamed<C>("use25Lines").offset, 1);
    writeFile(home / "CONFIG.1", config);
    for (int node = 1; node <= 3; ++node) {
        std::vector<std::uint8_t> stats(records::NodeStats::recordSize, 0);
        records::putI32(stats, records::fieldNamed<records::NodeStats>("weekCalls").offset, 100 * node);
        records::putI32(stats, records::fieldNamed<records::NodeStats>("weekUpBytes").offset, 12345678 * node);
        writeFile(data / ("bbs" + std::to_string(node) + ".dat"), stats);
    }
    writeUserBase(data / "USERS.DAT", userCount);
}

// Reads the file through, so that both timed programs find it cached.
void warmPageCache(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) fail("cannot open " + path.string());
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

struct Run {
    double seconds = 0;
    long maxRssKiB = 0;  // of this child alone (wait4)
};

// Runs the program with standard output and error on /dev/null.
Run timed(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env) {
    const benchbase::Run run = benchbase::runProgram(argv, cwd, env, /*quietErrors=*/true);
    if (run.status != 0) fail(argv[0] + " failed (status " + std::to_string(run.status) + ")");
    return {run.seconds, std::lround(run.peakMiB * 1024.0)};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Options parse(int argc, char** argv) {
    Options o;
    if (const char* tmp = std::getenv("TMPDIR")) o.parent = tmp;
    if (o.parent.empty()) o.parent = "/tmp";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--records") o.records = std::stol(value());
        else if (a == "--reps") o.reps = std::stoi(value());
        else if (a == "--tallyrow") o.tallyrow = value();
        else if (a == "--dir") o.parent = value();
        else if (a == "--keep") o.keep = true;
        else if (a == "--rank") o.rank = true;
        else if (a == "--inspect") o.inspect = value();
        else if (a == "--help") {
            std::puts("Usage: chart_bench [--records N] [--reps N] [--dir PARENT] [--keep] [--tallyrow PATH]\n"
                      "                   [--rank] [--inspect PATH]\n"
                      "Times tallyrow on a user base of N records (default 1000000, 1 GB) against cat;\n"
                      "with --rank also tallyrow-inspect --rank, with its peak memory.");
            std::exit(0);
        } else {
            fail("unknown argument " + a);
        }
    }
    if (o.records < 1 || o.reps < 1) fail("--records and --reps must be positive");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    std::string templ = (fs::path(o.parent) / "tallyrow-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) fail("cannot make a directory in " + o.parent);
    const fs::path home = templ;
    const fs::path users = home / "DATA" / "USERS.DAT";

    std::printf("writing %ld records into %s ...\n", o.records, home.c_str());
    std::fflush(stdout);
    writeBbs(home, o.records);
    warmPageCache(users);

    const std::vector<std::string> env = {"TOLVEN=" + home.string()};
    std::vector<double> tallyrowTimes, catTimes;
    long perRunPeakKiB = 0;
    // The tallyrow runs come first, so the children's peak below is theirs.
    for (int r = 0; r < o.reps; ++r) {
        Run run = timed({o.tallyrow, "1"}, home, env);
        tallyrowTimes.push_back(run.seconds);
        perRunPeakKiB = std::max(perRunPeakKiB, run.maxRssKiB);
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    if (!fs::exists(home / "DATA" / "talrow.pcb")) fail("tallyrow wrote no chart");
    for (int r = 0; r < o.reps; ++r) catTimes.push_back(timed({"cat", users.string()}, home, {}).seconds);

    const double catMedian = median(catTimes);
    const double tallyrowMedian = median(tallyrowTimes);
    const double ratio = tallyrowMedian / catMedian;
    const double peakMiB = static_cast<double>(children.ru_maxrss) / 1024.0;
    std::printf("user base        %ld records, %ld bytes\n", o.records,
                o.records * static_cast<long>(records::UserRecord::recordSize));
    std::printf("repetitions      %d each\n", o.reps);
    std::printf("cat      median  %.3f s\n", catMedian);
    std::printf("tallyrow median  %.3f s\n", tallyrowMedian);
    std::printf("ratio            %.3f (target <= 1.15: %s)\n", ratio, ratio <= 1.15 ? "met" : "missed");
    std::printf("tallyrow peak    %.1f MiB ru_maxrss (target < 16 MiB: %s; largest single run %.1f MiB)\n",
                peakMiB, peakMiB < 16.0 ? "met" : "missed", static_cast<double>(perRunPeakKiB) / 1024.0);

    if (o.rank) {
        std::vector<double> rankTimes;
        long rankPeakKiB = 0;
        for (int r = 0; r < o.reps; ++r) {
            Run run = timed({o.inspect, "--rank", home.string()}, home, {});
            rankTimes.push_back(run.seconds);
            rankPeakKiB = std::max(rankPeakKiB, run.maxRssKiB);
        }
        const double perUser = static_cast<double>(rankPeakKiB) * 1024.0 / static_cast<double>(o.records);
        std::printf("inspect --rank   median %.3f s, peak %.1f MiB ru_maxrss, %.1f bytes a user (target < 16: %s)\n",
                    median(rankTimes), static_cast<double>(rankPeakKiB) / 1024.0, perUser,
                    perUser < 16.0 ? "met" : "missed");
    }

    if (o.keep) {
        std::printf("kept             %s\n", home.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    return 0;
}
