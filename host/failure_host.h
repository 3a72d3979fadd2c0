// The failure host: a host around another that counts the counted host calls
// (Host::counted) and fails the n-th one without reaching the host. Each
// program's main puts it around the real host when TALLYROW_FAIL_CALL is set;
// a test puts one around its host to fail a call of its own choosing.
//
// TALLYROW_FAIL_CALL=N:ERROR[:ERRNO] fails the n-th counted call (from 1)
// with the DOS error number and the host's errno behind it when given (N:5:5
// is an I/O error, N:4:24 no descriptor left); the error names the call's
// operation as a real failure does. TALLYROW_FAIL_CALL=N:hold makes the n-th
// call write one line to standard error and wait until a signal ends the
// run: a fixed moment for the signal tests.
#pragma once

#include <string>

#include "host/host_wrapper.h"

namespace host {

class FailureHost : public HostWrapper {
public:
    // Nothing set to fail.
    explicit FailureHost(const Host& inner) : HostWrapper(inner) {}
    // Armed from a TALLYROW_FAIL_CALL value.
    FailureHost(const Host& inner, const std::string& setting) : HostWrapper(inner) { setFailureSetting(setting); }

    // Fails the n-th counted call from now (n 0: none) with `error`, and the
    // host's errno behind it when given.
    void failCall(unsigned n, int error, int hostError = 0);
    // Arms the host from a TALLYROW_FAIL_CALL value; anything else sets nothing.
    void setFailureSetting(const std::string& value);
    // The counted calls so far.
    unsigned callCount() const { return calls_; }
    // A fresh count, nothing set to fail.
    void resetCalls();

    FileError counted(Operation op) const override;

private:
    mutable unsigned calls_ = 0;
    unsigned failAt_ = 0;  // call number that fails; 0 = none
    int failError_ = 0;
    int failHostError_ = 0;  // the host's errno behind the injected error, or 0
    bool hold_ = false;      // the call waits for a signal instead of failing
};

}  // namespace host
