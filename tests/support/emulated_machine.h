// A fresh emulated machine for a test: devices at power-on, default vectors,
// interrupts enabled, no FOSSIL devices open, the trace captured in memory;
// the machine the console functions of test_console.h read while it lives.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "records/bbs_config.h"
#include "support/test_console.h"

namespace testkit {

class FreshMachine {
public:
    FreshMachine() : pc_(std::make_unique<machine::Machine>()), bound_(*pc_) { pc_->trace.startCapture(); }
    FreshMachine(const FreshMachine&) = delete;
    FreshMachine& operator=(const FreshMachine&) = delete;

    machine::Machine& pc() { return *pc_; }
    machine::Machine* operator->() { return pc_.get(); }

    // Power-on again, the trace still captured (and read from the start).
    void reset() {
        pc_->reset();
        pc_->trace.startCapture();
        seen_ = 0;
    }

    // Trace lines captured since the last call.
    std::vector<std::string> newTrace() {
        const std::vector<std::string>& all = pc_->trace.captured();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

private:
    std::unique_ptr<machine::Machine> pc_;
    BindMachine bound_;
    std::size_t seen_ = 0;
};

// A configuration that selects a serial driver (1 FOSSIL, 2 UART) at a rate on
// a port of the table, 8N1.
inline records::BbsConfig serialConfig(std::uint8_t driver, std::int32_t rate, std::uint8_t port = 1) {
    records::BbsConfig c;
    c.comDriver = driver;
    c.comBaudRate = rate;
    c.comPort = port;
    c.comParity = 'N';
    c.comDataBits = 8;
    c.comStopBits = 1;
    return c;
}

}  // namespace testkit
