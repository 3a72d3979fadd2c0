#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/runtime.h"

namespace platform {
namespace {

constexpr int errTooManyOpenFiles = 4;
constexpr std::size_t readChunk = 64 * 1024;   // one host read of a text file
constexpr std::size_t writeChunk = 16 * 1024;  // text buffered before a host write
constexpr std::size_t appendWindow = 128;      // where openAppend looks for 1Ah
constexpr char endOfFileMark = '\x1A';

// A temporary file of a replacing create, kept where a signal handler can
// read it without allocating: `used` is set only after the path is complete.
struct PendingTemp {
    volatile std::sig_atomic_t used = 0;
    std::array<char, 4096> path{};
};

struct FileServicesState {
    unsigned calls = 0;
    unsigned failAt = 0;  // call number that fails; 0 = none
    int failError = 0;
    bool environmentRead = false;
    std::uint8_t lastOpenMode = 0;  // of the last record file opened, for tests
    unsigned tempCounter = 0;
    std::array<PendingTemp, 16> pending;
};

// Constant-initialised, so the signal handler never meets a lazy start-up.
constinit FileServicesState fileServices{};

FileServicesState& state() { return fileServices; }

// TALLYROW_FAIL_CALL=N:ERROR, read once before the first counted call.
void readFailureEnvironment() {
    FileServicesState& s = state();
    if (s.environmentRead) return;
    s.environmentRead = true;
    std::string value = environment("TALLYROW_FAIL_CALL");
    if (value.empty()) return;
    char* end = nullptr;
    unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != ':' || n == 0) return;
    const char* errorText = end + 1;
    long error = std::strtol(errorText, &end, 10);
    if (end == errorText || *end != '\0' || error <= 0) return;
    s.failAt = static_cast<unsigned>(n);
    s.failError = static_cast<int>(error);
}

// Counts one host call; gives the error number injected for it, or 0.
int countCall() {
    readFailureEnvironment();
    FileServicesState& s = state();
    ++s.calls;
    if (s.failAt != 0 && s.calls == s.failAt) return s.failError;
    return 0;
}

int openError(int e) {
    switch (e) {
        case ENOENT: return errFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return errPathNotFound;
        case EMFILE:
        case ENFILE: return errTooManyOpenFiles;
        case ENOSPC:
        case EDQUOT: return errWriteFailure;
        default: return errAccessDenied;  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY...
    }
}

int readError(int e) { return e == EISDIR ? errAccessDenied : errReadPastEnd; }

int renameError(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT:
        case EIO: return errWriteFailure;
        case ENOENT: return errPathNotFound;
        default: return errAccessDenied;
    }
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char foldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    }
    return true;
}

std::string join(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

// Calls `visit(name)` for every entry of a host directory ("" = current)
// except "." and "..". False when the directory cannot be listed.
template <typename Visit>
bool forEachEntry(const std::string& dir, Visit visit) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return false;
    while (const dirent* entry = ::readdir(d)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(name);
    }
    ::closedir(d);
    return true;
}

