#include "door/kit.h"

namespace door {

void doorSetup() {}

}  // namespace door
