#include "files/read_only_file.h"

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
    host::FileStatus st;
    if (host::seam::uncounted::status(host, hostPath, st) != 0) {
        // As an open would fail; too many open files cannot happen here.
        const int e = errno;
        info.error = host::hostFailure(host::Operation::stat, e);
        if (info.error.number != host::errFileNotFound && info.error.number != host::errPathNotFound) info.error = {host::errAccessDenied, e};
        return info;
    }
    info.kind = st.regular() ? PathKind::regularFile
                : st.directory() ? PathKind::directory
                                 : PathKind::other;
    info.size = st.regular() ? st.size : 0;
    info.writable = (st.permissions & host::permission::anyWrite) != 0;
    info.owner = st.owner;
    info.ownedByRunner = st.owner == host::effectiveUser();
    info.readBits = (st.permissions & host::permission::anyRead) != 0;
    return info;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

host::FileError ReadOnlyFile::open(host::Host& host, std::string_view dosPath) {
    close();
    host_ = &host;
    std::string hostPath;
    if (host::FileError e = mapPath(host, dosPath, hostPath)) return e;
    host::seam::Opened opened;
    if (host::FileError e = host::seam::openExisting(host, hostPath, host::OpenFor::reading, opened, host::seam::Accept::regularOnly)) return e;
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
        if (host::FileError e = host::seam::uncounted::readAt(*host_, fd_, buffer.data() + got, buffer.size() - got, offset + got, n))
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
    if (host::FileError e = host::seam::openExisting(host, hostPath, host::OpenFor::reading, opened, host::seam::Accept::regularOnly)) return e;
    fd_ = opened.fd;
    size_ = opened.size;
    return {};
}

host::FileError ReadOnlyFile::stamp(Stamp& now) const {
    now = Stamp{};
    if (fd_ < 0) return {host::errAccessDenied};
    host::FileStatus st;
    if (const int e = host::seam::uncounted::descriptorStatus(*host_, fd_, st); e != 0) return host::hostFailure(host::Operation::stat, e);
    now.device = st.device;
    now.inode = st.inode;
    now.size = st.size;
    now.modifiedNs = st.modifiedSeconds * 1000000000 + st.modifiedNanoseconds;
    now.changedNs = st.changedSeconds * 1000000000 + st.changedNanoseconds;
    return {};
}

void ReadOnlyFile::close() {
    if (fd_ >= 0) host::seam::uncounted::close(*host_, fd_);
    fd_ = -1;
    size_ = 0;
}

}  // namespace files