// The spelling under which `name` exists in `dir`: the exact name when it
// exists, else the first case-insensitive match in byte order.
std::optional<std::string> matchComponent(const std::string& dir, std::string_view name) {
    if (name == "." || name == "..") return std::string(name);
    struct stat st{};
    if (::lstat(join(dir, name).c_str(), &st) == 0) return std::string(name);
    std::optional<std::string> best;
    forEachEntry(dir, [&](std::string_view entry) {
        if (sameIgnoringCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
    });
    return best;
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads up to `count` bytes, retrying an interrupted call. One counted call.
int hostRead(int fd, void* into, std::size_t count, std::size_t& got) {
    got = 0;
    if (int injected = countCall()) return injected;
    ssize_t n;
    do {
        n = ::read(fd, into, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return readError(errno);
    got = static_cast<std::size_t>(n);
    return 0;
}

// Writes all of `count` bytes; every host write is one counted call.
int hostWrite(int fd, const char* from, std::size_t count) {
    while (count > 0) {
        if (int injected = countCall()) return injected;
        ssize_t n = ::write(fd, from, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return errWriteFailure;
        from += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Gives the slot that now holds `path` (shorter than a slot), or -1 when all
// are taken.
int registerTemp(const std::string& path) {
    auto& slots = state().pending;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].used) continue;
        std::memcpy(slots[i].path.data(), path.c_str(), path.size() + 1);
        slots[i].used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void unregisterTemp(int slot) {
    if (slot >= 0) state().pending[static_cast<std::size_t>(slot)].used = 0;
}

// Follows symbolic links from `path` to the name that is finally written;
// that name need not exist yet (a dangling link creates its target).
int resolveLinks(std::string path, std::string& resolved) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = path;
            return 0;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) return openError(errno);
        std::string link(target.data(), static_cast<std::size_t>(n));
        if (!link.empty() && link[0] == '/') {
            path = link;
        } else {
            std::size_t slash = path.rfind('/');
            path = slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
        }
    }
    return errPathNotFound;
}

// Host names that stand for descriptors or devices rather than files.
bool isDevicePath(const std::string& path) {
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

// One part (base name or extension) of a DOS wildcard match: pattern
// characters before a '*' are matched by position, '?' matching any character
// or the end of the part; a '*' matches the rest of the part, and whatever
// follows it in the pattern is ignored, as DOS pads the part with '?'.
bool matchPart(std::string_view pattern, std::string_view name) {
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        char p = pattern[i];
        if (p == '*') return true;
        if (i >= name.size()) {
            if (p != '?') return false;
            continue;
        }
        if (p != '?' && foldCase(p) != foldCase(name[i])) return false;
    }
    return name.size() <= pattern.size();
}

// Splits a name into base and extension at its last dot.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool matchWildcards(std::string_view pattern, std::string_view name) {
    auto [patternBase, patternExt] = splitExtension(pattern);
    auto [nameBase, nameExt] = splitExtension(name);
    return matchPart(patternBase, nameBase) && matchPart(patternExt, nameExt);
}

// Appends what of `count` characters fits within `limit` characters of line.
void keep(std::string& line, const char* from, std::size_t count, std::size_t limit) {
    std::size_t room = line.size() < limit ? limit - line.size() : 0;
    line.append(from, count < room ? count : room);
}

// Opens an existing DOS file on the host for a program file: maps the path,
// counts the call for the failure seam, refuses a directory (5). Returns 0 or
// an error number; on success `fd` and `st` describe the open file.
int openExisting(std::string_view dosPath, int flags, int& fd, struct stat& st) {
    std::string host;
    if (int e = mapPath(dosPath, host)) return e;
    if (int injected = countCall()) return injected;
    fd = ::open(host.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return openError(errno);
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return errAccessDenied;
    }
    return 0;
}

bool found(const struct stat& st, std::uint8_t attribute) {
    if (S_ISREG(st.st_mode)) return true;
    return S_ISDIR(st.st_mode) && (attribute & attributeDirectory) != 0;
}

std::uint32_t packedStamp(std::time_t mtime) {
    std::tm t{};
    localtime_r(&mtime, &t);
    int year = t.tm_year + 1900 - 1980;
    if (year < 0) return (1u << 5 | 1u) << 16;  // before 1980: 1 January 1980, 00:00:00
    if (year > 127) year = 127;
    std::uint32_t date = static_cast<std::uint32_t>(year) << 9 | static_cast<std::uint32_t>(t.tm_mon + 1) << 5 |
                         static_cast<std::uint32_t>(t.tm_mday);
    int second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second
    std::uint32_t time = static_cast<std::uint32_t>(t.tm_hour) << 11 | static_cast<std::uint32_t>(t.tm_min) << 5 |
                         static_cast<std::uint32_t>(second / 2);
    return date << 16 | time;
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths

int mapPath(std::string_view dosPath, std::string& hostPath) {
    hostPath.clear();
    std::string current;
    std::size_t pos = 0;
    bool rooted = false;
    if (dosPath.size() >= 2 && dosPath[1] == ':' &&
        ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'))) {
        std::string variable = "TALLYROW_DRIVE_";
        variable += foldCase(dosPath[0]);
        current = environment(variable);
        if (current.empty()) return errPathNotFound;
        pos = 2;
        rooted = true;
    } else if (!dosPath.empty() && isSeparator(dosPath[0])) {
        current = "/";
        rooted = true;
    }

    std::vector<std::string_view> components;
    while (pos < dosPath.size()) {
        while (pos < dosPath.size() && isSeparator(dosPath[pos])) ++pos;
        std::size_t start = pos;
        while (pos < dosPath.size() && !isSeparator(dosPath[pos])) ++pos;
        if (pos > start) components.push_back(dosPath.substr(start, pos - start));
    }
    if (components.empty() && !rooted) return errPathNotFound;

    for (std::size_t k = 0; k < components.size(); ++k) {
        std::optional<std::string> spelling = matchComponent(current, components[k]);
        if (k + 1 == components.size()) {
            current = join(current, spelling ? *spelling : std::string(components[k]));
            break;
        }
        if (!spelling) return errPathNotFound;
        current = join(current, *spelling);
        if (!isDirectory(current)) return errPathNotFound;
    }
    hostPath = std::move(current);
    return 0;
}

// ---------------------------------------------------------------------------
// Record files

RecordFile::~RecordFile() { close(); }

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      recordSize_(other.recordSize_),
      mode_(other.mode_),
      position_(other.position_),
      size_(other.size_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        recordSize_ = other.recordSize_;
        mode_ = other.mode_;
        position_ = other.position_;
        size_ = other.size_;
    }
    return *this;
}

int RecordFile::open(std::string_view dosPath, std::size_t recordSize, std::uint8_t openMode) {
    close();
    if (recordSize == 0) return errAccessDenied;
    // Read and write as DOS opens record files; DOS sharing modes take no
    // host lock.
    int fd = -1;
    struct stat st{};
    if (int e = openExisting(dosPath, O_RDWR, fd, st)) return e;
    fd_ = fd;
    recordSize_ = recordSize;
    mode_ = openMode;
    state().lastOpenMode = openMode;
    position_ = 0;
    size_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

int RecordFile::read(std::span<std::uint8_t> record) {
    if (fd_ < 0 || record.size() < recordSize_) return errAccessDenied;
    // The record is read aside and handed over only when whole: a short read
    // leaves the caller's buffer as it was.
    scratch_.resize(recordSize_);
    std::size_t total = 0;
    while (total < recordSize_) {
        std::size_t got = 0;
        if (int e = hostRead(fd_, scratch_.data() + total, recordSize_ - total, got)) return e;
        if (got == 0) break;
        total += got;
    }
    position_ += total;
    if (position_ > size_) size_ = position_;
    if (total != recordSize_) return errReadPastEnd;
    std::copy_n(scratch_.begin(), recordSize_, record.begin());
    return 0;
}

int RecordFile::readMany(std::span<std::uint8_t> buffer, std::size_t& records) {
    records = 0;
    if (fd_ < 0) return errAccessDenied;
    std::size_t want = buffer.size() / recordSize_ * recordSize_;
    std::size_t total = 0;
    // A regular file delivers the whole request in one read; a read that ends
    // inside a record is continued so that only the file's end can cut one.
    while (total < want) {
        std::size_t got = 0;
        if (int e = hostRead(fd_, buffer.data() + total, want - total, got)) return e;
        if (got == 0) break;
        total += got;
        if (total % recordSize_ == 0) break;
    }
    position_ += total;
    if (position_ > size_) size_ = position_;
    records = total / recordSize_;
    return 0;
}

bool RecordFile::moreRecords() const {
    return fd_ >= 0 && position_ + recordSize_ <= size_;
}

int RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Text files

TextFile::~TextFile() { release(); }

TextFile::TextFile(TextFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      mode_(std::exchange(other.mode_, Mode::closed)),
      tempSlot_(std::exchange(other.tempSlot_, -1)),
      finalPath_(std::move(other.finalPath_)),
      tempPath_(std::move(other.tempPath_)),
      buffer_(std::move(other.buffer_)),
      readBuffer_(std::move(other.readBuffer_)),
      readPos_(other.readPos_),
      readEof_(other.readEof_) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        mode_ = std::exchange(other.mode_, Mode::closed);
        tempSlot_ = std::exchange(other.tempSlot_, -1);
        finalPath_ = std::move(other.finalPath_);
        tempPath_ = std::move(other.tempPath_);
        buffer_ = std::move(other.buffer_);
        readBuffer_ = std::move(other.readBuffer_);
        readPos_ = other.readPos_;
        readEof_ = other.readEof_;
    }
    return *this;
}

void TextFile::release() {
    if (tempSlot_ >= 0) {
        abandon();
    } else if (fd_ >= 0) {
        close();
    }
}

int TextFile::openRead(std::string_view dosPath) {
    release();
    int fd = -1;
    struct stat st{};
    if (int e = openExisting(dosPath, O_RDONLY, fd, st)) return e;
    fd_ = fd;
    mode_ = Mode::reading;
    readBuffer_.clear();
    readPos_ = 0;
    readEof_ = false;
    return 0;
}

int TextFile::create(std::string_view dosPath, bool replaceAtClose) {
    release();
    std::string host;
    if (int e = mapPath(dosPath, host)) return e;

    std::string target = host;
    struct stat st{};
    bool exists = false;
    bool direct = !replaceAtClose || isDevicePath(host);
    if (!direct) {
        if (int e = resolveLinks(host, target)) return e;
        exists = ::stat(target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) return errAccessDenied;
        if (exists && !S_ISREG(st.st_mode)) direct = true;
        if (exists && S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return openError(errno);
        }
    }

    if (direct) {
        if (int injected = countCall()) return injected;
        int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return openError(errno);
        fd_ = fd;
        mode_ = Mode::writing;
        buffer_.clear();
        return 0;
    }

    // The temporary file sits in the target's directory, so that the rename
    // at close stays on one file system.
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (int injected = countCall()) return injected;
    FileServicesState& s = state();
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(++s.tempCounter) + ".tmp";
        if (temp.size() >= s.pending[0].path.size()) return errPathNotFound;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ENOENT) return errPathNotFound;  // a link into a missing directory
        if (fd < 0 && errno != EEXIST) return openError(errno);
    }
    if (fd < 0) return errAccessDenied;
    int slot = registerTemp(temp);
    if (slot < 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return errTooManyOpenFiles;
    }
    if (exists) {
        // The new file takes over the old one's permissions and, where the
        // host allows it, its owner.
        ::fchmod(fd, st.st_mode & 07777);
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Keeping our own ownership is fine.
        }
    }
    fd_ = fd;
    mode_ = Mode::writing;
    tempSlot_ = slot;
    tempPath_ = std::move(temp);
    finalPath_ = std::move(target);
    buffer_.clear();
    return 0;
}

