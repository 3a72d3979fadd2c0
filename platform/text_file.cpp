#include "platform/text_file.h"

#include "platform/run_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host_seam.h"
#include "platform/link_policy.h"
#include "platform/path_mapping.h"
#include "platform/runtime.h"

namespace platform {
namespace {

constexpr std::size_t readChunk = 64 * 1024;   // one host read of a text file
constexpr std::size_t writeChunk = 16 * 1024;  // text buffered before a host write
constexpr std::size_t appendWindow = 128;      // where openAppend looks for 1Ah
constexpr char endOfFileMark = '\x1A';

// Appends what of `count` characters fits within `limit` characters of line.
void keep(std::string& line, const char* from, std::size_t count, std::size_t limit) {
    // Clamped at zero, as the subtraction would wrap for a line already past the limit. With limit
    // 5 and 3 characters held, 2 of 10 more are kept.
    std::size_t room = line.size() < limit ? limit - line.size() : 0;
    line.append(from, count < room ? count : room);
}

}  // namespace

TextFile::~TextFile() { release(); }

// The source gives up its descriptor and becomes closed, or its destructor would close the file
// this object now uses.
TextFile::TextFile(TextFile&& other) noexcept
    : host_(other.host_),
      fd_(std::exchange(other.fd_, -1)),
      replacing_(std::move(other.replacing_)),
      mode_(std::exchange(other.mode_, Mode::closed)),
      buffer_(std::move(other.buffer_)),
      readBuffer_(std::move(other.readBuffer_)),
      readPos_(other.readPos_),
      readEof_(other.readEof_),
      hostPath_(std::move(other.hostPath_)),
      bytesWritten_(other.bytesWritten_) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        release();
        host_ = other.host_;
        fd_ = std::exchange(other.fd_, -1);
        replacing_ = std::move(other.replacing_);
        mode_ = std::exchange(other.mode_, Mode::closed);
        buffer_ = std::move(other.buffer_);
        readBuffer_ = std::move(other.readBuffer_);
        readPos_ = other.readPos_;
        readEof_ = other.readEof_;
        hostPath_ = std::move(other.hostPath_);
        bytesWritten_ = other.bytesWritten_;
    }
    return *this;
}

void TextFile::release() {
    // Tested before isOpen(), since close() would commit the unfinished text over the old file.
    if (replacing_.replacing()) {
        abandon();
    } else if (isOpen()) {
        close();
    }
}

int TextFile::openRead(Host& host, std::string_view dosPath) {
    release();
    host_ = &host;
    openFailure_ = {};
    std::string hostPath;
    int lookupError = 0;
    if (int e = mapPath(host, dosPath, hostPath, lookupError)) {
        openFailure_ = {e, lookupError};
        return e;
    }
    seam::Opened opened;
    if (FileError e = seam::openExisting(host, hostPath, O_RDONLY, opened, seam::Accept::regularOnly)) {
        openFailure_ = e;
        return e.number;
    }
    fd_ = opened.fd;
    mode_ = Mode::reading;
    readBuffer_.clear();
    readPos_ = 0;
    readEof_ = false;
    return 0;
}

int TextFile::create(Host& host, std::string_view dosPath, bool replaceAtClose) {
    release();
    host_ = &host;
    std::string hostPath;
    if (int e = mapPath(host, dosPath, hostPath)) return e;
    if (replaceAtClose) {
        if (FileError e = replacing_.open(host, hostPath)) {
            noteHostFailure(e.number, e.hostError, hostPath);
            return e.number;
        }
    } else {
        int fd = -1;
        if (FileError e = seam::createInPlace(host, hostPath, fd)) {
            noteHostFailure(e.number, e.injected ? 0 : e.hostError, hostPath);
            return e.number;
        }
        fd_ = fd;
    }
    mode_ = Mode::writing;
    buffer_.clear();
    hostPath_ = std::move(hostPath);
    bytesWritten_ = 0;
    return 0;
}

int TextFile::openAppend(Host& host, std::string_view dosPath) {
    release();
    host_ = &host;
    std::string hostPath;
    if (int e = mapPath(host, dosPath, hostPath)) return e;
    seam::Opened opened;
    if (FileError e = seam::openExisting(host, hostPath, O_RDWR, opened)) return e.number;
    int fd = opened.fd;
    if (opened.regular && opened.size > 0) {
        std::size_t size = static_cast<std::size_t>(opened.size);
        std::size_t window = size < appendWindow ? size : appendWindow;
        std::array<char, appendWindow> tail{};
        std::size_t got = 0;
        int e = seam::readAt(host, fd, tail.data(), window, size - window, got).number;
        if (e == 0) {
            const void* mark = std::memchr(tail.data(), endOfFileMark, got);
            if (mark != nullptr) {
                std::size_t cut = size - window + static_cast<std::size_t>(static_cast<const char*>(mark) - tail.data());
                e = seam::truncate(host, fd, cut).number;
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
    int e = seam::read(*host_, fd_, readBuffer_.data(), readChunk, got).number;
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
    FileError e = replacing_.isOpen() ? replacing_.write(buffer_.data(), buffer_.size())
                                      : seam::write(*host_, fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (e) noteHostFailure(e.number, e.hostError, hostPath_);
    return e.number;
}

int TextFile::write(std::string_view text) {
    if (mode_ != Mode::writing) return errAccessDenied;
    buffer_.append(text);
    bytesWritten_ += text.size();
    if (buffer_.size() >= writeChunk) return flushBuffer();
    return 0;
}

int TextFile::flush() {
    if (mode_ != Mode::writing) return 0;
    return flushBuffer();
}

int TextFile::close() {
    if (!isOpen()) return 0;
    if (mode_ != Mode::writing) {
        ::close(fd_);
        fd_ = -1;
        mode_ = Mode::closed;
        return 0;
    }
    int e = flushBuffer();
    if (replacing_.isOpen()) {
        if (e != 0) {
            replacing_.abandon();
        } else {
            const FileError committed = replacing_.commit();
            if (committed) noteHostFailure(committed.number, committed.hostError, hostPath_);
            e = committed.number;
        }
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
    replacing_.abandon();
    mode_ = Mode::closed;
    buffer_.clear();
}

}  // namespace platform
