// board_bench: what reading another board's user base costs. For Synchronet
// (data/user/user.tab, 1000-byte lines) and WWIV (data/user.lst, 1024-byte
// records) it writes a user base of each size (default 10^5 and 10^6
// users), warms the page cache and prints the median wall time and peak
// memory of
//   cat FILE > /dev/null        the floor: reading the file
//   the board's reader          every user decoded and counted, in a fresh
//                               process (board_bench --read KIND FILE)
// Aim: the reader within a few times cat, and its memory flat in the
// number of users. Prints figures only. Needs about 1 GB free in $TMPDIR
// (or /tmp) at the largest size; arguments: --sizes N,N,... --reps N
// --dir PARENT --keep.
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
#include <string>
#include <vector>

#include "host/real_host.h"
#include "bench_run.h"
#include "boards/board_users.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "board_bench: %s\n", what.c_str());
    std::exit(1);
}

class Output {
public:
    explicit Output(const fs::path& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
        if (fd_ < 0) fail("cannot create " + path.string());
    }
    ~Output() { ::close(fd_); }
    void write(const std::string& bytes) {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n <= 0) fail("cannot write");
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
};

std::uint64_t next(std::uint64_t& seed) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
}

// user.tab lines: the fields by position (alias 1, location 9, misc 16,
// logons 32, bytes and files up 42 and 43, down 44 and 45, level 49,
// restrictions 55), each ended by a TAB, TABs to 999 bytes, then an LF.
void writeSynchronet(const fs::path& path, long count) {
    Output out(path);
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    std::string batch;
    for (long user = 1; user <= count; ++user) {
        const std::uint64_t r = next(seed);
        std::vector<std::string> fields(68);
        fields[0] = std::to_string(user);
        fields[1] = "USER " + std::to_string(user);
        fields[9] = "CITY " + std::to_string(user % 977);
        fields[16] = user % 50 == 0 ? "1" : "0";
        fields[32] = std::to_string(r % 900);
        fields[42] = std::to_string(r >> 20);
        fields[43] = std::to_string(r % 5000);
        fields[44] = std::to_string(r % 100000000);
        fields[45] = std::to_string(r % 3000);
        fields[49] = user == 1 ? "99" : "20";
        fields[55] = user == 2 ? "G" : "";
        std::string line;
        for (const std::string& f : fields) line += f + '\t';
        line.resize(999, '\t');
        line += '\n';
        batch += line;
        if (batch.size() >= (1 << 20)) {
            out.write(batch);
            batch.clear();
        }
    }
    out.write(batch);
}

// user.lst records: record 0 no user, then name at 0, city at 116, inact at
// 576, sl at 584, files up and down at 714 and 716, logons at 720,
// kilobytes up and down at 788 and 792, little-endian.
void writeWwiv(const fs::path& path, long count) {
    Output out(path);
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    std::string batch(1024, '\0');
    auto put = [](std::string& r, std::size_t at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    for (long user = 1; user <= count; ++user) {
        const std::uint64_t v = next(seed);
        std::string r(1024, '\0');
        const std::string name = "USER " + std::to_string(user);
        const std::string city = "CITY " + std::to_string(user % 977);
        r.replace(0, name.size(), name);
        r.replace(116, city.size(), city);
        r[576] = user % 50 == 0 ? 1 : 0;
        r[584] = static_cast<char>(user == 1 ? 255 : 20);
        put(r, 714, v % 5000, 2);
        put(r, 716, v % 3000, 2);
        put(r, 720, v % 900, 2);
        put(r, 788, v >> 40, 4);
        put(r, 792, v % 100000, 4);
        batch += r;
        if (batch.size() >= (1 << 20)) {
            out.write(batch);
            batch.clear();
        }
    }
    out.write(batch);
}

using benchbase::Run;
using benchbase::warm;

Run timed(const std::vector<std::string>& argv) {
    const Run run = benchbase::runProgram(argv);
    if (run.status != 0) fail("a run failed: " + argv[0] + " " + argv.back());
    return run;
}

Run median(const std::vector<std::string>& argv, int reps) {
    std::vector<Run> runs;
    for (int i = 0; i < reps; ++i) runs.push_back(timed(argv));
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run m = runs[runs.size() / 2];
    for (const Run& r : runs) m.peakMiB = std::max(m.peakMiB, r.peakMiB);
    return m;
}

// The child: reads the file through the board's reader, prints the count.
int readMode(const std::string& kindName, const std::string& path) {
    const std::optional<boards::Kind> kind = boards::kindNamed(kindName);
    if (!kind) fail("no board " + kindName);
    host::RealHost host;
    std::int64_t users = 0;
    std::int64_t bytes = 0;
    boards::ReadNotes notes;
    const boards::ReadFailure failure = boards::readUsers(host, *kind, path, [&](const boards::User& u) {
        ++users;
        bytes += u.upBytes & 1;
    }, notes);
    if (failure) fail("read failed: " + failure.damage + " " + std::to_string(failure.error.number));
    std::printf("%lld users (%lld)\n", static_cast<long long>(users), static_cast<long long>(bytes));
    return 0;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return readMode(argv[2], argv[3]);
    std::vector<long> sizes = {100000, 1000000};
    int reps = 3;
    fs::path parent = fs::temp_directory_path();
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) sizes = numberList(argv[++i]);
        else if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && i + 1 < argc) parent = argv[++i];
        else if (a == "--keep") keep = true;
        else fail("unknown argument " + a);
    }
    std::string tmpl = (parent / "board-bench.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) fail("cannot make a directory in " + parent.string());
    const fs::path dir = tmpl;
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::printf("%-11s %9s  %-7s %10s %10s\n", "board", "users", "run", "seconds", "peak MiB");
    for (const char* board : {"synchronet", "wwiv"}) {
        for (long users : sizes) {
            const fs::path file = dir / (std::string(board) == "wwiv" ? "user.lst" : "user.tab");
            if (std::string(board) == "wwiv") writeWwiv(file, users);
            else writeSynchronet(file, users);
            warm(file);
            const Run cat = median({"cat", file.string()}, reps);
            const Run reader = median({self, "--read", board, file.string()}, reps);
            std::printf("%-11s %9ld  %-7s %10.3f %10.1f\n", board, users, "cat", cat.seconds, cat.peakMiB);
            std::printf("%-11s %9ld  %-7s %10.3f %10.1f   (%.1f x cat, %.0f MB)\n", board, users, "reader", reader.seconds,
                        reader.peakMiB, reader.seconds / std::max(cat.seconds, 1e-9),
                        static_cast<double>(fs::file_size(file)) / 1e6);
            std::fflush(stdout);
            if (!keep) fs::remove(file);
        }
    }
    if (!keep) fs::remove_all(dir);
    else std::printf("kept %s\n", dir.c_str());
    return 0;
}
