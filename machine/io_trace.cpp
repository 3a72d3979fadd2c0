#include "machine/io_trace.h"

#include <string_view>
#include <utility>

namespace machine {

// The line is built in a fixed buffer without allocation: uartClose, and with
// it the trace, also runs from the signal handlers.
class IoTrace::Line {
public:
    explicit Line(IoTrace& trace) : trace_(trace) {}
    Line& text(const char* s) {
        while (*s != '\0') put(*s++);
        return *this;
    }
    Line& hex(unsigned value, int digits) {
        static constexpr char digitChars[] = "0123456789ABCDEF";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) put(digitChars[(value >> shift) & 0xF]);
        return *this;
    }
    Line& decimal(unsigned value) {
        char reversed[10];
        int n = 0;
        do {
            reversed[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) put(reversed[--n]);
        return *this;
    }
    void emit() {
        buffer_[length_] = '\n';  // put() keeps one byte free for it
        trace_.emit(buffer_, length_);
    }

private:
    void put(char c) {
        if (length_ + 1 < sizeof buffer_) buffer_[length_++] = c;
    }

    IoTrace& trace_;
    char buffer_[64];  // the longest line has 33 characters
    std::size_t length_ = 0;
};

// `text` holds `length` characters followed by the line end.
void IoTrace::emit(const char* text, std::size_t length) {
    if (capturing_) lines_.emplace_back(text, length);
    if (backend_) backend_->append(std::string_view(text, length + 1));
}

void IoTrace::setBackend(std::unique_ptr<TraceBackend> backend) { backend_ = std::move(backend); }

void IoTrace::inPort(std::uint16_t address, std::uint8_t value) {
    Line(*this).text("in ").hex(address, 4).text(" ").hex(value, 2).emit();
}
void IoTrace::outPort(std::uint16_t address, std::uint8_t value) {
    Line(*this).text("out ").hex(address, 4).text(" ").hex(value, 2).emit();
}
void IoTrace::cli() { Line(*this).text("cli").emit(); }
void IoTrace::sti() { Line(*this).text("sti").emit(); }
void IoTrace::getVector(std::uint8_t number) { Line(*this).text("getvect ").hex(number, 2).emit(); }
void IoTrace::setVector(std::uint8_t number) { Line(*this).text("setvect ").hex(number, 2).emit(); }
void IoTrace::irq(unsigned line) { Line(*this).text("irq ").decimal(line).emit(); }
void IoTrace::int14(std::uint16_t ax, std::uint16_t dx, std::uint16_t axAfter) {
    Line(*this).text("int14 AX=").hex(ax, 4).text(" DX=").hex(dx, 4).text(" -> AX=").hex(axAfter, 4).emit();
}

void IoTrace::reset() {
    if (backend_) backend_->close();
    capturing_ = false;
    lines_.clear();
}

void IoTrace::startCapture() {
    capturing_ = true;
    lines_.clear();
}

}  // namespace machine
