// Minimal heap: plain allocation. Replaced by the fixed arena.
#include "platform/heap.h"

#include <cstdlib>

namespace platform::heap {
void reset() {}
void reset(std::size_t) {}
void* allocate(std::size_t bytes) { return std::malloc(bytes); }
void release(void* block, std::size_t) { std::free(block); }
std::size_t freeBytes() { return defaultCapacity; }
}  // namespace platform::heap
