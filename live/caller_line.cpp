#include "live/caller_line.h"

#include "codec/cp437.h"
#include "host/door_line.h"
#include "live/display_text.h"

namespace live {

namespace {

constexpr unsigned char iac = 0xFF, sb = 0xFA, se = 0xF0, will = 0xFB, dont = 0xFE;

}  // namespace

std::string TelnetInput::feed(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (state_) {
            case State::afterCr:
                state_ = State::data;
                // CR LF and CR NUL are one Enter.
                if (b == '\n' || b == 0) break;
                [[fallthrough]];
            case State::data:
                if (b == iac) {
                    state_ = State::command;
                } else {
                    out += ch;
                    if (b == '\r') state_ = State::afterCr;
                }
                break;
            case State::command:
                if (b == iac) {
                    out += ch;
                    state_ = State::data;
                } else if (b == sb) {
                    state_ = State::sub;
                } else if (b >= will && b <= dont) {
                    state_ = State::option;
                } else {
                    state_ = State::data;  // a two-byte command (NOP, AYT, GA...)
                }
                break;
            case State::option:
                state_ = State::data;
                break;
            case State::sub:
                if (b == iac) state_ = State::subCommand;
                break;
            case State::subCommand:
                // IAC SE ends the subnegotiation; IAC IAC is a data byte in it.
                state_ = b == se ? State::data : State::sub;
                break;
        }
    }
    return out;
}

std::string telnetEscaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        out += c;
        if (static_cast<unsigned char>(c) == iac) out += c;
    }
    return out;
}

std::string textBytes(std::string_view displayText, const LineStyle& style) {
    const std::string cp437 = displayLine(displayText, style.ansi);
    return style.utf8 ? codec::cp437ToUtf8(cp437, false) : cp437;
}

std::string screenBytes(const Screen& screen, const LineStyle& style) {
    std::string out;
    if (screen.clear) out += style.ansi ? "\x1b[0m\x1b[2J\x1b[H" : "\r\n";
    for (const std::string& line : screen.lines) {
        out += textBytes(line, style);
        out += "\r\n";
    }
    out += textBytes(screen.prompt, style);
    return out;
}

std::string closingBytes(const LineStyle& style) { return style.ansi ? "\x1b[0m\r\n" : "\r\n"; }

CallerLine::CallerLine(const DropFile& drop, bool utf8) {
    if (drop.kind == DropKind::door32 && drop.commType == 2 && host::isInheritedSocket(drop.commHandle)) {
        line_ = std::make_unique<host::DoorLine>(static_cast<int>(drop.commHandle));
    } else {
        line_ = std::make_unique<host::DoorLine>();
    }
    style_.ansi = drop.caller.ansi;
    style_.utf8 = utf8;
    style_.telnet = line_->socket();
}

CallerLine::~CallerLine() = default;

bool CallerLine::onSocket() const { return line_->socket(); }

CallerLine::Event CallerLine::read(std::string& keys, int milliseconds) {
    std::string raw;
    switch (line_->read(raw, milliseconds)) {
        case host::DoorLine::Read::bytes: break;
        case host::DoorLine::Read::timedOut: return Event::timedOut;
        case host::DoorLine::Read::ended: return Event::ended;
        case host::DoorLine::Read::hungUp: return Event::hungUp;
        case host::DoorLine::Read::failed: return Event::failed;
    }
    keys += style_.telnet ? telnet_.feed(raw) : raw;
    return Event::keys;
}

bool CallerLine::write(std::string_view bytes) {
    if (broken_) return false;
    const std::string escaped = style_.telnet ? telnetEscaped(bytes) : std::string(bytes);
    const auto result = line_->write(escaped, writeTimeoutMilliseconds);
    if (result != host::DoorLine::Write::written) {
        broken_ = true;
        stalled_ = result == host::DoorLine::Write::timedOut;
    }
    return !broken_;
}

void CallerLine::takeTerminal() { line_->takeTerminal(); }

void CallerLine::armClosing() { host::armClosing(line_->outputDescriptor(), closingBytes(style_)); }

}  // namespace live
