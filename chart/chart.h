// The chart generator: ranking pass over the user base, then the chart file.
#pragma once

namespace chart {

// Banner, ranking of USERS.DAT, header, rows, footer, chart file closed.
// Needs the door kit started; stops with a run-time error on a file failure.
void produceChart();

}  // namespace chart
