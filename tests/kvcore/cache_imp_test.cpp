/*
 * These tests exercise an object cache that finds objects by id, counts references and keeps
 * unreferenced ones on an idle list until they are purged. An object is created on a missed lookup
 * or added directly, goes to the tail of the idle list with its last release, and is revived from
 * there by a later lookup. Purges free from the head of that list, and some objects may be
 * destroyed only on the main thread. The tests follow the byte totals, the object count and the
 * shared tally of destroyed objects through each step. Objects in no map follow other rules:
 * without an index they are destroyed with their last reference, and with a reserved index they
 * live on the idle list alone.
 */
#include "kvcore/implementation/cache_imp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_iterator.h"
#include "kvcore/implementation/cache_purge_hooks.h"
#include "tests/kvcore/cache_test_support.h"

using cache_test::CACHE_LOG;
using cache_test::CacheTest;
using cache_test::TEST_OBJECT;
using cache_test::TEST_PROVIDER;

namespace {

// --- Lookups ---------------------------------------------------------------

TEST_F(CacheTest, TwoThreadsMissingOneIdKeepOneObjectAndLogTheDuplicateOnce) {
    CACHE_LOG log;
    TEST_PROVIDER provider("SLOW", &tally_);
    // Without the rendezvous one thread could finish first and the other would simply get a hit,
    // so the duplicate path would not run.
    provider.SetRendezvous(2);  // both creations run at the same time
    const uint32_t high = provider.High(5);
    CACHEOBJ* got[2] = {nullptr, nullptr};
    std::thread first([&]() { got[0] = cache_->GetObj(7, high, nullptr); });
    std::thread second([&]() { got[1] = cache_->GetObj(7, high, nullptr); });
    first.join();
    second.join();

    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
    // Both threads missed and created an object. One was kept and the other destroyed, and each
    // caller holds a reference to the survivor, which gives a count of 2.
    EXPECT_EQ(provider.Creations(), 2);
    EXPECT_EQ(tally_.destroyed.load(), 1);
    EXPECT_EQ(got[0]->GetRefCount(), 2);
    EXPECT_EQ(cache_->GetObjectCount(), 1);
    EXPECT_EQ(cache_->GetMisses(), 2u);
    char expected[128];
    // The expected text stops before the pointer, whose value varies between runs. The loop below
    // checks only that exactly eight characters follow it.
    std::snprintf(expected, sizeof expected, "CACHE deleting duplicated item in GetObj provider: %d, GCID: %lld, ptr: ",
                  provider.GetProviderIndex(), static_cast<long long>(CACHEOBJ::MakeId(7, high)));
    EXPECT_EQ(log.Count("cache", 3, expected), 1) << log.Dump();
    for (const auto& line : log.Lines()) {
        if (line.text.find(expected) != std::string::npos) {
            EXPECT_EQ(line.text.size(), std::strlen(expected) + 8);
        }
    }
    cache_->Release(got[0]);
    cache_->Release(got[1]);
    // Reading the object after its last release is valid here because it is still in the map: it
    // becomes idle and is not destroyed.
    EXPECT_EQ(got[0]->GetRefCount(), 0);
    EXPECT_EQ(IdleList(), std::vector<CACHEOBJ*>{got[0]});
}

TEST_F(CacheTest, HitsComeFromTheMapAndTheMemoNeverAnswersARemovedId) {
    TEST_PROVIDER provider("P", &tally_);
    CACHEOBJ* object = cache_->GetObj(1, provider.High(), nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(cache_->GetMisses(), 1u);
    EXPECT_EQ(cache_->GetObj(1, provider.High(), nullptr), object);  // a hit, twice referenced
    EXPECT_EQ(cache_->GetHits(), 1u);
    // GetObj adds a reference on a hit as well as on a miss, so two releases are needed before
    // Remove can succeed.
    cache_->Release(object);
    cache_->Release(object);
    EXPECT_EQ(cache_->Contains(1, provider.High()), 1);

    EXPECT_EQ(cache_->Remove(1, provider.High()), 1);
    EXPECT_EQ(tally_.destroyed.load(), 1);
    // The id was found just before its removal, so an answer remembered from that lookup would
    // wrongly give 1 here.
    EXPECT_EQ(cache_->Contains(1, provider.High()), 0);
    EXPECT_EQ(cache_->Find(1, provider.High()), nullptr);

    // A remembered miss is forgotten when the id is entered.
    EXPECT_EQ(cache_->Contains(2, provider.High()), 0);
    TEST_OBJECT* added = provider.Make(2, 10);
    CACHEOBJ* const list[] = {added};
    EXPECT_EQ(cache_->AddObjects(list, 1), 1);
    EXPECT_EQ(cache_->Contains(2, provider.High()), 1);
    CACHEOBJ* found = cache_->Find(2, provider.High());
    EXPECT_EQ(found, added);
    // Find also hands out a reference, which has to be given back.
    cache_->Release(found);

    // A fresh GetObj of the removed id makes a new object.
    CACHEOBJ* again = cache_->GetObj(1, provider.High(), nullptr);
    ASSERT_NE(again, nullptr);
    // Only objects made for a missed lookup count as creations: one for the first GetObj and one
    // now. The object built with Make is not included.
    EXPECT_EQ(provider.Creations(), 2);
    cache_->Release(again);
}

TEST_F(CacheTest, AddObjectsKeepsThePresentObjectAndIdlesUnreferencedOnes) {
    TEST_PROVIDER provider("P", &tally_);
    // An empty list is a success, even with a null pointer.
    EXPECT_EQ(cache_->AddObjects(nullptr, 0), 1);
    TEST_OBJECT* a = provider.Make(1, 10);
    TEST_OBJECT* b = provider.Make(2, 20);
    CACHEOBJ* const first[] = {a, b};
    EXPECT_EQ(cache_->AddObjects(first, 2), 1);
    // The added objects have no references, so they go straight to the idle list in the order
    // given, with 10 + 20 = 30 bytes.
    EXPECT_EQ(IdleList(), (std::vector<CACHEOBJ*>{a, b}));
    EXPECT_EQ(cache_->GetIdleBytes(), 30);
    EXPECT_EQ(cache_->GetTotalBytes(), 30);

    TEST_OBJECT* duplicate = provider.Make(1, 99);
    CACHEOBJ* const second[] = {duplicate};
    // The id is already present, so the call returns 0 and the new object is not taken. Its 99
    // bytes enter no total, and the caller still owns it.
    EXPECT_EQ(cache_->AddObjects(second, 1), 0);
    // The present object moved to the tail, counted once.
    EXPECT_EQ(IdleList(), (std::vector<CACHEOBJ*>{b, a}));
    EXPECT_EQ(cache_->GetIdleBytes(), 30);
    EXPECT_EQ(cache_->GetObjectCount(), 2);
    delete duplicate;  // the caller's
}

// --- Idle list and purges ---------------------------------------------------

TEST_F(CacheTest, PurgeFreesTheLeastRecentlyReleasedObjectFirstEvenWhenLarger) {
    TEST_PROVIDER provider("P", &tally_);
    provider.SetSize(1000);
    CACHEOBJ* large = cache_->GetObj(1, provider.High(), nullptr);
    provider.SetSize(10);
    CACHEOBJ* small = cache_->GetObj(2, provider.High(), nullptr);
    cache_->Release(large);
    EXPECT_EQ(IdleList(), std::vector<CACHEOBJ*>{large});
    cache_->Release(small);
    EXPECT_EQ(IdleList(), (std::vector<CACHEOBJ*>{large, small}));  // the last release goes to the tail
    EXPECT_EQ(cache_->GetIdleBytes(), 1010);

    // One byte is asked for, yet a whole object goes. The head of the list is taken although the
    // 10-byte object would have been enough, because release order decides and not size.
    EXPECT_EQ(cache_->Purge(0, 1), 1000u);
    EXPECT_EQ(tally_.destroyed.load(), 1);
    EXPECT_EQ(cache_->Contains(1, provider.High()), 0);
    EXPECT_EQ(IdleList(), std::vector<CACHEOBJ*>{small});
    EXPECT_EQ(cache_->GetIdleBytes(), 10);
    EXPECT_EQ(cache_->GetTotalBytes(), 10);
}

TEST_F(CacheTest, PurgeAllEmptiesTheIdleListOnlyOnTheMainThread) {
    // The last argument says whether the provider's objects need the main thread. With three keys
    // for each provider, six objects of 100 bytes become idle.
    TEST_PROVIDER mainOnly("MAINONLY", &tally_, 100, true);
    TEST_PROVIDER anyThread("ANY", &tally_, 100, false);
    for (uint32_t key = 0; key < 3; ++key) {
        cache_->Release(cache_->GetObj(key, mainOnly.High(), nullptr));
        cache_->Release(cache_->GetObj(key, anyThread.High(), nullptr));
    }
    ASSERT_EQ(IdleList().size(), 6u);

    uint32_t freedElsewhere = 0;
    std::thread other([&]() { freedElsewhere = cache_->Purge(ICACHE::PURGE_ALL, 0); });
    other.join();
    // A purge on another thread passes over the objects that need the main thread and frees the
    // other three, 3 * 100 = 300 bytes.
    EXPECT_EQ(freedElsewhere, 300u);
    const std::vector<CACHEOBJ*> left = IdleList();
    ASSERT_EQ(left.size(), 3u);
    for (CACHEOBJ* object : left) EXPECT_TRUE(object->NeedsMainThread());

    // With PURGE_ALL the byte count has no effect: 12345 is asked for, and the 300 bytes that
    // remain are freed.
    EXPECT_EQ(cache_->Purge(ICACHE::PURGE_ALL, 12345), 300u);
    EXPECT_TRUE(IdleList().empty());
    EXPECT_EQ(cache_->GetIdleBytes(), 0);
    EXPECT_EQ(cache_->GetTotalBytes(), 0);
    EXPECT_EQ(tally_.destroyed.load(), 6);
}

// The hooks are plain static functions without a context argument, so what they were asked and
// what they answer must be static too. The fields are atomic because purges also run on a second
// thread.
struct HOOK_CALLS {
    static std::atomic<uint32_t> largeWanted;
    static std::atomic<uint32_t> smallWanted;
    static std::atomic<uint32_t> answer;
    static uint32_t Large(uint32_t wanted) {
        largeWanted = wanted;
        return answer;
    }
    static uint32_t Small(uint32_t wanted) {
        smallWanted = wanted;
        return answer;
    }
};
std::atomic<uint32_t> HOOK_CALLS::largeWanted{0};
std::atomic<uint32_t> HOOK_CALLS::smallWanted{0};
std::atomic<uint32_t> HOOK_CALLS::answer{0};

class PurgeHookTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        CACHE_PURGE_HOOKS::SetLargeRequestHook(&HOOK_CALLS::Large);
        CACHE_PURGE_HOOKS::SetSmallRequestHook(&HOOK_CALLS::Small);
        // Only the recorded requests are reset. The answer keeps its last value, so a test must
        // set it before it purges.
        HOOK_CALLS::largeWanted = HOOK_CALLS::smallWanted = 0;
    }
    void TearDown() override {
        // The hooks are cleared before the base teardown, so a purge made there would not be
        // answered by them.
        CACHE_PURGE_HOOKS::SetLargeRequestHook(nullptr);
        CACHE_PURGE_HOOKS::SetSmallRequestHook(nullptr);
        CacheTest::TearDown();
    }
};

