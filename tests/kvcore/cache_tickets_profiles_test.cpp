/*
 * Checks four services around the object cache: tickets that find an object again, named profiles
 * that free whole providers, the statistics text, and the timer that runs a profile periodically.
 * The fixtures build a real cache and fill it through test providers, whose objects count their
 * destruction in a shared tally. Configuration is set before the call that depends on it, and
 * results are read back through Contains, reference counts, captured prints or the log. Timer
 * tests advance a fake clock and run the due timers by hand, so no real time passes.
 */
#include <gtest/gtest.h>

#include <string>

#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cacheobj_ticket_provider.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/implementation/worker_thread.h"
#include "tests/kvcore/cache_test_support.h"
#include "tests/kvcore/thread_test_support.h"

using cache_test::CACHE_LOG;
using cache_test::CacheTest;
using cache_test::DEBUG_PRINTS;
using cache_test::TEST_CONFIG;
using cache_test::TEST_OBJECT;
using cache_test::TEST_PROVIDER;

namespace {

// --- Tickets -------------------------------------------------------------------

TEST_F(CacheTest, TicketsEnterCallerMadeObjectsAndForgetEvictedOnes) {
    CACHEOBJ_TICKET_PROVIDER tickets;
    TEST_PROVIDER other("OTHER", &tally_);
    const int32_t index = tickets.GetProviderIndex();
    ASSERT_GE(index, 0);

    EXPECT_EQ(tickets.GetTicket(nullptr), NO_CACHE_TICKET);
    // GetObj creates the object through the other provider and leaves one reference with the
    // caller. A refused ticket must not consume that reference, which is why the test still has to
    // release it.
    CACHEOBJ* foreign = cache_->GetObj(1, other.High(), nullptr);
    EXPECT_EQ(tickets.GetTicket(foreign), NO_CACHE_TICKET);
    EXPECT_EQ(foreign->GetRefCount(), 1);  // not taken over
    cache_->Release(foreign);

    // Gets its id only when GetTicket enters it: the provider index goes in the top byte of the
    // high word, and the ticket becomes the low word.
    TEST_OBJECT* made = new TEST_OBJECT(&tally_, 70, false);
    CACHE_TICKET ticket = tickets.GetTicket(made);
    ASSERT_NE(ticket, NO_CACHE_TICKET);
    EXPECT_EQ(made->GetIdHigh(), (static_cast<uint32_t>(index) << 24) | 1234u);
    EXPECT_EQ(made->GetIdLow(), static_cast<uint32_t>(ticket));
    EXPECT_EQ(made->GetRefCount(), 0);  // the caller's reference was handed over
    EXPECT_TRUE(made->IsOnIdleList());

    // A successful check hands out a new reference, so the count goes from 0 to 1; passing the
    // object to GetTicket again gives that reference back and yields the same ticket.
    CACHEOBJ* again = tickets.CheckTicket(&ticket);
    EXPECT_EQ(again, made);
    EXPECT_EQ(made->GetRefCount(), 1);
    // Its own object again: just the reference handed over.
    EXPECT_EQ(tickets.GetTicket(again), ticket);
    EXPECT_EQ(made->GetRefCount(), 0);

    // Evicted: the check answers null and forgets the ticket.
    cache_->Purge(ICACHE::PURGE_ALL, 0);
    // Two objects are gone: the foreign one released earlier and the ticketed one, both
    // unreferenced when the purge ran.
    EXPECT_EQ(tally_.destroyed.load(), 2);
    EXPECT_EQ(tickets.CheckTicket(&ticket), nullptr);
    EXPECT_EQ(ticket, NO_CACHE_TICKET);

    // A second check makes no lookup: an object under the id a lookup of
    // -1 would use is not found.
    TEST_OBJECT* trap = new TEST_OBJECT(&tally_, 5, false);
    trap->SetId(0xFFFFFFFFu, tickets.GetIdHigh());
    // AddObjects takes over the reference a new object starts with, so the trap sits in the cache
    // with a count of 0.
    CACHEOBJ* const list[] = {trap};
    ASSERT_EQ(cache_->AddObjects(list, 1), 1);
    const uint32_t hits = cache_->GetHits();
    EXPECT_EQ(tickets.CheckTicket(&ticket), nullptr);
    // Unchanged hits together with the trap's count of 0 show that the forgotten ticket was
    // answered without touching the cache.
    EXPECT_EQ(cache_->GetHits(), hits);
    EXPECT_EQ(trap->GetRefCount(), 0);
}

// --- Profiles --------------------------------------------------------------------

class ProfileTest : public CacheTest {
protected:
    // Leaves two unreferenced 100-byte objects per provider, 400 bytes in all. The tests below
    // rely on these numbers.
    void SetUp() override {
        CacheTest::SetUp();
        config_.Set("gc_profiles", "both", "PA,PB");
        config_.Set("gc_profiles", "first", "PA, PB");
        config_.Set("gc_profiles", "periodic_gc", "PB");
        a_ = new TEST_PROVIDER("PA", &tally_);
        b_ = new TEST_PROVIDER("PB", &tally_);
        for (uint32_t key = 0; key < 2; ++key) {
            cache_->Release(cache_->GetObj(key, a_->High(), nullptr));
            cache_->Release(cache_->GetObj(key, b_->High(), nullptr));
        }
    }
    void TearDown() override {
        // The providers unregister while the cache still exists; the base TearDown then deletes
        // the cache.
        delete a_;
        delete b_;
        CacheTest::TearDown();
    }
    // Counts how many of the provider's keys 0 and 1 are still cached, from 0 to 2. Objects under
    // other keys are not seen.
    int Left(TEST_PROVIDER* provider) {
        return cache_->Contains(0, provider->High()) + cache_->Contains(1, provider->High());
    }

