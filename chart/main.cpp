// tallyrow <node> [chartfile]: the weekly chart of top uploaders.
#include "platform/runtime.h"

int main(int argc, char** argv) {
    platform::setArguments(argc, argv);
    platform::exitProgram(0);
}
