#include "machine/int14.h"

#include <utility>

namespace machine {
namespace {

constexpr std::uint16_t fossilSignature = 0x1954;
constexpr std::uint16_t fossilRevisionAndTop = 0x0505;  // BH revision 5, BL highest function 05h

}  // namespace

void FossilSubstitute::configure(std::unique_ptr<LineBackend> backend) {
    lines_.clear();  // lines of the previous backend close before it goes
    backend_ = std::move(backend);
}

std::string FossilSubstitute::failureDetail(std::uint16_t port) const {
    return backend_ ? backend_->failureDetail(port) : std::string();
}

// Function 04h: true when a FOSSIL answers for the port.
bool FossilSubstitute::initialise(std::uint16_t port) {
    if (!backend_ || !backend_->hasLine(port)) return true;  // no line: the substitute serves the port by itself
    if (lines_.count(port) != 0) return true;
    std::unique_ptr<SerialLine> line = backend_->open(port);
    if (!line) return false;
    lines_.emplace(port, std::move(line));
    return true;
}

// Function 00h: the line byte onto the opened line of the port, if any.
void FossilSubstitute::setLine(std::uint16_t port, std::uint8_t lineByte) {
    auto it = lines_.find(port);
    if (it != lines_.end()) it->second->setLine(fossilLineSettings(lineByte));
}

host::LineSettings fossilLineSettings(std::uint8_t lineByte) {
    static constexpr unsigned rates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
    static constexpr char parities[4] = {'N', 'O', 'N', 'E'};
    host::LineSettings line;
    line.rate = rates[lineByte >> 5];
    line.parity = parities[(lineByte >> 3) & 0x03];
    line.stopBits = (lineByte & 0x04) != 0 ? 2 : 1;
    line.dataBits = 5u + (lineByte & 0x03);
    return line;
}

void FossilSubstitute::call(Registers& r) {
    const std::uint16_t ax = r.ax;
    const std::uint8_t function = static_cast<std::uint8_t>(ax >> 8);
    if (backend_ && !backend_->fossilLoaded()) return;
    switch (function) {
    case 0x00:
        setLine(r.dx, static_cast<std::uint8_t>(ax));
        r.ax = 0x6008;  // AH: holding and shift registers empty; AL: bit 3 is always set
        break;
    case 0x04:
        if (initialise(r.dx)) {
            r.ax = fossilSignature;
            r.bx = fossilRevisionAndTop;
        }
        break;
    case 0x05:
        lines_.erase(r.dx);
        break;
    default:
        break;
    }
}

}  // namespace machine
