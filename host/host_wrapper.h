// A host around another: every call goes on to the inner host as it is.
// The failure host and the tests' hosts are made of it, each changing only
// the calls it is about.
#pragma once

#include "host/host.h"

namespace host {

class HostWrapper : public Host {
public:
    explicit HostWrapper(const Host& inner) : inner_(inner) {}

    const Host& inner() const { return inner_; }

    const DriveMap& drives() const override { return inner_.drives(); }
    RunFiles& runFiles() const override { return inner_.runFiles(); }
    FileError counted(Operation op) const override { return inner_.counted(op); }
    int open(const char* path, int flags, unsigned mode) const override { return inner_.open(path, flags, mode); }
    int openAt(int dirFd, const char* name, int flags, unsigned mode) const override { return inner_.openAt(dirFd, name, flags, mode); }
    ssize_t read(int fd, void* into, std::size_t count) const override { return inner_.read(fd, into, count); }
    ssize_t readAt(int fd, void* into, std::size_t count, std::uint64_t offset) const override { return inner_.readAt(fd, into, count, offset); }
    ssize_t write(int fd, const void* from, std::size_t count) const override { return inner_.write(fd, from, count); }
    ssize_t writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) const override { return inner_.writeAt(fd, from, count, offset); }
    int truncate(int fd, std::uint64_t length) const override { return inner_.truncate(fd, length); }
    int sync(int fd) const override { return inner_.sync(fd); }
    off_t seek(int fd, off_t offset, int whence) const override { return inner_.seek(fd, offset, whence); }
    int close(int fd) const override { return inner_.close(fd); }
    int changeMode(int fd, unsigned mode) const override { return inner_.changeMode(fd, mode); }
    int changeOwner(int fd, uid_t owner, gid_t group) const override { return inner_.changeOwner(fd, owner, group); }
    void syncAll() const override { inner_.syncAll(); }
    int renameAt(int fromDir, const char* from, int toDir, const char* to) const override { return inner_.renameAt(fromDir, from, toDir, to); }
    int linkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const override { return inner_.linkAt(fromDir, from, toDir, to, flags); }
    int unlinkAt(int dirFd, const char* name, int flags) const override { return inner_.unlinkAt(dirFd, name, flags); }
    ssize_t readLink(const char* path, char* into, std::size_t room) const override { return inner_.readLink(path, into, room); }
    int status(const char* path, struct stat& st) const override { return inner_.status(path, st); }
    int linkStatus(const char* path, struct stat& st) const override { return inner_.linkStatus(path, st); }
    int descriptorStatus(int fd, struct stat& st) const override { return inner_.descriptorStatus(fd, st); }
    int statusAt(int dirFd, const char* name, struct stat& st, int flags) const override { return inner_.statusAt(dirFd, name, st, flags); }
    int extendedStatus(int dirFd, const char* name, int flags, unsigned mask, struct statx& sx) const override { return inner_.extendedStatus(dirFd, name, flags, mask, sx); }
    int accessAt(int dirFd, const char* path, int bits, int flags) const override { return inner_.accessAt(dirFd, path, bits, flags); }
    int inodeFlags(int fd, int& flags) const override { return inner_.inodeFlags(fd, flags); }
    char* currentDirectory(char* into, std::size_t room) const override { return inner_.currentDirectory(into, room); }
    bool resolvePath(const char* path, std::string& resolved) const override { return inner_.resolvePath(path, resolved); }
    int listDirectory(const char* path, std::vector<std::string>& names, bool& opened) const override { return inner_.listDirectory(path, names, opened); }
    int listDirectoryOf(int listFd, std::vector<std::string>& names) const override { return inner_.listDirectoryOf(listFd, names); }
    int control(int fd, int command, long argument) const override { return inner_.control(fd, command, argument); }
    int lock(int fd, int command, struct flock& lock) const override { return inner_.lock(fd, command, lock); }
    int duplicateOnto(int from, int onto) const override { return inner_.duplicateOnto(from, onto); }
    ssize_t listAttributes(const char* path, char* into, std::size_t room) const override { return inner_.listAttributes(path, into, room); }
    ssize_t readAttribute(const char* path, const char* name, void* into, std::size_t room) const override { return inner_.readAttribute(path, name, into, room); }
    int writeAttribute(int fd, const char* name, const void* value, std::size_t size, int flags) const override { return inner_.writeAttribute(fd, name, value, size, flags); }
    int removeAttribute(int fd, const char* name) const override { return inner_.removeAttribute(fd, name); }
    int freeSpace(const char* path, std::uint64_t& bytes) const override { return inner_.freeSpace(path, bytes); }
    void noteRecordOpenMode(std::uint8_t mode) const override { inner_.noteRecordOpenMode(mode); }

private:
    const Host& inner_;
};

}  // namespace host
