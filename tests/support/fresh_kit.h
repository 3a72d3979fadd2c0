// A door kit of the test's own: a fresh, zero-filled one on the program's
// machine, powered on again, per test case, and again for each row of a table
// by reset().
#pragma once

#include <memory>

#include "door/kit.h"
#include "machine/machine.h"

namespace testkit {

class FreshKit {
public:
    FreshKit() { reset(); }
    door::DoorKit& operator()() { return *kit_; }
    void reset() {
        kit_.reset();
        machine::pc().reset();
        kit_ = std::make_unique<door::DoorKit>(machine::pc());
    }

private:
    std::unique_ptr<door::DoorKit> kit_;
};

}  // namespace testkit
