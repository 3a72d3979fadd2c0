// The host file behind the hardware trace: opened for appending, written one
// whole line per write so that a run ended by a run-time stop or a signal
// loses none, closed with the object. Writing allocates nothing, as the port
// is also closed (and traced) from the signal handlers.
#pragma once

#include <string_view>

namespace platform {

class TraceFile {
public:
    TraceFile() = default;
    // Opens (creating) the host file at `hostPath` at once, without waiting
    // (a FIFO without a reader is refused). When that fails the object is
    // not open and one warning line goes to standard error.
    explicit TraceFile(const char* hostPath);
    TraceFile(TraceFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TraceFile& operator=(TraceFile&& other) noexcept;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    ~TraceFile();

    bool isOpen() const { return fd_ >= 0; }
    // Appends `line` as it is (the caller ends it); a failing write is
    // dropped, the trace being a diagnostic.
    void append(std::string_view line) const;

private:
    int fd_ = -1;
};

}  // namespace platform