TEST_F(PurgeHookTest, KindsAskForTheirAmountsAndAHookAnsweringNonzeroTakesThePurgeOver) {
    TEST_PROVIDER provider("P", &tally_);
    cache_->Release(cache_->GetObj(1, provider.High(), nullptr));
    HOOK_CALLS::answer = 77;
    struct CASE {
        int32_t kind;
        uint32_t bytes;
        uint32_t large;  // what the large-request hook was asked, 0 for none
        uint32_t small;
    };
    // A kind other than 0 sets the amount itself and ignores the 5: everything, 0x800000 or
    // 0x400000 bytes. With kind 0 the byte count is used, and 0x8000 is the smallest amount that
    // goes to the large-request hook. 0x7FFF goes to the small one.
    const CASE cases[] = {
        {ICACHE::PURGE_ALL, 5, 0xFFFFFFFFu, 0},
        {ICACHE::PURGE_8_MIB, 5, 0x800000, 0},
        {ICACHE::PURGE_4_MIB, 5, 0x400000, 0},
        {0, 0x8000, 0x8000, 0},
        {0, 0x7FFF, 0, 0x7FFF},
    };
    for (const CASE& c : cases) {
        // Both records return to 0 before each row, so a hook that was not asked shows as 0 and
        // not as the previous row's amount.
        HOOK_CALLS::largeWanted = HOOK_CALLS::smallWanted = 0;
        // The hook's nonzero answer is returned as the freed amount and the cache frees nothing
        // itself, so the idle object is still there after all rows.
        EXPECT_EQ(cache_->Purge(c.kind, c.bytes), 77u) << "kind " << c.kind;
        EXPECT_EQ(HOOK_CALLS::largeWanted.load(), c.large) << "kind " << c.kind;
        EXPECT_EQ(HOOK_CALLS::smallWanted.load(), c.small) << "kind " << c.kind;
    }
    EXPECT_EQ(tally_.destroyed.load(), 0);
    EXPECT_EQ(IdleList().size(), 1u);

    // Another thread does not ask the hooks.
    HOOK_CALLS::largeWanted = 0;
    uint32_t freed = 0;
    std::thread other([&]() { freed = cache_->Purge(ICACHE::PURGE_ALL, 0); });
    other.join();
    EXPECT_EQ(HOOK_CALLS::largeWanted.load(), 0u);
    // The answer is still 77 at this point. Getting 100, the size of the idle object, shows that
    // the cache did this purge itself.
    EXPECT_EQ(freed, 100u);

    // A hook answering 0 leaves the purge to the cache.
    cache_->Release(cache_->GetObj(2, provider.High(), nullptr));
    HOOK_CALLS::answer = 0;
    EXPECT_EQ(cache_->Purge(ICACHE::PURGE_ALL, 0), 100u);
    EXPECT_EQ(HOOK_CALLS::largeWanted.load(), 0xFFFFFFFFu);
}

