// The kit's heap: an arena of fixed size (640 KiB, or TALLYROW_HEAP bytes), so
// the free-memory figure and "heap exhausted" (run-time error 203) mean what
// they meant on DOS.
#pragma once

#include <cstddef>

namespace platform::heap {

constexpr std::size_t defaultCapacity = 640 * 1024;

void reset();                         // capacity from TALLYROW_HEAP or the default
void reset(std::size_t capacity);
void* allocate(std::size_t bytes);    // stops with run-time error 203 when it does not fit
void release(void* block, std::size_t bytes);
std::size_t freeBytes();              // total free space

}  // namespace platform::heap
