#include "serial/port.h"

namespace serial {

void portStart(const records::BbsConfig&) {}
void portClose(const records::BbsConfig&) {}
void doorShutdown(const records::BbsConfig&, records::DoorBlocks*& blocks) { blocks = nullptr; }

}  // namespace serial
