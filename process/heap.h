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
#include <string>
#include <map>

namespace process {

class HeapArena {
public:
    static constexpr std::size_t defaultCapacity = 640 * 1024;
    // The DOS heap's figures are 32-bit; a larger capacity is taken as this.
    static constexpr std::size_t maximumCapacity = 0x7FFFFFFF;

    // The TALLYROW_HEAP setting (decimal bytes) when it is a number, else
    // the default.
    static std::size_t capacityFromSetting(const std::string& text);

    explicit HeapArena(std::size_t capacity = defaultCapacity);
    HeapArena(const HeapArena&) = delete;
    HeapArena& operator=(const HeapArena&) = delete;
    ~HeapArena();  // the storage of blocks still live goes with the arena

    // A block charged at dosBytes whose storage holds hostBytes (at least
    // dosBytes) with the alignment of any object. Not cleared. Stops the run
    // with run-time error 203 when no free range of dosBytes is left.
    void* allocate(std::size_t dosBytes, std::size_t hostBytes);
    void* allocate(std::size_t bytes) { return allocate(bytes, bytes); }

    // Returns a block to the arena; dosBytes is the size it was allocated
    // with. A pointer that is not a live block, or a wrong size, stops the run
    // with run-time error 204 (invalid pointer operation), as DOS did.
    void release(void* block, std::size_t dosBytes);

    std::size_t freeBytes() const;    // total free space, the status bar's figure
    std::size_t largestFree() const;  // the largest block that would still fit
    std::size_t capacity() const { return capacity_; }

private:
    struct LiveBlock {
        std::size_t offset;
        std::size_t dosBytes;
    };
    std::size_t takeRange(std::size_t dosBytes);
    void returnRange(std::size_t offset, std::size_t length);

    std::size_t capacity_;
    std::map<std::size_t, std::size_t> freeRanges_;  // offset -> length
    std::map<void*, LiveBlock> live_;
};

}  // namespace process
