// door_bench: what a caller waits for in tallyrow-door on a large board. It
// writes a TOLVEN board of --users users (default 10^6) and records a
// history of --weeks weekly snapshots (default 52) with tallyrow-top, then
// runs the door --reps times on a pseudo-terminal of 80x25 with a
// DOOR32.SYS, as a board runs a native door, and prints the medians of
//   first byte    start to the first byte on the caller's screen
//   menu          start to the whole menu (its prompt drawn)
//   one moment    the key "1" to the "Counting ..." screen
//   week list     the key "1" to the first page of the week's list,
//                 computed from the user base and the history
// and the door's peak memory (the child's getrusage). Aim: the menu within
// 100 ms. Figures only: nothing here passes or fails on a time.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tolven_base.h"

#ifndef TALLYROW_DOOR_BINARY
#define TALLYROW_DOOR_BINARY "tallyrow-door"
#endif

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using benchbase::failed;

constexpr std::int64_t firstWeek = 1798000000;
constexpr std::int64_t week = 7 * 86400;

double msSince(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Visit {
    double firstByte = 0, menu = 0, moment = 0, list = 0;  // milliseconds
    double peakMiB = 0;
    int status = 0;
    std::string title;  // the list's title line, as the caller reads it
};

// The text of the line holding `text` in the door's bytes, without its
// escape sequences.
std::string lineWith(const std::string& bytes, const std::string& text, std::size_t from) {
    const std::size_t at = bytes.find(text, from);
    if (at == std::string::npos) return "";
    const std::size_t begin = bytes.rfind('\n', at) == std::string::npos ? 0 : bytes.rfind('\n', at) + 1;
    const std::size_t end = std::min(bytes.find('\r', at), bytes.size());
    std::string shown;
    for (std::size_t i = begin; i < end; ++i) {
        if (bytes[i] == '\x1b') {
            while (i < end && !std::isalpha(static_cast<unsigned char>(bytes[i]))) ++i;
            continue;
        }
        shown += bytes[i];
    }
    return shown;
}

// The door's screen as it comes, read until `text` stands in it after
// `from` or `seconds` pass.
class Screen {
public:
    explicit Screen(int master) : master_(master) {}
    bool waitFor(const std::string& text, std::size_t from, int seconds, clock_type::time_point* firstByte = nullptr) {
        const auto deadline = clock_type::now() + std::chrono::seconds(seconds);
        while (bytes_.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
            if (left <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;  // the door is gone
            if (bytes_.empty() && firstByte != nullptr) *firstByte = clock_type::now();
            bytes_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void drain() {
        char buffer[65536];
        for (;;) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) return;
            if (::read(master_, buffer, sizeof buffer) <= 0) return;
        }
    }
    std::size_t size() const { return bytes_.size(); }
    const std::string& bytes() const { return bytes_; }

private:
    int master_;
    std::string bytes_;
};

Visit visit(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    Visit v;
    const auto start = clock_type::now();
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) failed("forkpty failed");
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) _exit(126);
        ::execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    Screen screen(master);
    auto firstByte = start;
    const char* menuPrompt = "Pick a list (1-2) or Q to quit:";
    if (!screen.waitFor(menuPrompt, 0, 30, &firstByte)) failed("no menu from the door:\n" + screen.bytes());
    const auto menu = clock_type::now();
    const std::size_t before = screen.size();
    const auto picked = clock_type::now();
    if (::write(master, "1", 1) != 1) failed("cannot write to the door");
    if (!screen.waitFor("Counting", before, 30)) failed("no \"Counting\" screen:\n" + screen.bytes().substr(before));
    const auto moment = clock_type::now();
    if (!screen.waitFor("B: back", before, 600)) failed("no list from the door:\n" + screen.bytes().substr(before));
    const auto list = clock_type::now();
    const std::size_t shown = screen.size();
    v.title = lineWith(screen.bytes(), "Top ", before);
    if (::write(master, "q", 1) != 1) failed("cannot write to the door");
    if (!screen.waitFor(menuPrompt, shown, 30)) failed("no menu after the list");
    if (::write(master, "q", 1) != 1) failed("cannot write to the door");
    screen.drain();
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) failed("wait failed");
    ::close(master);
    v.firstByte = msSince(start, firstByte);
    v.menu = msSince(start, menu);
    v.moment = msSince(picked, moment);
    v.list = msSince(picked, list);
    v.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    v.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return v;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// DOOR32.SYS as a board writes it for a native door on standard I/O:
