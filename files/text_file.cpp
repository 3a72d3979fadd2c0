#include "files/text_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "host/host_seam.h"
#include "host/link_policy.h"
#include "files/path_mapping.h"
#include "host/run_files.h"

namespace files {
namespace {

constexpr std::size_t readChunk = 64 * 1024;   // one host read of a text file
constexpr std::size_t writeChunk = 16 * 1024;  // text buffered before a host write
constexpr std::size_t appendWindow = 128;      // where openAppend looks for 1Ah
constexpr char endOfFileMark = '\x1A';

// Appends what of `count` characters fits within `limit` characters of line.
void keep(std::string& line, const char* from, std::size_t count, std::size_t limit) {
    std::size_t room = line.size() < limit ? limit - line.size() : 0;
    line.append(from, count < room ? count : room);
}

}  // namespace

TextFile::~TextFile() { release(); }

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
      bytesWritten_(other.bytesWritten_),
      writtenInPlace_(other.writtenInPlace_) {}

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
        writtenInPlace_ = other.writtenInPlace_;
    }
    return *this;
}

void TextFile::release() {
    if (replacing_.replacing()) {
        abandon();
    } else if (isOpen()) {
        close();
    }
}

host::FileError TextFile::openRead(host::Host& host, std::string_view dosPath) {
    release();
    host_ = &host;
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    host::seam::Opened opened;
    if (host::FileError e = host::seam::openExisting(host, hostPath, host::OpenFor::reading, opened, host::seam::Accept::regularOnly)) return e;
    fd_ = opened.fd;
    hostPath_ = std::move(hostPath);
    mode_ = Mode::reading;
    readBuffer_.clear();
    readPos_ = 0;
    readEof_ = false;
    return {};
}

host::FileError TextFile::create(host::Host& host, std::string_view dosPath, bool replaceAtClose) {
    release();
    host_ = &host;
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    if (replaceAtClose) {
        if (host::FileError e = replacing_.open(host, hostPath)) {
            const std::string reason = e.reason;  // the replacing file's own words, where it has them
            return host::located(std::move(e), hostPath, reason);
        }
    } else {
        int fd = -1;
        if (host::FileError e = host::seam::createInPlace(host, hostPath, fd)) return host::located(std::move(e), hostPath);
        fd_ = fd;
    }
    mode_ = Mode::writing;
    buffer_.clear();
    hostPath_ = std::move(hostPath);
    bytesWritten_ = 0;
    writtenInPlace_ = replaceAtClose && replacing_.inPlace();
    return {};
}

host::FileError TextFile::createOnStandardOutput(host::Host& host) {
    release();
    host_ = &host;
    if (host::FileError e = host::claimStandardOutput(host)) return e;
    int fd = -1;
    if (host::FileError e = host::seam::openStandardOutput(host, fd)) return host::located(std::move(e), "/dev/stdout");
    fd_ = fd;
    mode_ = Mode::writing;
    buffer_.clear();
    hostPath_ = "/dev/stdout";
    bytesWritten_ = 0;
    return {};
}

host::FileError TextFile::openAppend(host::Host& host, std::string_view dosPath) {
    release();
    host_ = &host;
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    host::seam::Opened opened;
    if (host::FileError e = host::seam::openExisting(host, hostPath, host::OpenFor::readingAndWriting, opened)) return e;
    int fd = opened.fd;
    if (opened.regular && opened.size > 0) {
        std::size_t size = static_cast<std::size_t>(opened.size);
        std::size_t window = size < appendWindow ? size : appendWindow;
        std::array<char, appendWindow> tail{};
        std::size_t got = 0;
        host::FileError e = host::seam::readAt(host, fd, tail.data(), window, size - window, got);
        if (!e) {
            const void* mark = std::memchr(tail.data(), endOfFileMark, got);
            if (mark != nullptr) {
                std::size_t cut = size - window + static_cast<std::size_t>(static_cast<const char*>(mark) - tail.data());
                e = host::seam::truncate(host, fd, cut);
            }
        }
        if (e) {
            host::seam::uncounted::close(host, fd);
            return host::located(std::move(e), hostPath);
        }
    }
    // Appending starts at the end; a file whose end cannot be found is not
    // open for appending.
    if (host::FileError e = host::seam::seekToEnd(host, fd)) {
        host::seam::uncounted::close(host, fd);
        return host::located(std::move(e), hostPath);
    }
    fd_ = fd;
    hostPath_ = std::move(hostPath);
    mode_ = Mode::writing;
    buffer_.clear();
    return {};
}

host::FileError TextFile::fillReadBuffer() {
    readBuffer_.resize(readChunk);
    std::size_t got = 0;
    host::FileError e = host::seam::read(*host_, fd_, readBuffer_.data(), readChunk, got);
    readBuffer_.resize(got);
    readPos_ = 0;
    if (e) return host::located(std::move(e), hostPath_);
    if (got == 0) readEof_ = true;
    return {};
}

bool TextFile::readLine(std::string& line, host::FileError& error, std::size_t limit) {
    line.clear();
    error = {};
    if (mode_ != Mode::reading) {
        error = {host::errAccessDenied};
        return false;
    }
    bool consumed = false;
    bool heldCr = false;  // a CR at the end of a chunk: dropped if LF follows
    for (;;) {
        if (readPos_ >= readBuffer_.size()) {
            if (readEof_) break;
            if (host::FileError e = fillReadBuffer()) {
                error = std::move(e);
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

host::FileError TextFile::flushBuffer() {
    if (buffer_.empty()) return {};
    host::FileError e = replacing_.isOpen() ? replacing_.write(buffer_.data(), buffer_.size())
                                      : host::seam::write(*host_, fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    if (e) return host::located(std::move(e), hostPath_);
    return {};
}

host::FileError TextFile::write(std::string_view text) {
    if (mode_ != Mode::writing) return {host::errAccessDenied};
    buffer_.append(text);
    bytesWritten_ += text.size();
    if (buffer_.size() >= writeChunk) return flushBuffer();
    return {};
}

host::FileError TextFile::flush() {
    if (mode_ != Mode::writing) return {};
    return flushBuffer();
}

host::FileError TextFile::flushToDisk() {
    if (mode_ != Mode::writing) return {};
    if (host::FileError e = flushBuffer()) return e;
    if (host::FileError e = replacing_.flushNow()) return located(std::move(e), hostPath_);
    return {};
}

host::FileError TextFile::close() {
    if (!isOpen()) return {};
    if (mode_ != Mode::writing) {
        host::seam::uncounted::close(*host_, fd_);
        fd_ = -1;
        mode_ = Mode::closed;
        return {};
    }
    host::FileError e = flushBuffer();
    if (replacing_.isOpen()) {
        if (e) {
            replacing_.abandon();
        } else if (host::FileError committed = replacing_.commit()) {
            e = host::located(std::move(committed), hostPath_);
        }
    } else {
        if (host::FileError closed = host::seam::close(*host_, fd_); closed && !e) e = host::located(std::move(closed), hostPath_);
        fd_ = -1;
    }
    mode_ = Mode::closed;
    return e;
}

void TextFile::abandon() {
    if (fd_ >= 0) host::seam::uncounted::close(*host_, fd_);
    fd_ = -1;
    replacing_.abandon();
    mode_ = Mode::closed;
    buffer_.clear();
}

}  // namespace files
