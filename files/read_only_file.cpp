#include "files/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/files.h"
#include "host/host_seam.h"

namespace files {
PathInfo pathInfo(const host::Host& host, std::string_view dosPath) {
    PathInfo info;
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) {
        info.error = std::move(e);
        return info;
    }
    struct stat st{};
    if (host::seam::uncounted::status(hostPath, st) != 0) {
        // As an open would fail; too many open files cannot happen here.
        const int e = errno;
        info.error = host::hostFailure(host::Operation::stat, e);
        if (info.error.number != host::errFileNotFound && info.error.number != host::errPathNotFound) info.error = {host::errAccessDenied, e};
        return info;
    }
    info.kind = S_ISREG(st.st_mode) ? PathKind::regularFile
                : S_ISDIR(st.st_mode) ? PathKind::directory
                                      : PathKind::other;
    info.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    info.owner = static_cast<std::uint32_t>(st.st_uid);
    info.ownedByRunner = st.st_uid == ::geteuid();
    info.readBits = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0;
    return info;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

host::FileError ReadOnlyFile::open(host::Host& host, std::string_view dosPath) {
    close();
    host_ = &host;
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    host::seam::Opened opened;
    if (host::FileError e = host::seam::openExisting(host, hostPath, O_RDONLY, opened, host::seam::Accept::regularOnly)) return e;
    fd_ = opened.fd;
    size_ = opened.size;
    return {};
}

host::FileError ReadOnlyFile::read(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return {host::errAccessDenied};
    return host::seam::read(*host_, fd_, buffer.data(), buffer.size(), got);
}

host::FileError ReadOnlyFile::readFull(std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        std::size_t n = 0;
        if (host::FileError e = read(buffer.subspan(got), n)) return e;
        if (n == 0) return {host::errReadPastEnd};
        got += n;
    }
    return {};
}

host::FileError ReadOnlyFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return {host::errAccessDenied};
    while (got < buffer.size()) {
        std::size_t n = 0;
        if (host::FileError e = host::seam::uncounted::readAt(fd_, buffer.data() + got, buffer.size() - got, offset + got, n))
            return e;
        if (n == 0) return {host::errReadPastEnd};
        got += n;
    }
    return {};
}

host::FileError ReadOnlyFile::openHostPath(host::Host& host, const std::string& hostPath) {
    close();
    host_ = &host;
    host::seam::Opened opened;
    if (host::FileError e = host::seam::openExisting(host, hostPath, O_RDONLY, opened, host::seam::Accept::regularOnly)) return e;
    fd_ = opened.fd;
    size_ = opened.size;
    return {};
}

host::FileError ReadOnlyFile::stamp(Stamp& now) const {
    now = Stamp{};
    if (fd_ < 0) return {host::errAccessDenied};
    struct stat st{};
    if (const int e = host::seam::uncounted::descriptorStatus(fd_, st); e != 0) return host::hostFailure(host::Operation::stat, e);
    now.device = static_cast<std::uint64_t>(st.st_dev);
    now.inode = static_cast<std::uint64_t>(st.st_ino);
    now.size = static_cast<std::uint64_t>(st.st_size);
    now.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    now.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return {};
}

void ReadOnlyFile::close() {
    if (fd_ >= 0) host::seam::uncounted::close(fd_);
    fd_ = -1;
    size_ = 0;
}

}  // namespace files