// comm type 0, handle -1, user `user` with an hour left, ANSI, node 1.
std::string door32(long user) {
    return "0\r\n-1\r\n38400\r\nBench BBS\r\n" + std::to_string(user) + "\r\nBench Caller\r\nUSER " +
           std::to_string(user) + "\r\n100\r\n60\r\n1\r\n1\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    long users = 1'000'000;
    long weeks = 52;
    int reps = 3;
    std::string parent = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
    std::string top = TALLYROW_TOP_BINARY;
    std::string door = TALLYROW_DOOR_BINARY;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) failed(a + " needs a value");
            return argv[++i];
        };
        if (a == "--users") {
            users = std::stol(value());
        } else if (a == "--weeks") {
            weeks = std::stol(value());
        } else if (a == "--reps") {
            reps = std::stoi(value());
        } else if (a == "--dir") {
            parent = value();
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--help") {
            std::puts("Usage: door_bench [--users N] [--weeks N] [--reps N] [--dir PARENT] [--keep]\n"
                      "Times tallyrow-door's menu and a computed week's list on a pseudo-terminal, on a\n"
                      "TOLVEN board of N users with a history of N weekly snapshots.");
            return 0;
        } else {
            failed("unknown argument " + a);
        }
    }
    if (reps < 1 || users < 1 || weeks < 1) failed("--users, --weeks and --reps must be positive");

    std::string templ = (fs::path(parent) / "tallyrow-door-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) failed("cannot make a directory in " + parent);
    const fs::path dir = templ, home = dir / "TOLVEN", base = home / "DATA" / "USERS.DAT";
    const fs::path history = dir / "top.db", odd = dir / "odd.dat", even = dir / "even.dat";

    // Two user bases taken in turn, as their weeks' growth differs; a rename
    // puts each in place.
    const auto built = clock_type::now();
    benchbase::writeBbs(home, users, 1);
    fs::rename(base, odd);
    benchbase::writeBbs(home, users, 2);
    fs::rename(base, even);
    auto useWeek = [&](long w) {
        const fs::path& from = w % 2 ? odd : even;
        fs::rename(from, base);
    };
    auto putBack = [&](long w) {
        const fs::path& to = w % 2 ? odd : even;
        fs::rename(base, to);
    };
    for (long w = 0; w < weeks; ++w) {
        useWeek(w);
        const int status = benchbase::runProgram({top, "--history", history.string(), "--record", "1", "/dev/null"}, dir,
                                                 {"TOLVEN=" + home.string(), "TZ=UTC0",
                                                  "TALLYROW_TOP_TIME=" + std::to_string(firstWeek + w * week)})
                               .status;
        putBack(w);
        if (status != 0) failed("tallyrow-top --record failed with status " + std::to_string(status));
    }
    useWeek(weeks);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("board: %ld users (%.0f MB), history of %ld weeks (%.0f MB), built in %.0f s\n", users,
                static_cast<double>(fs::file_size(base)) / 1e6, weeks, static_cast<double>(fs::file_size(history)) / 1e6,
                msSince(built, clock_type::now()) / 1000);
    benchbase::writeBytes(dir / "door.conf", nullptr, 0, false);
    const std::string drop = door32(users / 2);
    benchbase::writeBytes(dir / "DOOR32.SYS", reinterpret_cast<const std::uint8_t*>(drop.data()), drop.size(), false);

    const std::vector<std::string> argvDoor = {door,
                                               "--config",
                                               (dir / "door.conf").string(),
                                               "--list",
                                               "Uploaders this week=--history " + history.string() + " --period week",
                                               "--list",
                                               "Uploaders=--top 20",
                                               (dir / "DOOR32.SYS").string()};
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=pc3", "TZ=UTC0", "TOLVEN=" + home.string(),
                                          "TALLYROW_TOP_TIME=" + std::to_string(firstWeek + weeks * week)};
    std::vector<double> first, menu, moment, list;
    double peak = 0;
    for (int r = 0; r < reps; ++r) {
        const Visit v = visit(argvDoor, dir, env);
        if (v.status != 0) failed("the door ended with status " + std::to_string(v.status));
        first.push_back(v.firstByte);
        menu.push_back(v.menu);
        moment.push_back(v.moment);
        list.push_back(v.list);
        peak = std::max(peak, v.peakMiB);
        if (r == 0) std::printf("the list: %s\n", v.title.c_str());
    }
    std::printf("%9s %7s %14s %10s %14s %14s %10s\n", "users", "weeks", "first byte ms", "menu ms", "one moment ms",
                "week list ms", "peak MiB");
    std::printf("%9ld %7ld %14.1f %10.1f %14.1f %14.1f %10.1f\n", users, weeks, median(first), median(menu),
                median(moment), median(list), peak);
    std::puts("aim: the menu within 100 ms of the start; medians of the runs, peak memory the largest");
    if (keep) {
        std::printf("kept %s\n", dir.c_str());
    } else {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return 0;
}
