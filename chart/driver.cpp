// The program driver: banner, ranking pass, chart.
#include "chart/chart.h"

namespace chart {

void produceChart() {}

}  // namespace chart
