// The host a test's files are on: a real host with the failure host around
// it (failCall, callCount, resetCalls) and the hooks a few tests need, each
// made of the host calls they change:
//   allowUnnamedTempFiles(false)  an unnamed file (O_TMPFILE) is refused as a
//                                 file system without them refuses it, so a
//                                 replacing file takes the named fallback;
//   lastRecordOpenMode()          the DOS open mode of the record file opened
//                                 last (0 before any), kept after its close;
//   holdAfterLinkCheck(hold)      `hold` runs once, before the next open of a
//                                 name: for an open of an existing file, the
//                                 moment between its link check and the open,
//                                 where a file swapped in would escape the
//                                 check.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <utility>

#include "host/failure_host.h"
#include "host/real_host.h"

namespace testkit {

namespace detail {
struct RealHostHolder {
    host::RealHost real;
};
}  // namespace detail

class TestHost : private detail::RealHostHolder, public host::FailureHost {
public:
    TestHost() : FailureHost(real) {}
    explicit TestHost(const host::DriveMap& drives) : FailureHost(real) { real.setDrives(drives); }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    void setDrives(const host::DriveMap& drives) { real.setDrives(drives); }

    void allowUnnamedTempFiles(bool allowed) { unnamedAllowed_ = allowed; }
    std::uint8_t lastRecordOpenMode() const { return lastRecordOpenMode_; }
    void holdAfterLinkCheck(std::function<void()> hold) { hold_ = std::move(hold); }

    int open(const char* path, int flags, unsigned mode) const override {
        runHold();
        return FailureHost::open(path, flags, mode);
    }
    int openAt(int dirFd, const char* name, int flags, unsigned mode) const override {
        if (!unnamedAllowed_ && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return FailureHost::openAt(dirFd, name, flags, mode);
    }
    void noteRecordOpenMode(std::uint8_t mode) const override { lastRecordOpenMode_ = mode; }

private:
    void runHold() const {
        if (!hold_) return;
        std::function<void()> hold = std::move(hold_);
        hold_ = nullptr;
        hold();
    }

    bool unnamedAllowed_ = true;
    mutable std::uint8_t lastRecordOpenMode_ = 0;
    mutable std::function<void()> hold_;
};

}  // namespace testkit
