// A door kit of the test's own: a fresh, zero-filled one on a fresh machine
// and a fresh host
// per test case, and again for each row of a table by reset(). While it lives
// its machine is the one the console functions of test_console.h read.
#pragma once

#include <memory>

#include "support/test_host.h"
#include "door/kit.h"
#include "machine/machine.h"
#include "support/test_console.h"

namespace testkit {

class FreshKit {
public:
    FreshKit() : previous_(machineUnderTest()) { reset(); }
    ~FreshKit() {
        kit_.reset();
        machineUnderTest() = previous_;
    }
    FreshKit(const FreshKit&) = delete;
    FreshKit& operator=(const FreshKit&) = delete;

    door::DoorKit& operator()() { return *kit_; }
    machine::Machine& pc() { return *pc_; }
    testkit::TestHost& host() { return *host_; }
    void reset() {
        kit_.reset();
        pc_ = std::make_unique<machine::Machine>();
        machineUnderTest() = pc_.get();
        host_ = std::make_unique<testkit::TestHost>();
        kit_ = std::make_unique<door::DoorKit>(*pc_, *host_);
    }

private:
    machine::Machine* previous_;
    std::unique_ptr<machine::Machine> pc_;
    std::unique_ptr<testkit::TestHost> host_;  // no drive mapped, nothing set to fail
    std::unique_ptr<door::DoorKit> kit_;
};

}  // namespace testkit
