#include "status/status_bar.h"

namespace status {

void drawStatusBar(const records::BbsConfig&, const records::DoorInfo&, const records::DoorState&) {}

}  // namespace status
