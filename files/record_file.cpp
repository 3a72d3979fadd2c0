#include "files/record_file.h"

#include <algorithm>
#include <string>
#include <utility>

#include "host/host_seam.h"
#include "files/path_mapping.h"

namespace files {

RecordFile::~RecordFile() { close(); }

RecordFile::RecordFile(RecordFile&& other) noexcept
    : host_(other.host_),
      fd_(std::exchange(other.fd_, -1)),
      hostPath_(std::move(other.hostPath_)),
      recordSize_(other.recordSize_),
      mode_(other.mode_),
      position_(other.position_),
      size_(other.size_),
      owner_(other.owner_),
      ownedByRunner_(other.ownedByRunner_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        close();
        host_ = other.host_;
        fd_ = std::exchange(other.fd_, -1);
        hostPath_ = std::move(other.hostPath_);
        recordSize_ = other.recordSize_;
        mode_ = other.mode_;
        position_ = other.position_;
        size_ = other.size_;
        owner_ = other.owner_;
        ownedByRunner_ = other.ownedByRunner_;
    }
    return *this;
}

namespace {
std::string shortRecordReason(std::uint64_t bytes, std::size_t recordSize) {
    return std::to_string(bytes) + " bytes, shorter than one record of " + std::to_string(recordSize);
}
}  // namespace

host::FileError RecordFile::open(host::Host& host, std::string_view dosPath, std::size_t recordSize, std::uint8_t openMode) {
    close();
    host_ = &host;
    if (recordSize == 0) return {host::errAccessDenied};
    // Read and write as DOS opens record files; DOS sharing modes take no
    // host lock. Only a regular file is a record file: a FIFO would wait for
    // ever, /dev/zero never end.
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    host::seam::Opened opened;
    if (host::FileError e = host::seam::openExisting(host, hostPath, host::OpenFor::readingAndWriting, opened, host::seam::Accept::regularOnly)) return e;
    fd_ = opened.fd;
    hostPath_ = std::move(hostPath);
    recordSize_ = recordSize;
    mode_ = openMode;
    host.noteRecordOpenMode(openMode);
    position_ = 0;
    size_ = opened.size;
    host::FileStatus st;
    const bool known = host::seam::uncounted::descriptorStatus(host, fd_, st) == 0;
    owner_ = known ? st.owner : 0;
    ownedByRunner_ = known && st.owner == host::effectiveUser();
    return {};
}

host::FileError RecordFile::read(std::span<std::uint8_t> record) {
    if (fd_ < 0 || record.size() < recordSize_) return {host::errAccessDenied};
    // The record is read aside and handed over only when whole: a short read
    // leaves the caller's buffer as it was.
    scratch_.resize(recordSize_);
    std::size_t total = 0;
    while (total < recordSize_) {
        std::size_t got = 0;
        if (host::FileError e = host::seam::read(*host_, fd_, scratch_.data() + total, recordSize_ - total, got))
            return host::located(std::move(e), hostPath_);
        if (got == 0) break;
        total += got;
    }
    position_ += total;
    if (position_ > size_) size_ = position_;
    if (total != recordSize_) return host::located({host::errReadPastEnd}, hostPath_, shortRecordReason(total, recordSize_));
    std::copy_n(scratch_.begin(), recordSize_, record.begin());
    return {};
}

host::FileError RecordFile::readMany(std::span<std::uint8_t> buffer, std::size_t& records) {
    records = 0;
    if (fd_ < 0) return {host::errAccessDenied};
    std::size_t want = buffer.size() / recordSize_ * recordSize_;
    std::size_t total = 0;
    // A regular file delivers the whole request in one read; a read that ends
    // inside a record is continued so that only the file's end can cut one.
    while (total < want) {
        std::size_t got = 0;
        if (host::FileError e = host::seam::read(*host_, fd_, buffer.data() + total, want - total, got))
            return host::located(std::move(e), hostPath_);
        if (got == 0) break;
        total += got;
        if (total % recordSize_ == 0) break;
    }
    position_ += total;
    if (position_ > size_) size_ = position_;
    records = total / recordSize_;
    return {};
}

host::FileError RecordFile::pastTheEnd() const {
    // A user base without one whole record stops the run with 100: say why.
    if (position_ < recordSize_) return host::located({host::errReadPastEnd}, hostPath_, shortRecordReason(position_, recordSize_));
    return {host::errReadPastEnd};
}

bool RecordFile::moreRecords() const {
    return fd_ >= 0 && position_ + recordSize_ <= size_;
}

host::FileError RecordFile::close() {
    if (fd_ >= 0) host::seam::uncounted::close(*host_, fd_);
    fd_ = -1;
    return {};
}

}  // namespace files