    TEST_CONFIG config_;
    TEST_PROVIDER* a_ = nullptr;
    TEST_PROVIDER* b_ = nullptr;
};

TEST_F(ProfileTest, AProfileFreesTheProvidersItNamesWhole) {
    struct CASE {
        const char* profile;
        int result;
        int leftA;
        int leftB;
    };
    const CASE cases[] = {
        {"missing", 0, 2, 2},
        {"first", 1, 0, 2},  // "PA, PB": the blank keeps " PB" from matching
        {"first", 0, 0, 2},  // nothing left to free
        {"both", 1, 0, 0},
    };
    // The cases share one cache and must run in this order. "first" empties PA, so its second run
    // answers 0, and "both" answers 1 only because PB still has its two objects.
    for (const CASE& c : cases) {
        EXPECT_EQ(cache_->RunGcProfile(c.profile), c.result) << c.profile;
        EXPECT_EQ(Left(a_), c.leftA) << c.profile;
        EXPECT_EQ(Left(b_), c.leftB) << c.profile;
    }
}

struct NESTED_RUN {
    CACHE_IMP* cache;
    // Stays -1 if the hook never runs, which tells that apart from the 0 of a refused run.
    int result = -1;
    static void Run(void* context) {
        NESTED_RUN* run = static_cast<NESTED_RUN*>(context);
        run->result = run->cache->RunGcProfile("both");
    }
};

TEST_F(ProfileTest, ASecondRunWhileOneIsUnderWayReturnsAtOnce) {
    // Key 9 lies outside the keys Left counts. The object belongs to PA, so the "both" profile
    // destroys it and thereby triggers the nested run.
    TEST_OBJECT* object = a_->Make(9, 10);
    NESTED_RUN nested{cache_};
    object->onDestroy = &NESTED_RUN::Run;  // runs inside the first run's purge
    object->destroyContext = &nested;
    CACHEOBJ* const list[] = {object};
    ASSERT_EQ(cache_->AddObjects(list, 1), 1);
    EXPECT_EQ(cache_->RunGcProfile("both"), 1);
    // The inner run is refused with 0 while the outer one goes on to empty PB.
    EXPECT_EQ(nested.result, 0);
    EXPECT_EQ(Left(b_), 0);
    // Admitted again afterwards.
    EXPECT_EQ(cache_->RunGcProfile("both"), 0);
}

TEST_F(ProfileTest, DumpStatisticsFramesTheRunWhenAsked) {
    DEBUG_PRINTS prints;
    config_.Set("gc_profiles", "dumpstatistics", "1");
    EXPECT_EQ(cache_->RunGcProfile("both"), 1);
    const std::string text = prints.Text();
    const size_t before = text.find("\n=>BEFORE both<=\n\n");
    const size_t after = text.find("\n=>AFTER both<=\n\n");
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    // Searching for each byte total from its own heading on ties 400 bytes (four objects of 100)
    // to the state before the run and 0 to the state after it.
    EXPECT_LT(before, after);
    EXPECT_NE(text.find("0 000 400 bytes in cache\n", before), std::string::npos) << text;
    EXPECT_NE(text.find("0 000 000 bytes in cache\n", after), std::string::npos) << text;
}

// --- Statistics --------------------------------------------------------------------

TEST_F(CacheTest, StatisticsOfAnEmptyCacheShowZerosForEveryIndex) {
    DEBUG_PRINTS prints;
    TEST_PROVIDER provider("EMPTY", &tally_);
    // A reserved index has no provider to name it, so the dump prints it as "ID 1". The assertion
    // pins the number that the expected text contains.
    const int32_t reserved = cache_->ReserveIndex();
    ASSERT_EQ(reserved, 1);
    // A null title leaves out the "=>...<=" heading, so the text starts directly with the byte
    // total.
    cache_->DumpStatistics(nullptr);
    EXPECT_EQ(prints.Text(),
              "0 000 000 bytes in cache\n"
              "0 000 000 bytes as initial report (0 objects)\n"
              "0 000 000 bytes nActCacheSize (0 objects)\n"
              "  0% EMPTY: 0 entries (0 ref'd, 0 unref'd), 0 bytes (average size = 0.0000), 0 bytes (diff: 0)\n"
              "  0% ID 1: 0 entries (0 ref'd, 0 unref'd), 0 bytes (average size = 0.0000), 0 bytes (diff: 0)\n");
    cache_->ReleaseIndex(reserved);
}

TEST_F(CacheTest, StatisticsPrintByteFiguresInGroupsAndTheGeodbTypes) {
    DEBUG_PRINTS prints;
    TEST_PROVIDER small("SMALL", &tally_, 10);
    // The sizes add up to a figure with distinct digit groups: 12345668 + 10 = 12345678, printed
    // as "12 345 678". The per-provider lines print their bytes ungrouped.
    TEST_PROVIDER geodb("GEODB", &tally_, 12345668);
    // Bits 16 to 22 of the low word choose the type cell: 3 is HEADER:3.
    CACHEOBJ* held = cache_->GetObj(3u << 16, geodb.High(), nullptr);
    // Released at once, so it counts as unreferenced, whereas the GEODB object stays held and
    // counts as referenced.
    cache_->Release(cache_->GetObj(1, small.High(), nullptr));
    cache_->DumpStatistics("T");
    const std::string text = prints.Text();
    EXPECT_EQ(text.find("\n=>T<=\n\n"), 0u) << text;
    EXPECT_NE(text.find("12 345 678 bytes in cache\n"), std::string::npos) << text;
    EXPECT_NE(text.find("12 345 678 bytes as initial report (2 objects)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("12 345 678 bytes nActCacheSize (2 objects)\n"), std::string::npos) << text;
    // The share is a rounded whole percentage: 10 of 12345678 bytes shows as 0%, and the remaining
    // 12345668 bytes show as 100%.
    EXPECT_NE(text.find("  0% SMALL: 1 entries (0 ref'd, 1 unref'd), 10 bytes (average size = 10.0000), 10 bytes "
                        "(diff: 0)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("100% GEODB: 1 entries (1 ref'd, 0 unref'd), 12345668 bytes (average size = 12345668.0000), "
                        "12345668 bytes (diff: 0)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Type: HEADER:3 (1 refd, 0 unrefd) 12345668 bytes\n"), std::string::npos) << text;
    cache_->Release(held);
}

// --- The periodic collector -------------------------------------------------------

class CollectorTest : public CacheTest {
protected:
    void SetUp() override {
        // The fake clock is in place before the server and cache are built and is deleted after
        // them, so they see fake time for their whole life.
        clock_ = new thread_test::FAKE_CLOCK(1000);
        CacheTest::SetUp();
        // The collector's timer is queued in the main thread's loop, so the loop has to exist
        // before StartPeriodicCollector.
        server_->GetMainThread()->CreateLoop();
    }
    void TearDown() override {
        CacheTest::TearDown();
        delete clock_;
    }
    TIMER_SET* Timers() { return server_->GetMainThread()->GetLoop()->GetTimers(); }

    thread_test::FAKE_CLOCK* clock_ = nullptr;
    TEST_CONFIG config_;
};

TEST_F(CollectorTest, NoTimerWithoutAPeriod) {
    for (const char* period : {"", "0"}) {
        // The empty string stands for a missing entry: nothing is set in that pass, so the loop
        // covers both an absent period and a period of 0.
        if (*period) config_.Set("gc_profiles", "periodic_gc_timer_ms", period);
        cache_->StartPeriodicCollector();
        EXPECT_FALSE(cache_->HasPeriodicCollector()) << period;
        EXPECT_EQ(Timers()->GetNormalList().count, 0u) << period;
    }
}

TEST_F(CollectorTest, EachFiringRunsThePeriodicProfileAndLogs) {
    CACHE_LOG log;
    config_.Set("gc_profiles", "periodic_gc_timer_ms", "500");
    config_.Set("gc_profiles", "periodic_gc", "PB");
    TEST_PROVIDER a("PA", &tally_);
    TEST_PROVIDER b("PB", &tally_);
    cache_->Release(cache_->GetObj(1, a.High(), nullptr));
    cache_->Release(cache_->GetObj(1, b.High(), nullptr));
    cache_->StartPeriodicCollector();
    ASSERT_TRUE(cache_->HasPeriodicCollector());
    ASSERT_EQ(Timers()->GetNormalList().count, 1u);

    // The clock starts at 1000, so the timer is due at 1500. At 1499 nothing may fire; the two
    // steps of 500 then reach 1999 and 2499, and each brings exactly one firing.
    clock_->Advance(499);
    TimerQueueRunDue(Timers(), &Timers()->GetNormalList(), clock_->Now());
    EXPECT_EQ(log.Count("cache", 3, "Periodic garbage collector timer shotted on cache"), 0);
    for (int firing = 1; firing <= 2; ++firing) {
        clock_->Advance(500);
        TimerQueueRunDue(Timers(), &Timers()->GetNormalList(), clock_->Now());
        EXPECT_EQ(log.Count("cache", 3, "Periodic garbage collector timer shotted on cache"), firing) << log.Dump();
    }
    // Only PB is named in periodic_gc, so PA's equally unreferenced object survives both firings.
    EXPECT_EQ(cache_->Contains(1, b.High()), 0);
    EXPECT_EQ(cache_->Contains(1, a.High()), 1);
}

}  // namespace
