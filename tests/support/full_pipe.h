// Runs whose standard output and error are one full pipe that nobody reads:
// no run may wait for ever on a line it cannot write.
#pragma once

#include "support/launcher.h"

namespace testkit {

// A run that fails: standard error the full pipe, standard output
// /dev/null, so only the failure line could hold it up.
Outcome failWithFullErrorPipe(Launch launch);

struct BlockedEnd {
    bool blocked = false;  // the kernel showed the run writing to its output
    Outcome outcome;
};
// A run that writes output onto the full pipe: standard output alone
// (launch.output fullPipe) or both (fullSharedPipe, the default). Once the
// run is blocked writing, `signo` is sent; the outcome is how the run ended.
BlockedEnd signalWhileBlockedOnFullPipe(Launch launch, int signo);

// Both, as one program's case: `writing`, blocked on its output, ends by
// each of TERM, INT and HUP; `failing` ends with `failureCode`.
void expectNoWaitOnAFullPipe(const Launch& writing, const Launch& failing, int failureCode);

}  // namespace testkit