// --- The release race --------------------------------------------------------

TEST_F(CacheTest, ReleasingAndRevivingAMainThreadObjectNeverDestroysItWhileReferenced) {
    TEST_PROVIDER provider("RACE", &tally_, 64, true);
    tally_.slowIdle = true;
    const uint32_t high = provider.High();
    std::atomic<bool> done{false};
    std::atomic<int> dead{0};
    // Both threads work on one id, so the object keeps moving between referenced and idle. GetObj
    // creates it again after a purge, while Find returns null when it is absent and that turn is
    // skipped.
    auto churn = [&](bool lookUpByFind) {
        for (int i = 0; i < 5000; ++i) {
            CACHEOBJ* object = lookUpByFind ? cache_->Find(3, high) : cache_->GetObj(3, high, nullptr);
            if (!object) continue;
            // The check is made while this thread holds a reference, so an object found dead here
            // was destroyed in spite of it.
            if (!static_cast<TEST_OBJECT*>(object)->IsAlive()) ++dead;
            cache_->Release(object);
        }
    };
    std::thread releaser([&]() { churn(false); });
    std::thread reviver([&]() { churn(true); });
    std::thread watcher([&]() {
        while (!done) {
            // The watcher walks the idle list while the others change it, and a negative result is
            // counted as a failure too.
            if (IdleListBytes() < 0) ++dead;
            std::this_thread::yield();
        }
    });
    // The main thread purges meanwhile: the only thread that may destroy these objects.
    std::thread joiner([&]() {
        releaser.join();
        reviver.join();
        done = true;
    });
    while (!done) {
        cache_->Purge(ICACHE::PURGE_ALL, 0);
        std::this_thread::yield();
    }
    joiner.join();
    watcher.join();

    EXPECT_EQ(dead.load(), 0);
    EXPECT_EQ(tally_.destroyedReferenced.load(), 0);
    // All threads have ended, so the running counter must equal the sum taken from the list
    // itself. A lost or doubled update during the race would show here.
    EXPECT_EQ(cache_->GetIdleBytes(), IdleListBytes());
    for (CACHEOBJ* object : IdleList()) EXPECT_EQ(object->GetRefCount(), 0);
    // No references remain, so every object still in the map must also be on the idle list.
    EXPECT_EQ(static_cast<int>(IdleList().size()), cache_->GetObjectCount());
}

