#include "support/full_pipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <utility>

namespace testkit {

Outcome failWithFullErrorPipe(Launch launch) {
    launch.output = Output::fullSharedPipe;
    auto before = std::move(launch.inChild);
    launch.inChild = [before] {
        if (before) before();
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    };
    return runToEnd(launch);
}

BlockedEnd signalWhileBlockedOnFullPipe(Launch launch, int signo) {
    if (launch.output != Output::fullPipe) launch.output = Output::fullSharedPipe;
    BlockedEnd end;
    Running running(launch);
    end.blocked = running.waitUntil([&] {
        const BlockedCall call = blockedCall(running.pid());
        return call.number == SYS_write && (call.firstArgument == 1 || call.firstArgument == 2);
    });
    running.send(signo);
    end.outcome = running.finish();
    return end;
}

void expectNoWaitOnAFullPipe(const Launch& writing, const Launch& failing, int failureCode) {
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signo));
        const BlockedEnd end = signalWhileBlockedOnFullPipe(writing, signo);
        EXPECT_TRUE(end.blocked) << "the run never blocked writing to its output";
        EXPECT_FALSE(end.outcome.timedOut) << "the run waited on the pipe after the signal";
        EXPECT_EQ(end.outcome.signal, signo) << describe(end.outcome);
    }
    const Outcome failed = failWithFullErrorPipe(failing);
    EXPECT_FALSE(failed.timedOut) << "the failure line waited on the pipe";
    EXPECT_EQ(failed.exitCode, failureCode) << describe(failed);
}

}  // namespace testkit
