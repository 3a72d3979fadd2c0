// The signals the program handles, held off around a step that must not be
// cut in two. The set is filled by the handlers' installation
// (process/signals.h); the file services and the failure seam hold it off
// and wait on it without knowing what the handlers do.
#pragma once

#include <string_view>

namespace host {

// Adds a signal whose handler is installed to the set SignalHold holds off.
void addHandledSignal(int signo);

// Writes `line` to standard error, then waits until a signal ends the
// process, the handled signals let through even inside a SignalHold: the
// failure seam's hold, a fixed moment of the run for the signal tests.
[[noreturn]] void waitForEndingSignal(std::string_view line);

// Holds off the handled signals from construction to destruction, so that a
// step and its registration for clean-up happen together (the temporary
// file created and registered, the port programmed and its restore
// registered). Nests.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    unsigned long long saved_[16];  // the caller's signal mask (a sigset_t)
};

}  // namespace host