// --- Sizes, removal, enumeration ---------------------------------------------

TEST_F(CacheTest, AddSizeClampsAtZeroAndReportsTheChangeToTheTotals) {
    TEST_PROVIDER provider("P", &tally_, 300);
    struct CASE {
        bool idle;
        int32_t idleBefore;
        int32_t idleAfter;
    };
    // The first row tests an object that is still referenced and the second an idle one. In both,
    // 300 - 1000 stops at 0, so the totals fall by 300 and not by 1000.
    const CASE cases[] = {{false, 0, 0}, {true, 300, 0}};
    uint32_t key = 0;
    for (const CASE& c : cases) {
        CACHEOBJ* object = cache_->GetObj(++key, provider.High(), nullptr);
        if (c.idle) cache_->Release(object);
        EXPECT_EQ(cache_->GetTotalBytes(), 300);
        EXPECT_EQ(cache_->GetIdleBytes(), c.idleBefore);
        object->AddSize(-1000);
        EXPECT_EQ(object->GetSize(), 0u);
        EXPECT_EQ(object->GetAccountedSize(), 0u);
        EXPECT_EQ(cache_->GetTotalBytes(), 0);
        EXPECT_EQ(cache_->GetIdleBytes(), c.idleAfter);
        // With its accounted size at 0 the object is out of the totals, so a new size of 50 does
        // not bring it back in.
        object->SetSize(50);  // no longer counted: only the size changes
        EXPECT_EQ(cache_->GetTotalBytes(), 0);
        // Remove refuses a referenced object, so the row that kept its reference must release it
        // first.
        if (!c.idle) cache_->Release(object);
        EXPECT_EQ(cache_->Remove(key, provider.High()), 1);
    }

    CACHEOBJ* counted = cache_->GetObj(++key, provider.High(), nullptr);
    // This object is still counted, so a new size changes the totals by the difference: 300
    // becomes 500, and the 25 added later reaches both totals because the object is idle by then.
    counted->SetSize(500);
    EXPECT_EQ(cache_->GetTotalBytes(), 500);
    cache_->Release(counted);
    EXPECT_EQ(cache_->GetIdleBytes(), 500);
    counted->AddSize(25);
    EXPECT_EQ(cache_->GetTotalBytes(), 525);
    EXPECT_EQ(cache_->GetIdleBytes(), 525);
    // The free functions must report the same totals as the cache object.
    EXPECT_EQ(QueryCacheTotalBytes(), 525u);
    EXPECT_EQ(QueryCacheIdleBytes(), 525u);
}

