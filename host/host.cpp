#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/signal_hold.h"

namespace host {

Host::Host(const DriveMap& drives, const std::string& failureSetting) : drives_(drives) {
    setFailureSetting(failureSetting);
}

void noteStandardInput(const Host& host) {
    struct stat st{};
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode)) host.runFiles().noteInput(st, "/dev/stdin");
}

FileError claimStandardOutput(const Host& host) {
    struct stat st{};
    if (::fstat(STDOUT_FILENO, &st) != 0) return {};
    return host.runFiles().claimOutput(&st, "/dev/stdout");
}

void Host::setFailureSetting(const std::string& value) {
    if (value.empty()) return;
    char* end = nullptr;
    unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != ':' || n == 0) return;
    const char* errorText = end + 1;
    if (std::strcmp(errorText, "hold") == 0) {
        failAt_ = calls_ + static_cast<unsigned>(n);
        hold_ = true;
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
    failAt_ = calls_ + static_cast<unsigned>(n);
    failError_ = static_cast<int>(error);
    failHostError_ = static_cast<int>(hostError);
}

void Host::failCall(unsigned n, int error, int hostError) {
    failAt_ = n == 0 ? 0 : calls_ + n;
    failError_ = error;
    failHostError_ = hostError;
}

void Host::resetCalls() {
    calls_ = 0;
    failAt_ = 0;
    failError_ = 0;
    failHostError_ = 0;
    hold_ = false;
}

FileError Host::countCall() const {
    ++calls_;
    if (failAt_ != 0 && calls_ == failAt_) {
        if (!hold_) return FileError{failError_, failHostError_, true};
        // A fixed point of the run for the signal tests: say so on standard
        // error, then wait for the signal that ends the run.
        waitForEndingSignal("tallyrow: held before a host file call\n");
    }
    return {};
}

}  // namespace host
