#include "host/host_error.h"

#include <cerrno>
#include <cstring>


namespace host {

bool meansAbsent(const FileError& error) {
    switch (error.number) {
        case errFileNotFound:
        case errPathNotFound: return true;
        case errAccessDenied:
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

FileError located(FileError error, std::string_view hostPath, std::string_view reason) {
    error.hostPath.assign(hostPath);
    if (!reason.empty()) {
        error.reason.assign(reason);
    } else if (!error.reason.empty()) {
        // The service that refused the file said why already.
    } else if (error.hostError != 0) {
        error.reason = std::strerror(error.hostError);
    } else {
        error.reason = "error " + std::to_string(error.number) + " (injected)";
    }
    return error;
}

std::string describe(const FileError& error) {
    if (error.hostError != 0) return std::strerror(error.hostError);
    return "error " + std::to_string(error.number);
}

namespace seam {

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

FileError renameError(int e) {
    switch (e) {
        case ENOSPC:
        case EDQUOT:
        case EIO: return {errWriteFailure, e};
        case ENOENT: return {errPathNotFound, e};
        default: return {errAccessDenied, e};
    }
}

}  // namespace seam
}  // namespace host