TEST_F(CacheTest, RemoveRefusesAReferencedObjectAndChangesNothing) {
    TEST_PROVIDER provider("P", &tally_);
    CACHEOBJ* object = cache_->GetObj(1, provider.High(), nullptr);
    EXPECT_EQ(cache_->Remove(1, provider.High()), 0);
    EXPECT_EQ(cache_->Contains(1, provider.High()), 1);
    EXPECT_EQ(cache_->GetObjectCount(), 1);
    EXPECT_EQ(cache_->GetTotalBytes(), 100);
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(tally_.destroyed.load(), 0);
    cache_->Release(object);
    EXPECT_EQ(cache_->Remove(1, provider.High()), 1);
    // The result tells whether the id is gone afterwards, so removing an absent id also returns 1.
    // Only a referenced object gives 0.
    EXPECT_EQ(cache_->Remove(1, provider.High()), 1);  // absent
}

TEST_F(CacheTest, EnumerationRevivesIdleObjectsAndTheIteratorGivesEveryReferenceBack) {
    TEST_PROVIDER provider("P", &tally_);
    CACHEOBJ* held = cache_->GetObj(2, provider.High(), nullptr);
    CACHEOBJ* idleLow = cache_->GetObj(1, provider.High(), nullptr);
    CACHEOBJ* idleHigh = cache_->GetObj(3, provider.High(), nullptr);
    // Key 3 is released before key 1, so the idle order is the reverse of the id order. The
    // sequence expected below can therefore come only from sorting by id.
    cache_->Release(idleHigh);
    cache_->Release(idleLow);
    // The count so far is kept so that only the revivals made by the enumeration are measured, one
    // for each of the two idle objects.
    const int usedBefore = tally_.used.load();

    CACHE_ITERATOR* iterator = cache_->EnumerateProvider(provider.GetProviderIndex());
    std::vector<CACHEOBJ*> seen;
    for (; !iterator->AtEnd(); iterator->Next()) seen.push_back(iterator->Current());
    EXPECT_EQ(iterator->Current(), nullptr);
    // Those referenced already first, then the revived ones, each by id.
    EXPECT_EQ(seen, (std::vector<CACHEOBJ*>{held, idleLow, idleHigh}));
    EXPECT_EQ(tally_.used.load() - usedBefore, 2);
    EXPECT_TRUE(IdleList().empty());
    EXPECT_EQ(cache_->GetIdleBytes(), 0);
    // The iterator takes its own reference to each object, including the one that was already
    // held, so none can be purged while it exists.
    EXPECT_EQ(held->GetRefCount(), 2);
    EXPECT_EQ(idleLow->GetRefCount(), 1);

    // Deleting the iterator is what gives its references back. The pointers in seen have none of
    // their own, and the two revived objects become idle again with 2 * 100 bytes.
    delete iterator;
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(idleLow->GetRefCount(), 0);
    EXPECT_EQ(idleHigh->GetRefCount(), 0);
    EXPECT_EQ(IdleList().size(), 2u);
    EXPECT_EQ(cache_->GetIdleBytes(), 200);
    cache_->Release(held);
}

