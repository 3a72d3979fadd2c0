#include "host/failure_host.h"

#include <cstdlib>
#include <cstring>

#include "host/signal_hold.h"

namespace host {

void FailureHost::setFailureSetting(const std::string& value) {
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

void FailureHost::failCall(unsigned n, int error, int hostError) {
    failAt_ = n == 0 ? 0 : calls_ + n;
    failError_ = error;
    failHostError_ = hostError;
}

void FailureHost::resetCalls() {
    calls_ = 0;
    failAt_ = 0;
    failError_ = 0;
    failHostError_ = 0;
    hold_ = false;
}

FileError FailureHost::counted(Operation op) const {
    ++calls_;
    if (failAt_ != 0 && calls_ == failAt_) {
        if (!hold_) {
            FileError injected{failError_, failHostError_, true};
            injected.operation = op;
            return injected;
        }
        // A fixed point of the run for the signal tests: say so on standard
        // error, then wait for the signal that ends the run.
        waitForEndingSignal("tallyrow: held before a host file call\n");
    }
    return HostWrapper::counted(op);
}

}  // namespace host
