#include "process/heap.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "process/runtime.h"

namespace process {

std::size_t HeapArena::capacityFromSetting(const std::string& text) {
    if (text.empty() || text.size() > 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return defaultCapacity;
    }
    return std::min<std::size_t>(std::stoull(text), maximumCapacity);
}

HeapArena::HeapArena(std::size_t capacity) : capacity_(std::min(capacity, maximumCapacity)) {
    if (capacity_ > 0) freeRanges_.emplace(0, capacity_);
}

HeapArena::~HeapArena() {
    for (auto& [block, info] : live_) ::operator delete(block);
}

void HeapArena::returnRange(std::size_t offset, std::size_t length) {
    auto next = freeRanges_.lower_bound(offset);
    if (next != freeRanges_.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == offset) {
            offset = previous->first;
            length += previous->second;
            freeRanges_.erase(previous);
        }
    }
    if (next != freeRanges_.end() && offset + length == next->first) {
        length += next->second;
        freeRanges_.erase(next);
    }
    freeRanges_.emplace(offset, length);
}

// First fit: the lowest free range that holds the block.
std::size_t HeapArena::takeRange(std::size_t dosBytes) {
    auto range = std::find_if(freeRanges_.begin(), freeRanges_.end(),
                              [&](const auto& r) { return r.second >= dosBytes; });
    if (range == freeRanges_.end()) {
        runtimeError(host::errHeapExhausted, "heap allocation of " + std::to_string(dosBytes) + " bytes");
    }
    std::size_t offset = range->first;
    std::size_t remaining = range->second - dosBytes;
    freeRanges_.erase(range);
    if (remaining > 0) freeRanges_.emplace(offset + dosBytes, remaining);
    return offset;
}

void* HeapArena::allocate(std::size_t dosBytes, std::size_t hostBytes) {
    std::size_t offset = 0;
    if (dosBytes > 0) offset = takeRange(dosBytes);
    void* block = ::operator new(std::max<std::size_t>({hostBytes, dosBytes, 1}));
    live_.emplace(block, LiveBlock{offset, dosBytes});
    return block;
}

void HeapArena::release(void* block, std::size_t dosBytes) {
    auto it = live_.find(block);
    if (it == live_.end() || it->second.dosBytes != dosBytes) {
        runtimeError(host::errInvalidHeapRelease, "heap release of " + std::to_string(dosBytes) + " bytes");
    }
    LiveBlock info = it->second;
    live_.erase(it);
    ::operator delete(block);
    if (info.dosBytes > 0) returnRange(info.offset, info.dosBytes);
}

std::size_t HeapArena::freeBytes() const {
    std::size_t total = 0;
    for (const auto& [offset, length] : freeRanges_) total += length;
    return total;
}

std::size_t HeapArena::largestFree() const {
    std::size_t largest = 0;
    for (const auto& [offset, length] : freeRanges_) largest = std::max(largest, length);
    return largest;
}

}  // namespace process
