#include "host/signal_hold.h"

#include <unistd.h>

#include <csignal>

namespace host {
namespace {

// The signals with the program's handler, as SignalHold blocks them. It
// changes only while they are held off, from the handlers' installation.
constinit sigset_t handled{};

}  // namespace

static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]));

void addHandledSignal(int signo) { sigaddset(&handled, signo); }

void waitForEndingSignal(std::string_view line) {
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nobody to tell: wait all the same.
    }
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    for (int signo = 1; signo < NSIG; ++signo)
        if (sigismember(&handled, signo) == 1) sigdelset(&mask, signo);
    for (;;) sigsuspend(&mask);
}

SignalHold::SignalHold() : saved_{} {
    sigset_t* saved = reinterpret_cast<sigset_t*>(saved_);
    sigprocmask(SIG_BLOCK, &handled, saved);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr); }

}  // namespace host