int TextFile::openAppend(std::string_view dosPath) {
    release();
    int fd = -1;
    struct stat st{};
    if (int e = openExisting(dosPath, O_RDWR, fd, st)) return e;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        std::size_t size = static_cast<std::size_t>(st.st_size);
        std::size_t window = size < appendWindow ? size : appendWindow;
        std::array<char, appendWindow> tail{};
        std::size_t got = 0;
        int e = countCall();
        if (e == 0) {
            ssize_t n;
            do {
                n = ::pread(fd, tail.data(), window, static_cast<off_t>(size - window));
            } while (n < 0 && errno == EINTR);
            if (n < 0) e = readError(errno);
            else got = static_cast<std::size_t>(n);
        }
        if (e == 0) {
            const void* mark = std::memchr(tail.data(), endOfFileMark, got);
            if (mark != nullptr) {
                std::size_t cut = size - window + static_cast<std::size_t>(static_cast<const char*>(mark) - tail.data());
                e = countCall();
                if (e == 0 && ::ftruncate(fd, static_cast<off_t>(cut)) != 0) e = errWriteFailure;
            }
        }
        if (e != 0) {
            ::close(fd);
            return e;
        }
    }
    ::lseek(fd, 0, SEEK_END);
    fd_ = fd;
    mode_ = Mode::writing;
    buffer_.clear();
    return 0;
}

