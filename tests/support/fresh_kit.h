// A door kit of the test's own: a fresh, zero-filled one per test case, and
// again for each row of a table by reset().
#pragma once

#include <memory>

#include "door/kit.h"

namespace testkit {

class FreshKit {
public:
    door::DoorKit& operator()() { return *kit_; }
    void reset() { kit_ = std::make_unique<door::DoorKit>(); }

private:
    std::unique_ptr<door::DoorKit> kit_ = std::make_unique<door::DoorKit>();
};

}  // namespace testkit
