// The host's own values of host/file_status.h, turned into and out of the
// host's: the status from a struct stat, the open modes as flags.
#include "host/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

static_assert(permission::setUser == S_ISUID && permission::setGroup == S_ISGID && permission::sticky == S_ISVTX);
static_assert(permission::ownerRead == S_IRUSR && permission::ownerWrite == S_IWUSR && permission::ownerExecute == S_IXUSR);
static_assert(permission::groupRead == S_IRGRP && permission::groupWrite == S_IWGRP);
static_assert(permission::otherRead == S_IROTH && permission::otherWrite == S_IWOTH);
static_assert(access::read == R_OK && access::write == W_OK && access::search == X_OK);
static_assert(standardInput == STDIN_FILENO && standardOutput == STDOUT_FILENO && standardError == STDERR_FILENO);

std::uint32_t effectiveUser() { return static_cast<std::uint32_t>(::geteuid()); }

namespace {

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::directory;
    if (S_ISLNK(mode)) return FileKind::link;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    if (S_ISBLK(mode)) return FileKind::blockDevice;
    if (S_ISCHR(mode)) return FileKind::characterDevice;
    return FileKind::other;
}

}  // namespace

void fillStatus(const struct stat& st, FileStatus& status) {
    status.kind = kindOf(st.st_mode);
    status.permissions = static_cast<unsigned>(st.st_mode) & permission::all;
    status.owner = static_cast<std::uint32_t>(st.st_uid);
    status.group = static_cast<std::uint32_t>(st.st_gid);
    status.size = static_cast<std::uint64_t>(st.st_size);
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.links = static_cast<std::uint64_t>(st.st_nlink);
    status.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    status.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    status.changedSeconds = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    status.changedNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
}

int openFlags(OpenFor mode) {
    switch (mode) {
        case OpenFor::reading: return O_RDONLY;
        case OpenFor::writing: return O_WRONLY;
        case OpenFor::readingAndWriting: return O_RDWR;
    }
    return O_RDONLY;
}

}  // namespace host
