#include "door/kit.h"

namespace door {

void doorStartup() {
    doorSetup();
}

}  // namespace door
