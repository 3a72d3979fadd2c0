// The outcome of a file service, and the failure seam that counts the host
// calls behind every program file (the calls themselves: platform/host_io.h).
// Host errors become the DOS error numbers the program reports
// (platform/runtime.h); too many open files on the host gives 4, as on DOS.
#pragma once

#include <string>

namespace platform {

constexpr int errTooManyOpenFiles = 4;

// A file service's outcome: the DOS error number the program reports (0 on
// success) and the host's errno behind it, kept for programs that name host
// files and show the host's reason (0 when the failure seam injected the
// error or no host call failed).
struct FileError {
    int number = 0;
    int hostError = 0;
    explicit operator bool() const { return number != 0; }
};

// The host's reason as one line ("No such file or directory"); an injected
// error reads "error N".
std::string describe(const FileError& error);

// Failure seam for tests: every host call made for the program's files of kind
// open, read, write (including cutting a file), flush (fsync) and rename is
// counted; the n-th one after the call to failHostCall (counted from 1) fails
// with the given error number without reaching the host. The same comes from
// TALLYROW_FAIL_CALL=N:ERROR in the environment, read at first use, so that
// whole runs of the program can be tested. TALLYROW_FAIL_CALL=N:hold makes the
// n-th call write one line to standard error and wait until a signal ends the
// run: a fixed moment for the signal tests.
void failHostCall(unsigned n, int error);
unsigned hostCallCount();
// Fresh counter and seam (the environment is read again at next use). Pending
// temporary files belong to live files and are kept.
void resetFileServices();

}  // namespace platform
