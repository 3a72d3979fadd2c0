// The host the file services work on: one object, made by each program's
// main from the settings (a test makes its own per case), and handed to every
// file service. It holds the drive map DOS paths go through and the failure
// seam that counts, and may fail, every counted host file call
// (host/host_seam.cpp makes the calls).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "host/drive_map.h"
#include "host/host_error.h"
#include "host/run_files.h"

namespace host {

class Host {
public:
    // No drive mapped, nothing set to fail.
    Host() = default;
    // The drive map and the failure seam as the settings give them
    // (TALLYROW_DRIVE_<X>, TALLYROW_FAIL_CALL).
    explicit Host(const DriveMap& drives, const std::string& failureSetting = {});

    const DriveMap& drives() const { return drives_; }
    void setDrives(const DriveMap& drives) { drives_ = drives; }

    // Failure seam for tests: every host call made for the program's files
    // of kind open, read, write (including cutting a file), seek (to the end
    // of a file opened for appending), flush (fsync), rename (an unnamed
    // file's link to its temporary name is its rename step), the close of a
    // file written and the listing of a directory a DOS path's letter case
    // is looked up in is counted; the
    // n-th one after the call to failCall (counted from 1) fails with the
    // given error number, and the host's errno behind it when given, without
    // reaching the host. The setting
    // TALLYROW_FAIL_CALL=N:ERROR[:ERRNO] does the same for whole runs of the
    // program (N:5:5 is an I/O error, N:4:24 no descriptor left);
    // TALLYROW_FAIL_CALL=N:hold makes the n-th call write one line to
    // standard error and wait until a signal ends the run: a fixed moment for
    // the signal tests.
    void failCall(unsigned n, int error, int hostError = 0);
    // Arms the seam from a TALLYROW_FAIL_CALL value; anything else sets nothing.
    void setFailureSetting(const std::string& value);
    unsigned callCount() const { return calls_; }
    // Fresh counter and seam, nothing set to fail.
    void resetCalls();

    // Tests: with false, replacing files use the named temporary file that
    // hosts without unnamed ones fall back to (true: the default).
    void allowUnnamedTempFiles(bool allowed) { unnamedAllowed_ = allowed; }
    bool unnamedTempFilesAllowed() const { return unnamedAllowed_; }
    // The DOS open mode of the record file opened last on this host (0
    // before any), so a test can see which mode a loader used after it has
    // closed its file.
    std::uint8_t lastRecordOpenMode() const { return lastRecordOpenMode_; }
    void noteRecordOpenMode(std::uint8_t mode) { lastRecordOpenMode_ = mode; }

    // The files this run reads and writes, by device and inode
    // (host/run_files.h); noted as the file services open them.
    RunFiles& runFiles() const { return runFiles_; }

    // Tests: a hold point between an open's check of the links on its path
    // and the open itself, where a file swapped in would escape the check
    // (the open must refuse what it then finds). Runs once, then is cleared.
    void holdAfterLinkCheck(std::function<void()> hold) { afterLinkCheck_ = std::move(hold); }
    // For host/host_seam.cpp: the check is done, the open comes next.
    void linksChecked() {
        if (!afterLinkCheck_) return;
        std::function<void()> hold = std::move(afterLinkCheck_);
        afterLinkCheck_ = nullptr;
        hold();
    }
    // Counts one host call; gives the error injected for it, or no error.
    // For host/host_seam.cpp, which makes the calls.
    // Const, as a directory listing is counted through the services that
    // take the host as const.
    FileError countCall() const;

private:
    DriveMap drives_;
    mutable unsigned calls_ = 0;
    unsigned failAt_ = 0;  // call number that fails; 0 = none
    int failError_ = 0;
    int failHostError_ = 0;  // the host's errno behind the injected error, or 0
    bool hold_ = false;      // the call waits for a signal instead of failing
    bool unnamedAllowed_ = true;
    std::uint8_t lastRecordOpenMode_ = 0;
    // What the run has looked at, recorded by services that take the host
    // as const (a directory search) as well.
    mutable RunFiles runFiles_;
    std::function<void()> afterLinkCheck_;
};

// Standard input, when it is a FIFO or pipe, as an input: a chart written
// into the run's own input (/dev/stdin) would be lost.
void noteStandardInput(const Host& host);
// Standard output settled as the run's output ("-" as a file name): refused
// when it is one of the inputs (`tallyrow 1 - >>USERS.DAT`).
FileError claimStandardOutput(const Host& host);

}  // namespace host
