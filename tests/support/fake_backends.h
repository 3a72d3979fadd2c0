// Backends a test hands the machine in place of the host's: a FOSSIL whose
// lines are kept in memory and record what is done to them, a trace
// destination and a console that record what reaches them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/backends.h"

namespace testkit {

// What happened on the lines, one entry per event: "open 1", "line 1 2400 8N1",
// "close 1", in order.
using LineEvents = std::vector<std::string>;

class RecordingLines final : public machine::LineBackend {
public:
    // `loaded`: a FOSSIL is loaded; `lines`: the ports a line stands behind;
    // `refused`: those of them that do not open.
    RecordingLines(bool loaded, std::set<std::uint16_t> lines, std::set<std::uint16_t> refused = {})
        : loaded_(loaded), lines_(std::move(lines)), refused_(std::move(refused)),
          events_(std::make_shared<LineEvents>()) {}

    bool fossilLoaded() const override { return loaded_; }
    bool hasLine(std::uint16_t port) const override { return lines_.count(port) != 0; }
    std::unique_ptr<machine::SerialLine> open(std::uint16_t port) override {
        events_->push_back("open " + std::to_string(port));
        if (refused_.count(port) != 0) return nullptr;
        return std::make_unique<Line>(port, events_);
    }
    std::string failureDetail(std::uint16_t port) const override { return "no answer on " + std::to_string(port); }

    // The events, shared with the lines: they stay readable after the
    // machine has taken (and dropped) the backend.
    std::shared_ptr<const LineEvents> events() const { return events_; }

private:
    class Line final : public machine::SerialLine {
    public:
        Line(std::uint16_t port, std::shared_ptr<LineEvents> events) : port_(port), events_(std::move(events)) {}
        ~Line() override { events_->push_back("close " + std::to_string(port_)); }
        void setLine(const host::LineSettings& line) override {
            events_->push_back("line " + std::to_string(port_) + " " + std::to_string(line.rate) + " " +
                               std::to_string(line.dataBits) + line.parity + std::to_string(line.stopBits));
        }

    private:
        std::uint16_t port_;
        std::shared_ptr<LineEvents> events_;
    };

    bool loaded_;
    std::set<std::uint16_t> lines_, refused_;
    std::shared_ptr<LineEvents> events_;
};

// The bytes a trace destination was given, and "<close>" for each close.
class RecordingTrace final : public machine::TraceBackend {
public:
    RecordingTrace() : bytes_(std::make_shared<std::string>()) {}
    void append(std::string_view line) override { *bytes_ += line; }
    void close() override { *bytes_ += "<close>"; }
    std::shared_ptr<const std::string> bytes() const { return bytes_; }

private:
    std::shared_ptr<std::string> bytes_;
};

// What reached a console: the stream's text as given (a control glyph
// request marked "[g:...]"), "<bell>", "<clear>", "<flush>", "<shutdown>",
// and per drawing "<draw rows R at C,R>" with the changed spans "[row a-b]".
class RecordingConsole final : public machine::ConsoleBackend {
public:
    explicit RecordingConsole(int rows) : rows_(rows), seen_(std::make_shared<std::string>()) {}
    int start() override {
        *seen_ += "<start>";
        return rows_;
    }
    void streamText(std::string_view cp437, bool controlGlyphs) override {
        *seen_ += controlGlyphs ? "[g:" + std::string(cp437) + "]" : std::string(cp437);
    }
    void bell() override { *seen_ += "<bell>"; }
    void clearTerminal() override { *seen_ += "<clear>"; }
    void present(const machine::Frame& frame) override {
        *seen_ += "<draw " + std::to_string(frame.rows) + " at " + std::to_string(frame.cursorColumn) + "," +
                  std::to_string(frame.cursorRow);
        for (int row = 1; row <= frame.rows; ++row) {
            const machine::DirtySpan& d = frame.dirty[static_cast<std::size_t>(row)];
            if (d.first <= d.last)
                *seen_ += " [" + std::to_string(row) + " " + std::to_string(d.first) + "-" + std::to_string(d.last) + "]";
        }
        *seen_ += ">";
    }
    void flush() override { *seen_ += "<flush>"; }
    void shutdown() override { *seen_ += "<shutdown>"; }

    std::shared_ptr<const std::string> seen() const { return seen_; }

private:
    int rows_;
    std::shared_ptr<std::string> seen_;
};

}  // namespace testkit
