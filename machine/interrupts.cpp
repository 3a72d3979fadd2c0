/*
 * Gives vectors and handlers their far addresses: a default one follows from the vector number, a
 * handler's from its slot in a table that reset() empties.
 */
#include "machine/interrupts.h"

namespace machine {
namespace {

constexpr std::uint16_t biosSegment = 0xF000;
constexpr std::uint16_t programCodeSegment = 0x2000;

}  // namespace

// Vector 0Ch gives E000h + 4 * 12 = E030h.
FarPointer defaultVector(std::uint8_t number) {
    return FarPointer{static_cast<std::uint16_t>(0xE000 + 4 * number), biosSegment, nullptr, nullptr};
}

void Interrupts::reset() {
    flag_ = true;
    for (unsigned n = 0; n < table_.size(); ++n) table_[n] = defaultVector(static_cast<std::uint8_t>(n));
    known_.fill(Known{});
}

FarPointer Interrupts::handlerAddress(InterruptEntry entry, void* context) {
    std::size_t slot = 0;
    // A known pair of entry and context finds its old slot again, so its address is stable until
    // reset(); the third distinct pair gets slot 2 and offset 0120h.
    while (slot < known_.size() && known_[slot].entry != nullptr &&
           (known_[slot].entry != entry || known_[slot].context != context))
        ++slot;
    if (slot == known_.size()) slot = known_.size() - 1;  // more handlers than any program here has
    known_[slot] = Known{entry, context};
    return FarPointer{static_cast<std::uint16_t>(0x0100 + 0x10 * slot), programCodeSegment, entry, context};
}

}  // namespace machine
