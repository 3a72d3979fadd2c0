// The chart generator: ranking pass over the user base, then the chart file.
#pragma once

#include <string>
#include <vector>

namespace chart {

// Banner, ranking of USERS.DAT, header, rows, footer, chart file closed.
// Needs the door kit started; stops with a run-time error on a file failure.
void produceChart();

// The console banner's lines (CP437): empty line, six logo lines, empty line,
// the program and its makers.
std::vector<std::string> bannerLines();

}  // namespace chart
