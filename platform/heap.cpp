/*
 * Keeps the books of a simulated arena separately from the real storage, which comes from operator
 * new. An allocation takes an offset range from the free map and records it under the host
 * pointer; a release looks the pointer up, frees the storage and gives the range back. Offsets
 * serve only the accounting and never address memory. All functions share one state object, built
 * on first use with the default capacity; TALLYROW_HEAP counts only once the reset without
 * arguments runs.
 */
#include "platform/heap.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <string>

#include "platform/runtime.h"

namespace platform::heap {
namespace {

// The DOS heap's figures are 32-bit; a larger TALLYROW_HEAP is taken as this.
constexpr std::size_t maximumCapacity = 0x7FFFFFFF;

struct LiveBlock {
    std::size_t offset;
    std::size_t dosBytes;
};

struct HeapState {
    std::size_t capacity = defaultCapacity;
    // Ranges never overlap, touch or have length zero; returnRange merges neighbours to keep it
    // so.
    std::map<std::size_t, std::size_t> freeRanges{{0, defaultCapacity}};  // offset -> length
    std::map<void*, LiveBlock> live;

    HeapState() = default;
    HeapState(const HeapState&) = delete;
    HeapState& operator=(const HeapState&) = delete;
    ~HeapState() {
        for (auto& [block, info] : live) ::operator delete(block);
    }
};

HeapState& state() {
    static HeapState s;
    return s;
}

std::size_t capacityFromEnvironment() {
    std::string text = environment("TALLYROW_HEAP");
    // At most 12 digits, so stoull cannot overflow; longer text gives the default, not the
    // maximum.
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return defaultCapacity;
    }
    return std::min<std::size_t>(std::stoull(text), maximumCapacity);
}

// Merges with the free neighbours on both sides. With 0+16 and 48+16 free, returning 16+32 first
// grows to 0+48, then to 0+64, one entry.
void returnRange(std::size_t offset, std::size_t length) {
    auto& ranges = state().freeRanges;
    auto next = ranges.lower_bound(offset);
    if (next != ranges.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            length += previous->second;
            ranges.erase(previous);
        }
    }
    if (next != ranges.end() && offset + length == next->first) {
        length += next->second;
        ranges.erase(next);
    }
    ranges.emplace(offset, length);
}

// First fit: the lowest free range that holds the block.
std::size_t takeRange(std::size_t dosBytes) {
    HeapState& s = state();
    auto range = std::find_if(s.freeRanges.begin(), s.freeRanges.end(),
                              [&](const auto& r) { return r.second >= dosBytes; });
    if (range == s.freeRanges.end()) {
        runtimeError(errHeapExhausted, "heap allocation of " + std::to_string(dosBytes) + " bytes");
    }
    std::size_t offset = range->first;
    std::size_t remaining = range->second - dosBytes;
    s.freeRanges.erase(range);
    // The block takes the low end of the range; an exact fit leaves no entry.
    if (remaining > 0) s.freeRanges.emplace(offset + dosBytes, remaining);
    return offset;
}

}  // namespace

void reset(std::size_t capacity) {
    HeapState& s = state();
    // Frees storage without running destructors; pointers handed out earlier dangle afterwards.
    for (auto& [block, info] : s.live) ::operator delete(block);
    s.live.clear();
    s.capacity = std::min(capacity, maximumCapacity);
    s.freeRanges.clear();
    if (s.capacity > 0) s.freeRanges.emplace(0, s.capacity);
}

void reset() { reset(capacityFromEnvironment()); }

void* allocate(std::size_t dosBytes, std::size_t hostBytes) {
    HeapState& s = state();
    std::size_t offset = 0;
    if (dosBytes > 0) offset = takeRange(dosBytes);
    // At least one byte, so a block of size zero, which takes no range, still has its own key in
    // the live map.
    void* block = ::operator new(std::max<std::size_t>({hostBytes, dosBytes, 1}));
    s.live.emplace(block, LiveBlock{offset, dosBytes});
    return block;
}

void release(void* block, std::size_t dosBytes) {
    HeapState& s = state();
    auto it = s.live.find(block);
    if (it == s.live.end() || it->second.dosBytes != dosBytes) {
        runtimeError(204, "heap release of " + std::to_string(dosBytes) + " bytes");
    }
    // Copied because the erase invalidates the iterator.
    LiveBlock info = it->second;
    s.live.erase(it);
    ::operator delete(block);
    if (info.dosBytes > 0) returnRange(info.offset, info.dosBytes);
}

std::size_t freeBytes() {
    std::size_t total = 0;
    for (const auto& [offset, length] : state().freeRanges) total += length;
    return total;
}

// Can be well below freeBytes when the arena is fragmented; 0 when nothing is free.
std::size_t largestFree() {
    std::size_t largest = 0;
    for (const auto& [offset, length] : state().freeRanges) largest = std::max(largest, length);
    return largest;
}

std::size_t capacity() { return state().capacity; }

}  // namespace platform::heap
