/*
 * Checks thread-local slots: values are private to a thread, freed slots are refused until
 * allocated again, and running out is reported. Every test frees what it allocates, because the
 * slots are a limited supply shared by the process.
 */
#include "platform/thread_slots.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/thread.h"

namespace {

using namespace platform;

struct PROBE {
    uint32_t slot;
    void* before;  // the value the new thread saw first
    void* after;
};

// Runs on the second thread and looks at the slot before and after setting it. The address of a
// local serves as a value no other thread uses; it is compared, not followed.
uint32_t ProbeSlot(void* parameter) {
    PROBE* probe = static_cast<PROBE*>(parameter);
    probe->before = TlsGetValue(probe->slot);
    int local = 0;
    TlsSetValue(probe->slot, &local);
    probe->after = TlsGetValue(probe->slot);
    return probe->after == &local ? 0 : 1;
}

TEST(ThreadSlots, EachThreadHasItsOwnValue) {
    const uint32_t slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 0;
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    // The first field to be filled starts as the creator's value, so a null afterwards proves that
    // the thread looked and found its own slot empty.
    PROBE probe{slot, &mine, nullptr};
    HANDLE thread = CreateThread(ProbeSlot, &probe, THREAD_OPTIONS(), nullptr);
    ASSERT_TRUE(JoinThread(thread, 5000));
    uint32_t code = 99;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(probe.before, nullptr);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_TRUE(TlsFree(slot));
}

TEST(ThreadSlots, AFreedSlotIsRefusedAndComesBackEmpty) {
    const uint32_t slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int value = 0;
    TlsSetValue(slot, &value);
    EXPECT_TRUE(TlsFree(slot));
    EXPECT_FALSE(TlsFree(slot));
    EXPECT_FALSE(TlsSetValue(slot, &value));
    EXPECT_EQ(TlsGetValue(slot), nullptr);
    const uint32_t again = TlsAlloc();
    EXPECT_EQ(again, slot) << "the lowest free slot is reused";
    EXPECT_EQ(TlsGetValue(again), nullptr) << "the old value is not seen";
    TlsFree(again);
    // Valid indexes end one below TLS_SLOT_COUNT.
    EXPECT_FALSE(TlsSetValue(TLS_SLOT_COUNT, &value));
    EXPECT_EQ(TlsGetValue(TLS_SLOT_COUNT), nullptr);
}

TEST(ThreadSlots, RunningOutAnswersOutOfIndexes) {
    std::vector<uint32_t> taken;
    for (uint32_t slot = TlsAlloc(); slot != TLS_OUT_OF_INDEXES; slot = TlsAlloc()) {
        taken.push_back(slot);
        // Ends the test if allocation goes on past the limit.
        ASSERT_LE(taken.size(), TLS_SLOT_COUNT);
    }
    EXPECT_FALSE(taken.empty());
    for (uint32_t slot : taken) EXPECT_TRUE(TlsFree(slot));
    const uint32_t slot = TlsAlloc();
    EXPECT_NE(slot, TLS_OUT_OF_INDEXES);
    TlsFree(slot);
}

}  // namespace