TEST_F(CacheTest, DropsDestroyOnlyUnreferencedObjectsOfTheirIndex) {
    TEST_PROVIDER provider("P", &tally_);
    TEST_PROVIDER other("Q", &tally_);
    CACHEOBJ* held = cache_->GetObj(1, provider.High(), nullptr);
    cache_->Release(cache_->GetObj(2, provider.High(), nullptr));
    cache_->Release(cache_->GetObj(3, provider.High(), nullptr));
    cache_->Release(cache_->GetObj(2, other.High(), nullptr));

    // A nonzero last argument limits the drop to the given key. With 0, as in the next call, the
    // key is ignored and all idle objects of the index go.
    cache_->DropProviderIdle(provider.GetProviderIndex(), 3, 1);  // key 3 only
    EXPECT_EQ(tally_.destroyed.load(), 1);
    EXPECT_EQ(cache_->Contains(3, provider.High()), 0);
    cache_->DropProviderIdle(provider.GetProviderIndex(), 0, 0);
    EXPECT_EQ(tally_.destroyed.load(), 2);
    // Key 1 survives because it is referenced, and key 2 of the other provider survives because
    // its index differs, although the same key was dropped here.
    EXPECT_EQ(cache_->Contains(1, provider.High()), 1);
    EXPECT_EQ(cache_->Contains(2, other.High()), 1);
    EXPECT_EQ(cache_->GetIdleBytes(), IdleListBytes());

    // A reserved index keeps objects only on the idle list.
    const int32_t reserved = cache_->ReserveIndex();
    ASSERT_GE(reserved, 0);
    TEST_OBJECT* loose = new TEST_OBJECT(&tally_, 40, false);
    // The index sits in the top byte of the high half of the id, and DropIndexIdle finds the
    // object by it.
    loose->SetId(9, static_cast<uint32_t>(reserved) << 24);
    cache_->AddIdle(loose);
    // The other provider's idle object has 100 bytes and the loose one adds 40. Dropping the
    // reserved index takes away only the 40.
    EXPECT_EQ(cache_->GetIdleBytes(), 140);
    cache_->DropIndexIdle(reserved);
    EXPECT_EQ(tally_.destroyed.load(), 3);
    EXPECT_EQ(cache_->GetIdleBytes(), 100);
    // The index is given back only after its objects are gone, so none is left on the idle list
    // under an index that may be handed out again.
    cache_->ReleaseIndex(reserved);
    cache_->Release(held);
}

