// The kit's heap arena: DOS sizes charged, first fit, exhaustion stops the run.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/heap.h"
#include "platform/runtime.h"
#include <cstdlib>

namespace {

[[noreturn]] void throwStop(int code) { throw platform::ProgramStop{code}; }

struct StopThrows {
    StopThrows() { platform::setStopHandler(throwStop); }
    ~StopThrows() { platform::setStopHandler(nullptr); }
};

TEST(Heap, ChargesTheDosSizeWhateverTheHostObjectNeeds) {
    platform::HeapArena heap(640 * 1024);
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
    platform::HeapArena heap(300);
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
        } catch (const platform::ProgramStop& stop) {
            EXPECT_EQ(stop.code, 203);
        }
    }
    void* d = heap.allocate(100);
    EXPECT_EQ(heap.freeBytes(), 100u);
    heap.release(b, 100);
    heap.release(d, 100);
    EXPECT_EQ(heap.largestFree(), 300u);
}

TEST(Heap, AReleaseOfAnUnknownBlockIsAnInvalidPointerOperation) {
    platform::HeapArena heap(1000);
    void* a = heap.allocate(10);
    StopThrows stops;
    int local = 0;
    for (auto [block, bytes] : {std::pair<void*, std::size_t>{&local, 10}, {a, 11}}) {
        try {
            heap.release(block, bytes);
            FAIL();
        } catch (const platform::ProgramStop& stop) {
            EXPECT_EQ(stop.code, 204);
        }
    }
    heap.release(a, 10);
}

TEST(Heap, CapacityFromTheSetting) {
    using platform::HeapArena;
    EXPECT_EQ(HeapArena(HeapArena::capacityFromSetting("4096")).capacity(), 4096u);
    EXPECT_EQ(HeapArena::capacityFromSetting("lots"), HeapArena::defaultCapacity);
    EXPECT_EQ(HeapArena(HeapArena::capacityFromSetting("99999999999")).capacity(), 0x7FFFFFFFu);
    EXPECT_EQ(HeapArena::capacityFromSetting(""), HeapArena::defaultCapacity);
}

}  // namespace
