// The kit's heap arena: DOS sizes charged, first fit, exhaustion stops the run.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "process/heap.h"
#include "process/runtime.h"
#include <cstdlib>

namespace {

[[noreturn]] void throwStop(int code) { throw process::ProgramStop{code}; }

struct StopThrows {
    StopThrows() { process::setStopHandler(throwStop); }
    ~StopThrows() { process::setStopHandler(nullptr); }
};

TEST(Heap, ChargesTheDosSizeWhateverTheHostObjectNeeds) {
    process::HeapArena heap(640 * 1024);
    EXPECT_EQ(heap.freeBytes(), 655360u);
    void* blocks = heap.allocate(32, 64);
    std::memset(blocks, 0xAB, 64);  // the storage fits the host object
    EXPECT_EQ(heap.freeBytes(), 655360u - 32);
    void* state = heap.allocate(1262, 1400);
    EXPECT_EQ(heap.freeBytes(), 655360u - 32 - 1262);
    heap.release(state, 1262);
    heap.release(blocks, 32);
    EXPECT_EQ(heap.freeBytes(), 655360u);
    EXPECT_EQ(heap.largestFree(), 655360u) << "released ranges merge again";
}

TEST(Heap, AFreedHoleIsReusedFirstFitAndFragmentationCounts) {
    process::HeapArena heap(300);
    void* a = heap.allocate(100);
    void* b = heap.allocate(100);
    void* c = heap.allocate(100);
    heap.release(a, 100);
    heap.release(c, 100);
    EXPECT_EQ(heap.freeBytes(), 200u);
    EXPECT_EQ(heap.largestFree(), 100u);
    {
        StopThrows stops;
        try {
            heap.allocate(150);
            FAIL() << "150 bytes do not fit two holes of 100";
        } catch (const process::ProgramStop& stop) {
            EXPECT_EQ(stop.code, 203);
        }
    }
    void* d = heap.allocate(100);
    EXPECT_EQ(heap.freeBytes(), 100u);
    heap.release(b, 100);
    heap.release(d, 100);
    EXPECT_EQ(heap.largestFree(), 300u);
}

// Every order of releasing three neighbouring blocks: each released range
// joins the free ranges on both sides of it, so the free space is one range
// again at the end, and after each step the largest free range is what the
// blocks released so far make together.
TEST(Heap, ReleasedRangesMergeWithTheFreeRangesOnBothSides) {
    struct Row {
        std::array<int, 3> order;      // blocks 0, 1, 2 at offsets 0, 100, 200
        std::array<std::size_t, 3> largest;  // after each release (50 bytes free at the end from the start)
    };
    const std::vector<Row> rows{
        {{0, 1, 2}, {100, 200, 350}},  // each one after the free range before it
        {{2, 1, 0}, {150, 250, 350}},  // each one before the free range after it
        {{0, 2, 1}, {100, 150, 350}},  // the last one between two free ranges
        {{2, 0, 1}, {150, 150, 350}},
        {{1, 0, 2}, {100, 200, 350}},
        {{1, 2, 0}, {100, 250, 350}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.order[0]) + std::to_string(row.order[1]) + std::to_string(row.order[2]));
        process::HeapArena heap(350);
        std::array<void*, 3> blocks{heap.allocate(100), heap.allocate(100), heap.allocate(100)};
        for (std::size_t step = 0; step < 3; ++step) {
            heap.release(blocks[static_cast<std::size_t>(row.order[step])], 100);
            EXPECT_EQ(heap.largestFree(), row.largest[step]) << "after step " << step + 1;
        }
        StopThrows stops;
        try {
            void* whole = heap.allocate(350);
            EXPECT_EQ(heap.freeBytes(), 0u);
            heap.release(whole, 350);
        } catch (const process::ProgramStop& stop) {
            ADD_FAILURE() << "the whole arena does not fit: stop " << stop.code;
        }
    }
}

TEST(Heap, AReleaseOfAnUnknownBlockIsAnInvalidPointerOperation) {
    process::HeapArena heap(1000);
    void* a = heap.allocate(10);
    StopThrows stops;
    int local = 0;
    for (auto [block, bytes] : {std::pair<void*, std::size_t>{&local, 10}, {a, 11}}) {
        try {
            heap.release(block, bytes);
            FAIL();
        } catch (const process::ProgramStop& stop) {
            EXPECT_EQ(stop.code, 204);
        }
    }
    heap.release(a, 10);
}

TEST(Heap, CapacityFromTheSetting) {
    using process::HeapArena;
    EXPECT_EQ(HeapArena(HeapArena::capacityFromSetting("4096")).capacity(), 4096u);
    EXPECT_EQ(HeapArena::capacityFromSetting("lots"), HeapArena::defaultCapacity);
    EXPECT_EQ(HeapArena(HeapArena::capacityFromSetting("99999999999")).capacity(), 0x7FFFFFFFu);
    EXPECT_EQ(HeapArena::capacityFromSetting(""), HeapArena::defaultCapacity);
}

}  // namespace
