#include "host/host_error.h"

#include <cerrno>
#include <cstring>


namespace host {
namespace {

constexpr unsigned bit(Operation operation) { return 1u << static_cast<unsigned>(operation); }

// Operations that share their rows: every kind of open and look-up, the
// replacing file's rename step, and the calls that put bytes on disk.
constexpr unsigned opens = bit(Operation::open) | bit(Operation::create) | bit(Operation::openDirectory) |
                           bit(Operation::createAt) | bit(Operation::seek) | bit(Operation::stat) |
                           bit(Operation::list);
constexpr unsigned renames = bit(Operation::rename) | bit(Operation::link);
constexpr unsigned writes =
    bit(Operation::write) | bit(Operation::truncate) | bit(Operation::flush) | bit(Operation::close);
constexpr unsigned every = ~0u;

// Host errno to DOS error number, for the operations of a row: the first
// row that holds the operation and the errno decides; a row with errno 0
// takes every other errno of its operations. A new mapping is a row here.
struct Mapping {
    unsigned operations;
    int hostError;
    ErrorNumber number;
};
constexpr Mapping mappings[] = {
    {every, ENOMEM, errHeapExhausted},  // the host refused memory, as an allocation the heap cannot serve
    {bit(Operation::openDirectory), ENOENT, errPathNotFound},
    {bit(Operation::openDirectory), ENOTDIR, errPathNotFound},
    {bit(Operation::createAt), ENOENT, errPathNotFound},  // the folder went away under its descriptor
    {opens, ENOENT, errFileNotFound},
    {opens, ENOTDIR, errPathNotFound},
    {opens, ENAMETOOLONG, errPathNotFound},
    {opens, ELOOP, errPathNotFound},
    {opens, EMFILE, errTooManyOpenFiles},
    {opens, ENFILE, errTooManyOpenFiles},
    {opens, ENOSPC, errWriteFailure},
    {opens, EDQUOT, errWriteFailure},
    {opens, 0, errAccessDenied},  // EACCES, EPERM, EISDIR, EROFS, ETXTBSY...
    {bit(Operation::read), EISDIR, errAccessDenied},
    {bit(Operation::read), 0, errReadPastEnd},
    {writes, 0, errWriteFailure},
    {renames, ENOSPC, errWriteFailure},
    {renames, EDQUOT, errWriteFailure},
    {renames, EIO, errWriteFailure},
    {renames, ENOENT, errPathNotFound},
    {renames, 0, errAccessDenied},
    {every, 0, errAccessDenied},
};

}  // namespace

std::string_view operationName(Operation operation) {
    switch (operation) {
        case Operation::none: return "none";
        case Operation::open: return "open";
        case Operation::create: return "create";
        case Operation::openDirectory: return "open directory";
        case Operation::createAt: return "create in folder";
        case Operation::read: return "read";
        case Operation::write: return "write";
        case Operation::truncate: return "truncate";
        case Operation::seek: return "seek";
        case Operation::flush: return "flush";
        case Operation::rename: return "rename";
        case Operation::link: return "link";
        case Operation::close: return "close";
        case Operation::stat: return "stat";
        case Operation::list: return "list";
    }
    return {};
}

FileError hostFailure(Operation operation, int hostErrno) {
    for (const Mapping& row : mappings) {
        if ((row.operations & bit(operation)) == 0) continue;
        if (row.hostError != 0 && row.hostError != hostErrno) continue;
        FileError error{row.number, hostErrno};
        error.operation = operation;
        return error;
    }
    return {};  // not reached: the last row takes everything
}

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
    } else if (error.reason.empty()) {
        // Unless the service that refused the file said why already.
        error.reason = describe(error);
    }
    return error;
}

std::string describe(const FileError& error) {
    if (error.hostError != 0) return std::strerror(error.hostError);
    return "error " + std::to_string(error.number) + (error.injected ? " (injected)" : "");
}

}  // namespace host
