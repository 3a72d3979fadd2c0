#include "platform/host_calls.h"

#include "platform/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/link_policy.h"
#include "platform/run_report.h"
#include "platform/runtime.h"

namespace platform {
namespace {

struct FailureSeam {
    unsigned calls = 0;
    unsigned failAt = 0;  // call number that fails; 0 = none
    int failError = 0;
    int failHostError = 0;  // the host's errno behind the injected error, or 0
    bool hold = false;  // the call waits for a signal instead of failing
};

// The seam of the run's file services.
constinit FailureSeam seam{};

}  // namespace

// TALLYROW_FAIL_CALL=N:ERROR[:ERRNO] or N:hold; anything else sets nothing.
void setFailureSetting(const std::string& value) {
    if (value.empty()) return;
    char* end = nullptr;
    unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != ':' || n == 0) return;
    const char* errorText = end + 1;
    if (std::strcmp(errorText, "hold") == 0) {
        seam.failAt = static_cast<unsigned>(n);
        seam.hold = true;
        return;
    }
    long error = std::strtol(errorText, &end, 10);
    if (end == errorText || error <= 0) return;
    long hostError = 0;
    if (*end == ':') {
        const char* hostText = end + 1;
        hostError = std::strtol(hostText, &end, 10);
        if (end == hostText || hostError <= 0) return;
    }
    if (*end != '\0') return;
    seam.failAt = static_cast<unsigned>(n);
    seam.failError = static_cast<int>(error);
    seam.failHostError = static_cast<int>(hostError);
}

bool meansAbsent(const FileError& error) {
    switch (error.number) {
        case errFileNotFound:
        case errPathNotFound: return true;
        case errAccessDenied:
            // openError gives number 5 to every errno it does not name, so the number alone proves
            // nothing: EIO also arrives as 5 and must not pass for a missing file.
            switch (error.hostError) {
                case 0:  // injected, or a name refused as not a regular file
                case EACCES:
                case EPERM:
                case EROFS:
                case ETXTBSY:
                case EISDIR:
                case ENXIO:   // a socket, or a device without its driver
                case ENODEV: return true;
                default: return false;
            }
        default: return false;
    }
}

std::string describe(const FileError& error) {
    if (error.hostError != 0) return std::strerror(error.hostError);
    return "error " + std::to_string(error.number);
}

void failHostCall(unsigned n, int error) { failHostCall(n, error, 0); }

void failHostCall(unsigned n, int error, int hostError) {
    seam.failAt = n == 0 ? 0 : seam.calls + n;
    seam.failError = error;
    seam.failHostError = hostError;
}

unsigned hostCallCount() {
    return seam.calls;
}

void resetFileServices() {
    seam.calls = 0;
    seam.failAt = 0;
    seam.failError = 0;
    seam.failHostError = 0;
    seam.hold = false;
}

namespace host {

FileError countCall() {
    clearHostFailure();
    ++seam.calls;
    if (seam.failAt != 0 && seam.calls == seam.failAt) {
        if (!seam.hold) return FileError{seam.failError, seam.failHostError};
        // A fixed point of the run for the signal tests: say so on standard
        // error, then wait for the signal that ends the run.
        static constexpr char held[] = "tallyrow: held before a host file call\n";
        if (::write(STDERR_FILENO, held, sizeof held - 1) < 0) {
            // Nobody to tell: wait all the same.
        }
        for (;;) ::pause();
    }
    return {};
}

FileError openError(int e) {
    switch (e) {
        case ENOENT: return {errFileNotFound, e};
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return {errPathNotFound, e};
        case EMFILE:
        case ENFILE: return {errTooManyOpenFiles, e};
        case ENOSPC:
        case EDQUOT: return {errWriteFailure, e};
        default: return {errAccessDenied, e};  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY...
    }
}

FileError readError(int e) { return {e == EISDIR ? errAccessDenied : errReadPastEnd, e}; }

// The mapping differs from an open's: ENOENT gives errPathNotFound here but errFileNotFound there,
// and EIO gives errWriteFailure here but errAccessDenied there.
FileError renameError(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT:
        case EIO: return {errWriteFailure, e};
        case ENOENT: return {errPathNotFound, e};
        default: return {errAccessDenied, e};
    }
}

FileError read(int fd, void* into, std::size_t count, std::size_t& got) {
    got = 0;
    if (FileError injected = countCall()) return injected;
    ssize_t n;
    do {
        n = ::read(fd, into, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return readError(errno);
    got = static_cast<std::size_t>(n);
    return {};
}

FileError write(int fd, const void* from, std::size_t count) {
    const char* at = static_cast<const char*>(from);
    while (count > 0) {
        if (FileError injected = countCall()) return injected;
        ssize_t n = ::write(fd, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {errWriteFailure, n < 0 ? errno : ENOSPC};
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return {};
}

bool readOnlyAttribute(unsigned mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

FileError openExisting(const std::string& hostPath, int flags, Opened& opened, Accept accept) {
    opened = Opened{};
    if (FileError injected = countCall()) {
        noteHostFailure(injected.number, 0, hostPath);
        return injected;
    }
    // A FIFO opened for reading waits for a writer, and one opened for
    // writing for a reader; O_NONBLOCK returns at once, and the kind is known
    // before the first read.
    const bool regularOnly = accept == Accept::regularOnly;
    LinkedFile checked;
    if (FileError e = checkLinks(hostPath, checked)) return e;
    int fd;
    do {
        fd = ::open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | (regularOnly ? O_NONBLOCK : 0));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const FileError e = openError(errno);
        // Refused for writing a file with no write bit: the read-only
        // attribute, whoever the host said no to.
        struct stat found{};
        const bool readOnly = e.hostError == EACCES && (flags & O_ACCMODE) != O_RDONLY &&
                              ::stat(hostPath.c_str(), &found) == 0 && readOnlyAttribute(found.st_mode);
        noteHostFailure(e.number, e.hostError, hostPath, readOnly ? "read-only (no write permission bit)" : "");
        return e;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        noteHostFailure(errAccessDenied, e, hostPath);
        return {errAccessDenied, e};
    }
    FileError refused;
    if (!checked.sameAs(st.st_dev, st.st_ino)) {
        refused = {errAccessDenied, EACCES};  // a link changed since it was checked
    } else if (S_ISDIR(st.st_mode)) {
        refused = {errAccessDenied, EISDIR};
    } else if (regularOnly && !S_ISREG(st.st_mode)) {
        refused = {errAccessDenied, 0};
    } else if ((flags & O_ACCMODE) != O_RDONLY && readOnlyAttribute(st.st_mode)) {
        // The permission bits bind root as well, as DOS's attribute does.
        refused = {errAccessDenied, EACCES};
    } else if (regularOnly && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        refused = {errAccessDenied, errno};
    }
    if (refused) {
        ::close(fd);
        noteHostFailure(refused.number, refused.hostError, hostPath,
                        S_ISDIR(st.st_mode)      ? "a folder, not a file"
                        : !S_ISREG(st.st_mode) && regularOnly ? "not a regular file"
                        : refused.hostError == EACCES && readOnlyAttribute(st.st_mode)
                            ? "read-only (no write permission bit)"
                            : "");
        return refused;
    }
    opened.fd = fd;
    opened.regular = S_ISREG(st.st_mode);
    opened.size = opened.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    return {};
}

}  // namespace host
}  // namespace platform
