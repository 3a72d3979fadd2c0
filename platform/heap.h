// The kit's heap: an arena of fixed size (640 KiB, or TALLYROW_HEAP bytes), so
// the free-memory figure and "heap exhausted" (run-time error 203) mean what
// they meant on DOS.
//
// Every block is charged at its DOS size against the arena, first fit, so the
// arena fragments as the DOS heap would. The storage handed out is sized for
// the host object, which may be larger than the DOS record (pointers are eight
// bytes here, four there).
#pragma once

#include <cstddef>

namespace platform::heap {

constexpr std::size_t defaultCapacity = 640 * 1024;

// Releases every block and starts an empty arena; the capacity comes from
// TALLYROW_HEAP (decimal bytes) or the default.
void reset();
void reset(std::size_t capacity);

// A block charged at dosBytes whose storage holds hostBytes (at least
// dosBytes) with the alignment of any object. Not cleared. Stops the run with
// run-time error 203 when no free range of dosBytes is left.
void* allocate(std::size_t dosBytes, std::size_t hostBytes);
inline void* allocate(std::size_t bytes) { return allocate(bytes, bytes); }

// Returns a block to the arena; dosBytes is the size it was allocated with.
// A pointer that is not a live block, or a wrong size, stops the run with
// run-time error 204 (invalid pointer operation), as DOS did.
void release(void* block, std::size_t dosBytes);

std::size_t freeBytes();      // total free space, the status bar's figure
std::size_t largestFree();    // the largest block that would still fit
std::size_t capacity();

}  // namespace platform::heap
