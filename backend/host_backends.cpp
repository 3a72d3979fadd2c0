#include "backend/host_backends.h"

#include <array>
#include <optional>
#include <utility>

#include "host/host_path.h"
#include "host/serial_line.h"
#include "process/console.h"

namespace backend {
namespace {

class HostSerialLine final : public machine::SerialLine {
public:
    explicit HostSerialLine(host::SerialLine line) : line_(std::move(line)) {}
    void setLine(const host::LineSettings& line) override {
        line_.setLine(line);
    }

private:
    host::SerialLine line_;
};

}  // namespace

HostLines::HostLines(process::FossilSettings settings) : settings_(std::move(settings)) {}

std::unique_ptr<machine::SerialLine> HostLines::open(std::uint16_t port) {
    std::optional<host::SerialLine> line = host::SerialLine::open(settings_.device(port));
    if (!line) return nullptr;
    return std::make_unique<HostSerialLine>(std::move(*line));
}

std::string HostLines::failureDetail(std::uint16_t port) const {
    if (settings_.absent) return "TALLYROW_FOSSIL=absent";
    const std::string& device = settings_.device(port);
    if (device.empty()) return {};
    return process::FossilSettings::variable(port) + "=" + host::hostPathText(device) +
           " does not open as a serial device";
}

TraceFile::TraceFile(std::string hostPath) : path_(std::move(hostPath)) {}

void TraceFile::append(std::string_view line) {
    if (!looked_) {
        looked_ = true;
        if (!path_.empty()) file_ = process::TraceFile(path_.c_str());
    }
    file_.append(line);
}

void TraceFile::close() {
    file_ = process::TraceFile();
    looked_ = false;
}

HostConsole::HostConsole(process::ConsoleSettings settings) : settings_(std::move(settings)) {}

int HostConsole::start() { return process::console::startup(settings_); }

void HostConsole::streamText(std::string_view cp437, bool controlGlyphs) {
    process::console::streamText(cp437, controlGlyphs);
}

void HostConsole::bell() { process::console::bell(); }

void HostConsole::clearTerminal() { process::console::clearTerminal(); }

void HostConsole::present(const machine::Frame& frame) {
    std::array<process::console::DirtySpan, 51> dirty{};  // rows 1 to 50
    for (int row = 1; row <= frame.rows && static_cast<std::size_t>(row) < frame.dirty.size(); ++row) {
        const machine::DirtySpan& d = frame.dirty[static_cast<std::size_t>(row)];
        dirty[static_cast<std::size_t>(row)] = process::console::DirtySpan{d.first, d.last};
    }
    process::console::present(process::console::Frame{frame.rows, frame.cells, dirty, frame.cursorColumn,
                                                      frame.cursorRow, frame.cursorVisible, frame.blink});
}

void HostConsole::flush() { process::console::flush(); }

void HostConsole::shutdown() { process::console::shutdown(); }

}  // namespace backend
