// The real host: the one implementation of host::Host that makes the host's
// calls (the layering check holds every other file to that, but for the
// async-signal-safe paths it names), and the holder of the run's drive map
// and files. Made by each program's main from the settings, by a test per
// case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/drive_map.h"
#include "host/host.h"
#include "host/run_files.h"

namespace host {

class RealHost : public Host {
public:
    // No drive mapped.
    RealHost() = default;
    explicit RealHost(const DriveMap& drives) : drives_(drives) {}

    const DriveMap& drives() const override { return drives_; }
    void setDrives(const DriveMap& drives) { drives_ = drives; }
    RunFiles& runFiles() const override { return runFiles_; }

    // Injects nothing: every call reaches the host.
    FileError counted(Operation) const override { return {}; }

    int open(const char* path, int flags, unsigned mode) const override;
    int openAt(int dirFd, const char* name, int flags, unsigned mode) const override;
    ssize_t read(int fd, void* into, std::size_t count) const override;
    ssize_t readAt(int fd, void* into, std::size_t count, std::uint64_t offset) const override;
    ssize_t write(int fd, const void* from, std::size_t count) const override;
    ssize_t writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) const override;
    int truncate(int fd, std::uint64_t length) const override;
    int sync(int fd) const override;
    off_t seek(int fd, off_t offset, int whence) const override;
    int close(int fd) const override;
    int changeMode(int fd, unsigned mode) const override;
    int changeOwner(int fd, uid_t owner, gid_t group) const override;
    void syncAll() const override;
    int renameAt(int fromDir, const char* from, int toDir, const char* to) const override;
    int linkAt(int fromDir, const char* from, int toDir, const char* to, int flags) const override;
    int unlinkAt(int dirFd, const char* name, int flags) const override;
    ssize_t readLink(const char* path, char* into, std::size_t room) const override;
    int status(const char* path, struct stat& st) const override;
    int linkStatus(const char* path, struct stat& st) const override;
    int descriptorStatus(int fd, struct stat& st) const override;
    int statusAt(int dirFd, const char* name, struct stat& st, int flags) const override;
    int extendedStatus(int dirFd, const char* name, int flags, unsigned mask, struct statx& sx) const override;
    int accessAt(int dirFd, const char* path, int bits, int flags) const override;
    int inodeFlags(int fd, int& flags) const override;
    char* currentDirectory(char* into, std::size_t room) const override;
    bool resolvePath(const char* path, std::string& resolved) const override;
    int listDirectory(const char* path, std::vector<std::string>& names, bool& opened) const override;
    int listDirectoryOf(int listFd, std::vector<std::string>& names) const override;
    int control(int fd, int command, long argument) const override;
    int lock(int fd, int command, struct flock& lock) const override;
    int duplicateOnto(int from, int onto) const override;
    ssize_t listAttributes(const char* path, char* into, std::size_t room) const override;
    ssize_t readAttribute(const char* path, const char* name, void* into, std::size_t room) const override;
    int writeAttribute(int fd, const char* name, const void* value, std::size_t size, int flags) const override;
    int removeAttribute(int fd, const char* name) const override;
    int freeSpace(const char* path, std::uint64_t& bytes) const override;

private:
    DriveMap drives_;
    // What the run has looked at, recorded by services that take the host
    // as const (a directory search) as well.
    mutable RunFiles runFiles_;
};

}  // namespace host
