#include "files/temp_registry.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/host_seam.h"

namespace files {
namespace {

constexpr std::size_t nameLimit = tempNameLimit;

// A temporary file of a replacement, kept where a signal handler can read it
// without allocating: its directory's descriptor and its name there, so that
// removing it never depends on the length of the directory's path or on the
// current directory. `used` is set only after the slot is complete.
struct PendingTemp {
    volatile std::sig_atomic_t used = 0;
    int dirFd = -1;
    std::array<char, nameLimit + 1> name{};
};

struct PendingTemps {
    unsigned counter = 0;  // makes each temporary name of the process new
    std::array<PendingTemp, 16> slots;
};

// The process's one list: a signal handler has no other way to reach the
// files it must remove. Constant-initialised, so the handler never meets a
// lazy start-up.
constinit PendingTemps pending{};

}  // namespace

// Gives the slot that now holds `name` in `dirFd`, or -1 when all are taken
// or the name does not fit a slot (which tempName never makes).
int registerTemp(int dirFd, const std::string& name) {
    if (name.size() > nameLimit) return -1;
    for (std::size_t i = 0; i < pending.slots.size(); ++i) {
        PendingTemp& slot = pending.slots[i];
        if (slot.used) continue;
        slot.dirFd = dirFd;
        std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
        slot.used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void unregisterTemp(int slot) {
    if (slot >= 0) pending.slots[static_cast<std::size_t>(slot)].used = 0;
}

namespace {

// A temporary name is `.<stem>.<pid>.<16 hex digits>.tmp`: the stem has what
// the rest leaves, with ten digits allowed for the process number.
constexpr std::size_t fixedPart = 1 + 1 + 10 + 1 + 16 + 4;
constexpr std::size_t stemLimit = nameLimit - fixedPart;
// A cut stem ends in "~" and eight hexadecimal digits of a hash.
constexpr std::size_t hashPart = 9;
// The longest path the host takes. Most file systems see only the name in
// its directory, but FUSE ones (bindfs) rebuild the whole path, and refuse
// a name that would take it past this.
constexpr std::size_t pathLimit = 4095;

}  // namespace

// The stem's room in a directory whose path is `dirLength` bytes long: what
// keeps the temporary name within a name's limit and its path within the
// host's, but never less than the hash alone.
std::size_t stemRoom(std::size_t dirLength) {
    if (dirLength + 1 + fixedPart + hashPart >= pathLimit) return hashPart;
    return std::min(stemLimit, pathLimit - dirLength - 1 - fixedPart);
}

// The part of a temporary name that says whose it is: the final name, or
// where that leaves too little room, its first bytes, "~" and a hash of the
// whole name, so that every name the file system takes has a temporary name
// that fits beside it. The same final name in the same directory always
// gets the same stem, which the sweep of leftovers relies on.
std::string tempStem(std::string_view base, std::size_t room) {
    if (base.size() <= room) return std::string(base);
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
    std::string stem(base.substr(0, room - hashPart));
    stem += '~';
    for (int shift = 28; shift >= 0; shift -= 4) stem += "0123456789abcdef"[(hash >> shift) & 0xF];
    return stem;
}

// A name for a temporary file of stem `stem` that no other run uses: the
// process number and 64 random bits, so that files left by killed runs
// never stand in the way. Never longer than nameLimit.
std::string tempName(std::string_view stem) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ ++pending.counter;
    }
    char hex[17];
    for (int i = 15; i >= 0; --i) {
        hex[i] = "0123456789abcdef"[bits & 0xF];
        bits >>= 4;
    }
    hex[16] = '\0';
    // Appended piece by piece: GCC's Release build sees a false overlap
    // (-Wrestrict) in a chain of operator+ on a temporary.
    std::string name = ".";
    name += stem;
    name += '.';
    name += std::to_string(::getpid());
    name += '.';
    name += hex;
    name += ".tmp";
    return name;
}

namespace {

// Whether `name` is a temporary name tempName gives for stem `stem`.
bool isTempName(std::string_view name, std::string_view stem) {
    constexpr std::string_view suffix = ".tmp";
    if (name.size() < 1 + stem.size() + 1 + 1 + 1 + 16 + suffix.size()) return false;
    if (name[0] != '.' || name.substr(1, stem.size()) != stem || name[1 + stem.size()] != '.') return false;
    if (name.substr(name.size() - suffix.size()) != suffix) return false;
    std::string_view rest = name.substr(2 + stem.size(), name.size() - 2 - stem.size() - suffix.size());
    if (rest.size() < 18 || rest[rest.size() - 17] != '.') return false;
    for (char c : rest.substr(rest.size() - 16))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    std::string_view digits = rest.substr(0, rest.size() - 17);
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// A temporary file is alive while the run that made it holds the lock it
// took on it (lockWhole), from its creation to its rename or removal: the
// lock belongs to the open file, so it goes with the run whatever ends it,
// and says the same to every process that tests it, in another PID
// namespace or on another host of a shared file system, where a process
// number in the name would say nothing.

// Removes the leftover `name` in `dirFd` when no run holds its lock: it is
// opened and locked here first, so that a run which has only just created
// it sees the lock and takes another name (claimTemp), and removed only
// while the name is still the file that was locked. A file that cannot be
// opened or locked is left alone.
void removeIfUnlocked(int dirFd, const char* name) {
    host::FileStatus seen;
    if (host::seam::uncounted::statusAt(host::processHost(), dirFd, name, seen) != 0 || !seen.regular()) return;
    bool forWriting = false;
    const int fd = host::seam::uncounted::openLeftover(host::processHost(), dirFd, name, forWriting);
    if (fd < 0) return;
    host::FileStatus opened;
    if (host::seam::uncounted::descriptorStatus(host::processHost(), fd, opened) == 0 && opened.regular() && opened.sameFile(seen) &&
        host::seam::uncounted::lockWhole(host::processHost(), fd, forWriting) == 0) {
        host::FileStatus now;
        if (host::seam::uncounted::statusAt(host::processHost(), dirFd, name, now) == 0 && now.sameFile(opened))
            host::seam::uncounted::unlinkAt(host::processHost(), dirFd, name);
    }
    host::seam::uncounted::close(host::processHost(), fd);
}

}  // namespace

// Removes the temporary files of stem `stem` in `dirFd` that runs ended by
// SIGKILL (or a power cut) left: regular files named as tempName names
// them whose lock nobody holds. A live run's files, whoever runs it and
// wherever, and other names are left alone.
void removeLeftovers(int dirFd, std::string_view stem) {
    int listFd = host::seam::uncounted::openListing(host::processHost(), dirFd);
    if (listFd < 0) return;
    // A listing cut short sweeps what it gave: the rest waits for a later run.
    std::vector<std::string> names;
    host::seam::uncounted::listDirectoryOf(host::processHost(), listFd, names);
    for (const std::string& name : names) {
        // removeIfUnlocked takes regular files alone.
        if (isTempName(name.c_str(), stem)) removeIfUnlocked(dirFd, name.c_str());
    }
}

namespace {

// Marks the new file `fd`, just created as `name` in `dirFd`, as alive: its
// lock taken, and the name still its own (a sweep that locked it first may
// have removed it). False when a sweep got there first; a file system
// without such locks leaves it unmarked, where no sweep can lock it either.
bool claimTemp(int dirFd, const std::string& name, int fd) {
    const int error = host::seam::uncounted::lockWhole(host::processHost(), fd, true);
    if (error == EAGAIN) return false;
    if (error != 0) return true;
    host::FileStatus mine, there;
    return host::seam::uncounted::descriptorStatus(host::processHost(), fd, mine) == 0 && host::seam::uncounted::statusAt(host::processHost(), dirFd, name, there) == 0 &&
           mine.sameFile(there);
}

}  // namespace

// Creates a new temporary file of stem `stem` in `dirFd` (O_EXCL, a fresh
// name on each clash), locked as alive; gives 0 and the descriptor and
// name, or the host error.
int createTemp(int dirFd, const std::string& stem, std::string& temp, int& fd) {
    fd = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = tempName(stem);
        fd = host::seam::uncounted::createAt(host::processHost(), dirFd, temp);
        if (fd < 0) {
            if (errno != EEXIST) return errno;
            continue;
        }
        if (claimTemp(dirFd, temp, fd)) return 0;
        host::seam::uncounted::close(host::processHost(), fd);
        fd = -1;
        host::seam::uncounted::unlinkAt(host::processHost(), dirFd, temp);  // unless the sweep that locked it already has
    }
    return EEXIST;
}

void removePendingTempFiles() {
    for (PendingTemp& slot : pending.slots) {
        if (!slot.used) continue;
        ::unlinkat(slot.dirFd, slot.name.data(), 0);
        slot.used = 0;
    }
}

}  // namespace files