TEST_F(CacheTest, UnregisteringAProviderKeepsItsReferencedObjectsUntilTheyAreReleasedAndPurged) {
    // The provider is on the heap so that the test can destroy it while one of its objects is
    // still referenced.
    auto* provider = new TEST_PROVIDER("P", &tally_);
    const uint32_t high = provider->High();
    CACHEOBJ* held = cache_->GetObj(1, high, nullptr);
    cache_->Release(cache_->GetObj(2, high, nullptr));
    delete provider;  // unregisters
    EXPECT_EQ(tally_.destroyed.load(), 1);
    // The referenced object also leaves the map and the totals at once, but it stays valid for its
    // holder.
    EXPECT_EQ(cache_->GetObjectCount(), 0);
    EXPECT_EQ(cache_->GetTotalBytes(), 0);
    EXPECT_EQ(held->GetRefCount(), 1);
    cache_->Release(held);
    // Unlike a detached object, this one still goes to the idle list with its last release, and it
    // takes a purge to destroy it.
    EXPECT_EQ(IdleList(), std::vector<CACHEOBJ*>{held});
    EXPECT_EQ(cache_->Purge(ICACHE::PURGE_ALL, 0), 100u);
    EXPECT_EQ(tally_.destroyed.load(), 2);

    // The index is free again.
    TEST_PROVIDER next("N", &tally_);
    EXPECT_EQ(next.GetProviderIndex(), static_cast<int32_t>(high >> 24));
}

TEST_F(CacheTest, IdleOnlyObjectsMoveAndLeaveTheListWithTheirBytes) {
    const int32_t reserved = cache_->ReserveIndex();
    ASSERT_GE(reserved, 0);
    TEST_OBJECT* a = new TEST_OBJECT(&tally_, 30, false);
    TEST_OBJECT* b = new TEST_OBJECT(&tally_, 12, false);
    a->SetId(1, static_cast<uint32_t>(reserved) << 24);
    b->SetId(2, static_cast<uint32_t>(reserved) << 24);
    cache_->AddIdle(a);
    cache_->AddIdle(b);
    EXPECT_EQ(cache_->GetIdleBytes(), 42);
    // Idle bytes and total bytes are counted separately: these objects add 30 + 12 to the idle
    // bytes but nothing to the total.
    EXPECT_EQ(cache_->GetTotalBytes(), 0);  // in no map
    // Touching moves the object to the tail, so it would be purged last. The bytes stay at 42
    // because it is not counted again.
    cache_->TouchIdle(a);
    EXPECT_EQ(IdleList(), (std::vector<CACHEOBJ*>{b, a}));
    EXPECT_EQ(cache_->GetIdleBytes(), 42);
    // RemoveIdle takes the object off the list without destroying it. Ownership returns to the
    // test, which deletes b at the end.
    cache_->RemoveIdle(b);
    EXPECT_EQ(IdleList(), std::vector<CACHEOBJ*>{a});
    EXPECT_EQ(cache_->GetIdleBytes(), 30);
    cache_->DropIndexIdle(reserved);
    EXPECT_EQ(tally_.destroyed.load(), 1);
    EXPECT_EQ(cache_->GetIdleBytes(), 0);
    cache_->ReleaseIndex(reserved);
    delete b;
}