int TextFile::fillReadBuffer() {
    readBuffer_.resize(readChunk);
    std::size_t got = 0;
    int e = hostRead(fd_, readBuffer_.data(), readChunk, got);
    readBuffer_.resize(got);
    readPos_ = 0;
    if (e == 0 && got == 0) readEof_ = true;
    return e;
}

bool TextFile::readLine(std::string& line, int& error, std::size_t limit) {
    line.clear();
    error = 0;
    if (mode_ != Mode::reading) {
        error = errAccessDenied;
        return false;
    }
    bool consumed = false;
    bool heldCr = false;  // a CR at the end of a chunk: dropped if LF follows
    for (;;) {
        if (readPos_ >= readBuffer_.size()) {
            if (readEof_) break;
            if (int e = fillReadBuffer()) {
                error = e;
                line.clear();
                return false;
            }
            if (readEof_) break;
        }
        const char* begin = readBuffer_.data() + readPos_;
        const char* end = readBuffer_.data() + readBuffer_.size();
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        const char* stop = lf != nullptr ? lf : end;
        consumed = true;
        if (stop > begin) {
            if (heldCr) keep(line, "\r", 1, limit);
            heldCr = stop[-1] == '\r';
            keep(line, begin, static_cast<std::size_t>(stop - begin) - (heldCr ? 1 : 0), limit);
        }
        if (lf != nullptr) {
            readPos_ = static_cast<std::size_t>(lf - readBuffer_.data()) + 1;
            return true;
        }
        readPos_ = readBuffer_.size();
    }
    // The last line may end without a line end; a CR just before the file's
    // end counts as one.
    return consumed;
}

