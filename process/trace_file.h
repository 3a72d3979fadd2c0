// The host file behind the hardware trace: opened for appending, written one
// whole line per write so that a run ended by a run-time stop or a signal
// loses none, closed with the object. Writing allocates nothing, as the port
// is also closed (and traced) from the signal handlers.
#pragma once

#include <string>
#include <string_view>

namespace process {

class TraceFile {
public:
    TraceFile() = default;
    // Opens (creating) the host file at `hostPath` at once, without waiting
    // (a FIFO without a reader is refused). When that fails the object is
    // not open and one warning line goes to standard error.
    explicit TraceFile(const char* hostPath);
    TraceFile(TraceFile&& other) noexcept;
    TraceFile& operator=(TraceFile&& other) noexcept;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    ~TraceFile();

    bool isOpen() const { return fd_ >= 0; }
    // Appends `line` as it is (the caller ends it). The trace being a
    // diagnostic, a failing write (a full disk, /dev/full) does not stop the
    // run: its first failure writes one warning line to standard error, and
    // the trace ends there (later lines are dropped, so the trace has no gap
    // in it, only a last line that may be cut).
    void append(std::string_view line) const;

private:
    int fd_ = -1;
    std::string path_;             // for the warning, kept so that writing it allocates nothing
    mutable bool failed_ = false;  // a write failed: the trace has ended
};

}  // namespace process
