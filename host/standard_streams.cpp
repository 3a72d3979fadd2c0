#include "host/standard_streams.h"

#include <stdio_ext.h>

#include <cstdio>
#include <string>

namespace host {

void writeStandardOutput(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void flushStandardOutput() { std::fflush(stdout); }

void flushStandardError() { std::fflush(stderr); }

void dropStandardOutput() { __fpurge(stdout); }

void writeWarningLine(std::string_view line) {
    const std::string text(line);
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace host