TEST_F(CacheTest, ADetachedObjectLeavesItsMapAndGoesWithItsLastReference) {
    TEST_PROVIDER provider("P", &tally_);
    CACHEOBJ* object = cache_->GetObj(4, provider.High(), nullptr);
    // The second reference shows that detaching takes effect at once, while the object itself
    // lives on until both references are released.
    cache_->AddRef(object);
    cache_->Detach(object);
    EXPECT_EQ(cache_->Contains(4, provider.High()), 0);
    EXPECT_EQ(cache_->GetObjectCount(), 0);
    EXPECT_EQ(cache_->GetTotalBytes(), 0);
    EXPECT_EQ(object->GetProviderByte(), CACHEOBJ::NO_PROVIDER);
    cache_->Release(object);
    EXPECT_EQ(tally_.destroyed.load(), 0);
    // With no provider in its id the object cannot become idle, so this release destroys it and
    // the pointer must not be used afterwards.
    cache_->Release(object);
    EXPECT_EQ(tally_.destroyed.load(), 1);
}

TEST_F(CacheTest, AnObjectInNoMapGoesWithItsLastReference) {
    TEST_OBJECT* loose = new TEST_OBJECT(&tally_, 10, false);
    // A new object starts with no references, so two calls to AddRef are matched by exactly two
    // releases.
    cache_->AddRef(loose);
    cache_->AddRef(loose);
    cache_->Release(loose);
    EXPECT_EQ(tally_.destroyed.load(), 0);
    cache_->Release(loose);
    EXPECT_EQ(tally_.destroyed.load(), 1);
}

TEST_F(CacheTest, ProviderIndexesStopAt254) {
    CACHE_LOG log;
    std::vector<TEST_PROVIDER*> providers;
    for (int i = 0; i < CACHE_IMP::MAX_PROVIDERS; ++i) {
        providers.push_back(new TEST_PROVIDER("MANY", &tally_));
        // Indexes are given out in order from 0. The check stops the test at the first gap, since
        // the later steps rely on position and index being equal.
        ASSERT_EQ(providers.back()->GetProviderIndex(), i);
    }
    TEST_PROVIDER refused("REFUSED", &tally_);
    EXPECT_EQ(refused.GetProviderIndex(), -1);
    // Reserved indexes come from the same supply as those of providers, so none is left here
    // either.
    EXPECT_EQ(cache_->ReserveIndex(), -1);
    EXPECT_EQ(log.Count("cache", 1, "CACHE_IMP::RegisterProvider no provider index left for REFUSED"), 1)
        << log.Dump();
    delete providers[17];
    TEST_PROVIDER reuse("REUSE", &tally_);
    // Only index 17 is free at this point, so the new provider must receive it.
    EXPECT_EQ(reuse.GetProviderIndex(), 17);
    // The entry was deleted above. Setting it to null keeps the final loop from deleting it twice,
    // as deleting a null pointer does nothing.
    providers[17] = nullptr;
    for (TEST_PROVIDER* provider : providers) delete provider;
}

}  // namespace
