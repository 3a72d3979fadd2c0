// tallyrow <node> [chartfile]: the weekly chart of top uploaders.
#include "chart/chart.h"
#include "door/kit.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "serial/port.h"
#include "serial/uart.h"

// Runs one chart from start to exit: process-wide state is set up first, then doorStartup, whose
// kit the shutdown call needs.
int main(int argc, char** argv) {
    platform::setArguments(argc, argv);
    platform::installSignalHandlers();
    platform::heap::reset();
    platform::console::startup();
    serial::uartResetState();
    door::doorStartup();
    chart::produceChart();
    // Shutdown takes its configuration and door blocks from the shared kit.
    serial::doorShutdown(door::kit().bbsConfig, door::kit().doorBlocks);
    platform::exitProgram(0);
}