int TextFile::flushBuffer() {
    if (buffer_.empty()) return 0;
    int e = hostWrite(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return e;
}

int TextFile::write(std::string_view text) {
    if (mode_ != Mode::writing) return errAccessDenied;
    buffer_.append(text);
    if (buffer_.size() >= writeChunk) return flushBuffer();
    return 0;
}

int TextFile::close() {
    if (fd_ < 0) return 0;
    if (mode_ != Mode::writing) {
        ::close(fd_);
        fd_ = -1;
        mode_ = Mode::closed;
        return 0;
    }
    int e = flushBuffer();
    if (tempSlot_ >= 0) {
        if (e == 0) {
            e = countCall();
            if (e == 0 && ::fsync(fd_) != 0) e = errWriteFailure;
        }
        if (::close(fd_) != 0 && e == 0) e = errWriteFailure;
        fd_ = -1;
        if (e == 0) {
            e = countCall();
            if (e == 0 && ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) e = renameError(errno);
        }
        if (e != 0) ::unlink(tempPath_.c_str());
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
        tempPath_.clear();
        finalPath_.clear();
    } else {
        if (::close(fd_) != 0 && e == 0) e = errWriteFailure;
        fd_ = -1;
    }
    mode_ = Mode::closed;
    return e;
}

void TextFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    mode_ = Mode::closed;
    buffer_.clear();
    if (tempSlot_ >= 0) {
        ::unlink(tempPath_.c_str());
        unregisterTemp(tempSlot_);
        tempSlot_ = -1;
    }
    tempPath_.clear();
    finalPath_.clear();
}

void removePendingTempFiles() {
    for (PendingTemp& slot : state().pending) {
        if (!slot.used) continue;
        ::unlink(slot.path.data());
        slot.used = 0;
    }
}

// ---------------------------------------------------------------------------
// Directory search

bool findFirst(std::string_view dosPath, std::uint8_t attribute, std::uint32_t& stamp) {
    std::size_t split = dosPath.find_last_of("\\/");
    std::string_view dirPart;
    std::string_view pattern = dosPath;
    if (split != std::string_view::npos) {
        dirPart = dosPath.substr(0, split + 1);
        pattern = dosPath.substr(split + 1);
    } else if (dosPath.size() >= 2 && dosPath[1] == ':') {
        dirPart = dosPath.substr(0, 2);
        pattern = dosPath.substr(2);
    }
    if (pattern.empty()) return false;

    std::string dir;
    if (!dirPart.empty()) {
        if (mapPath(dirPart, dir) != 0 || !isDirectory(dir)) return false;
    }

    std::optional<std::string> best;
    struct stat bestStat{};
    if (pattern.find_first_of("*?") == std::string_view::npos) {
        best = matchComponent(dir, pattern);
        if (!best || ::stat(join(dir, *best).c_str(), &bestStat) != 0 || !found(bestStat, attribute)) return false;
    } else {
        forEachEntry(dir, [&](std::string_view name) {
            if (!matchWildcards(pattern, name) || (best && name >= *best)) return;
            struct stat st{};
            if (::stat(join(dir, name).c_str(), &st) != 0 || !found(st, attribute)) return;
            best = std::string(name);
            bestStat = st;
        });
        if (!best) return false;
    }
    stamp = packedStamp(bestStat.st_mtime);
    return true;
}

// ---------------------------------------------------------------------------
// Failure seam

void failHostCall(unsigned n, int error) {
    readFailureEnvironment();
    FileServicesState& s = state();
    s.failAt = n == 0 ? 0 : s.calls + n;
    s.failError = error;
}

unsigned hostCallCount() {
    readFailureEnvironment();
    return state().calls;
}

void resetFileServices() {
    FileServicesState& s = state();
    s.calls = 0;
    s.failAt = 0;
    s.failError = 0;
    s.environmentRead = false;
    s.lastOpenMode = 0;
}

std::uint8_t lastRecordOpenMode() { return state().lastOpenMode; }

}  // namespace platform
