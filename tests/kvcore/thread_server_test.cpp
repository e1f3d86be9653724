/*
 * Exercises the thread server and its worker threads: lookup by name, posted and waited calls,
 * pausing, stopping, the hand-over to single-threaded running, configuration and wait handlers.
 * The test body runs on the thread that the server knows as main_, so calls posted to main_ stay
 * queued until the body runs that queue, for instance through ProcessMessages or RunMainThread.
 * Work reaches a worker as a lambda that mostly captures locals by reference, so a test has to see
 * the call finished before those locals go. Results come back through atomics, or through plain
 * locals where a waited call or a join orders the accesses. Checks that something does not happen
 * rest on short sleeps.
 */
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/thread_pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "basic/config_text_lookup.h"
#include "basic/implementation_registry.h"
#include "basic/thread.h"
#include "basic/wait_reactor.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/interface/service_ref.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/wait.h"
#include "tests/kvcore/thread_test_support.h"

namespace thread_server_test {

using thread_test::EVENTS;
using thread_test::THREAD_LOG;
using thread_test::ThreadServerTest;
using thread_test::WaitUntil;

namespace {

// Gives std::string so that the expectations compare characters instead of pointers. GetText must
// not return null here, because a std::string cannot be built from it.
std::string Name(const CSTRING& s) { return s.GetText(); }

// A configuration of thread sections.
class THREAD_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    // A missing key returns false and leaves *value untouched, while a key set to empty text
    // returns true. The apply_config_at cases need that difference between absent and empty.
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        auto found = values.find(Key(section, key));
        if (found == values.end()) return false;
        *value = WSTRING::ConstructCopy(found->second.c_str());
        return true;
    }
    // Replaces an earlier value of the same key. The map has no lock, so a section has to be set
    // before the thread that reads it is started.
    void Set(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
        values[section + u"/" + key] = value;
    }

private:
    // Joins both parts the way Set does, for example "thread.cfg0/win32_priority". The comparison
    // is exact, case included, so sections must be stored in the lower-case form that the threads
    // ask for.
    static std::u16string Key(const WSTRING& section, const WSTRING& key) {
        return std::u16string(section.GetText()) + u"/" + key.GetText();
    }
    std::map<std::u16string, std::u16string> values;
};

}  // namespace

// An empty and a null name both ask for a new thread, numbered from 1 in order of creation,
// whereas a real name gives the same object each time it is asked for.
TEST_F(ThreadServerTest, NamesThreadsAndKnowsTheCallingThread) {
    WORKER_THREAD* first = server_->GetThread("");
    WORKER_THREAD* second = server_->GetThread(nullptr);
    EXPECT_EQ(Name(first->GetName()), "unnamed_1");
    EXPECT_EQ(Name(second->GetName()), "unnamed_2");
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->IsRunning());

    WORKER_THREAD* named = server_->GetThread("transfer");
    EXPECT_EQ(server_->GetThread("transfer"), named);
    EXPECT_EQ(server_->GetMainThread(), main_);
    EXPECT_EQ(Name(main_->GetName()), "main");

    EXPECT_EQ(server_->CurrentThread(), main_);
    EXPECT_EQ(Name(server_->CurrentThreadName()), "main");
    std::string onWorker;
    WORKER_THREAD* current = nullptr;
    // CALL_WAIT returns after the lambda has run, which is why the plain locals it writes can be
    // read right after without a lock.
    WORKER_THREAD::CallOnThread(named, WORKER_THREAD::CALL_WAIT, [&]() {
        onWorker = Name(server_->CurrentThreadName());
        current = server_->CurrentThread();
    });
    EXPECT_EQ(onWorker, "transfer");
    EXPECT_EQ(current, named);
    std::string outside;
    // A std::thread has no record in the server, so its name reads "?". The join makes the write
    // to outside visible before it is read.
    std::thread([&]() { outside = Name(server_->CurrentThreadName()); }).join();
    EXPECT_EQ(outside, "?");

    // A thread made by CreateThread is not kept by name.
    WORKER_THREAD* loose = server_->CreateThread("transfer", true);
    EXPECT_NE(loose, named);
    EXPECT_EQ(loose->GetConfigFlag(), 0);
    EXPECT_EQ(named->GetConfigFlag(), 1);
    // What CreateThread returns belongs to the test and is deleted here; threads from GetThread
    // are left to the server.
    delete loose;
}

// The fixture's server has to go first, so that the one found through GetThreadServer below can
// only be the one the repository created. Clearing server_ keeps the deleted object from being
// used again.
TEST_F(ThreadServerTest, TheServerIsARepositoryServiceThatNamesItsCreatorMain) {
    delete server_;
    server_ = nullptr;
    MODULE_RECORD executable{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    {
        REPOSITORY repository(&executable);
        SERVICE_REF<ITHREAD_SERVER> service;
        ASSERT_TRUE(service.Acquire());
        EXPECT_EQ(service.Get(), GetThreadServer());
        EXPECT_EQ(Name(service->CurrentThreadName()), "main");
        EXPECT_EQ(Name(service->GetThread("")->GetName()), "unnamed_1");
        service.Release();
        repository.ReleaseAll();
        EXPECT_EQ(GetThreadServer(), nullptr);

        // The start-up hook of order 1 creates it early and keeps no reference.
        const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
        ASSERT_NE(registry, nullptr);
        int hooks = 0;
        // Hooks of other orders may sit in the same registry and are skipped. The check afterwards
        // asks for at least one hook instead of exactly one, since other code may register at
        // order 1 too.
        for (uint32_t i = 0; i < registry->GetHookCount(); ++i) {
            if (registry->GetHooks()[i].order != 1) continue;
            registry->GetHooks()[i].function(nullptr);
            ++hooks;
        }
        EXPECT_GE(hooks, 1);
        EXPECT_NE(GetThreadServer(), nullptr);
        repository.ReleaseAll();
        EXPECT_EQ(GetThreadServer(), nullptr);
    }
}

TEST_F(ThreadServerTest, PostsKeepTheirOrderAndASelfPostRunsInTheNextBatch) {
    WORKER_THREAD* worker = server_->GetThread("worker");
    EVENTS events;
    // Parked, so that everything below is queued before it runs.
    worker->Pause();
    WORKER_THREAD::CallOnThread(worker, 0, [&events, worker]() {
        events.Add("A");
        WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_ALWAYS_POST, [&events]() { events.Add("self"); });
        // Without CALL_ALWAYS_POST a call on the thread itself runs at once.
        WORKER_THREAD::CallOnThread(worker, 0, [&events]() { events.Add("direct"); });
    });
    for (int i = 0; i < 3; ++i) {
        WORKER_THREAD::CallOnThread(worker, 0, [&events, i]() { events.Add("B" + std::to_string(i)); });
    }
    worker->Unpause();
    ASSERT_TRUE(WaitUntil([&]() { return events.Size() == 6; }));
    // On the wake-up A, B0, B1 and B2 are already queued. "direct" runs inside A and so comes
    // before B0, while "self" is posted during A, behind the calls already waiting, and comes
    // after B2.
    EXPECT_EQ(events.Get(), (std::vector<std::string>{"A", "direct", "B0", "B1", "B2", "self"}));
}

TEST_F(ThreadServerTest, ThreeBatchesPerWakeUpLeaveTheRestToTheNextOne) {
    // Not started: the test runs the wake event's handler itself.
    WORKER_THREAD* thread = server_->CreateThread("batches", false);
    int ran = 0;
    // The lambda posts the std::function that holds it, reached by reference, so chain has to live
    // until the last link has run. Each link is posted while its predecessor runs and therefore
    // lands in a later batch.
    std::function<void()> chain = [&]() {
        ++ran;
        if (ran < 5) WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, chain);
    };
    WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, chain);
    // The empty calls tell a limit on batches from a limit on calls: if ProcessMessages stopped
    // after three calls, it would run chain once and two of these, and ran would be 1.
    for (int i = 0; i < 4; ++i) {
        WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, []() {});
    }
    thread->ProcessMessages();
    EXPECT_EQ(ran, 3);  // first batch: chain 1 and the four others; then 2 and 3
    // Link 3 posted link 4 as the limit was reached, so this pass takes 4 and then 5. Link 5 finds
    // ran at 5 and posts nothing, which leaves the third pass without work.
    thread->ProcessMessages();
    EXPECT_EQ(ran, 5);
    thread->ProcessMessages();
    EXPECT_EQ(ran, 5);
    delete thread;

    // On a running thread the rest follows on the next wake-up by itself.
    WORKER_THREAD* worker = server_->GetThread("chain");
    std::atomic<int> count{0};
    std::function<void()> longChain = [&]() {
        if (++count < 20) WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_ALWAYS_POST, longChain);
    };
    // With one link per batch and three batches per wake-up, 20 links need at least seven
    // wake-ups. A thread that did not wake itself for the remainder would stall early and the wait
    // below would time out.
    WORKER_THREAD::CallOnThread(worker, 0, longChain);
    EXPECT_TRUE(WaitUntil([&]() { return count.load() == 20; }));
}

TEST_F(ThreadServerTest, AWaitingPostReturnsAfterItsCallRan) {
    WORKER_THREAD* worker = server_->GetThread("worker");
    WORKER_THREAD* other = server_->GetThread("other");
    struct Case {
        const char* poster;
        std::function<void(const std::function<void()>&)> post;
    };
    std::atomic<bool> done{false};
    // The sleep gives a post that returns too early time to be caught: it would read done while it
    // is still false.
    const auto slowCall = [&]() {
        platform::Sleep(30);
        done = true;
    };
    // From the main thread, from a thread without a framework record (a
    // temporary event) and from another framework thread (its own event).
    const Case cases[] = {
        {"main", [&](const std::function<void()>& f) { f(); }},
        {"plain thread", [&](const std::function<void()>& f) { std::thread(f).join(); }},
        {"framework thread",
         [&](const std::function<void()>& f) { WORKER_THREAD::CallOnThread(other, WORKER_THREAD::CALL_WAIT, f); }},
    };
    for (const Case& c : cases) {
        done = false;
        bool seen = false;
        // seen is a plain bool although another thread may write it. Each poster returns only
        // after f has ended, by a direct call, a join or CALL_WAIT, so the read below is ordered
        // after the write.
        c.post([&]() {
            WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, slowCall);
            seen = done.load();
        });
        EXPECT_TRUE(seen) << c.poster;
    }
    // The member form copies its arguments.
    struct TARGET {
        std::atomic<int> sum{0};
        void Add(int a, int b) { sum += a + b; }
    } target;
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, &target, &TARGET::Add, 2, 3);
    EXPECT_EQ(target.sum.load(), 5);
}

TEST_F(ThreadServerTest, PauseParksTheThreadAtAMessageBoundaryUntilUnpause) {
    WORKER_THREAD* worker = server_->GetThread("worker");
    std::atomic<bool> longCallEnded{false};
    std::atomic<int> later{0};
    // The call is queued before Pause and outlasts it by its 50 ms sleep. Pause returns only once
    // the worker is parked, and parking waits for the running call to end.
    WORKER_THREAD::CallOnThread(worker, 0, [&]() {
        platform::Sleep(50);
        longCallEnded = true;
    });
    worker->Pause();
    EXPECT_TRUE(longCallEnded.load());  // not in the middle of a message
    WORKER_THREAD::CallOnThread(worker, 0, [&]() { ++later; });
    worker->Pause();  // nested
    // Pauses count: the depth goes from 1 to 2 and back to 1 here, so the worker stays parked and
    // later stays 0. The last Unpause brings it to 0 and lets the queued call run.
    worker->Unpause();
    platform::Sleep(30);
    EXPECT_EQ(later.load(), 0);
    // CALL_PAUSED runs on the calling thread while the target is parked.
    std::thread::id ranOn;
    // The call bypasses the worker's queue: the increment of later was posted earlier and is still
    // waiting after this one has run.
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_PAUSED, [&]() { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(later.load(), 0);
    worker->Unpause();
    EXPECT_TRUE(WaitUntil([&]() { return later.load() == 1; }));

    // On the thread itself Pause does nothing.
    bool returned = false;
    // A Pause that waited for its own thread to park would never return, and this waited call
    // would hang with it.
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, [&]() {
        worker->Pause();
        worker->Unpause();
        returned = true;
    });
    EXPECT_TRUE(returned);
}

// The holder of a pause is the only one who may change what the parked
// thread owns: a call it waits for runs on its own thread instead of never
// (the parked thread would answer only after Unpause). Others still wait.
TEST_F(ThreadServerTest, AWaitedCallByThePausingThreadRunsOnItAndOthersWaitForTheUnpause) {
    WORKER_THREAD* worker = server_->GetThread("worker");
    EXPECT_FALSE(IsPausedByCaller(worker));
    worker->Pause();
    EXPECT_TRUE(IsPausedByCaller(worker));
    std::thread::id ranOn;
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, [&]() { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    std::atomic<bool> otherDone{false};
    // Starts as true, so the expectation of false holds only if the other thread really asked and
    // stored its answer.
    std::atomic<bool> otherSeesPause{true};
    std::thread::id otherRanOn;
    std::thread other([&]() {
        otherSeesPause = IsPausedByCaller(worker);
        WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT,
                                    [&]() { otherRanOn = std::this_thread::get_id(); });
        otherDone = true;
    });
    platform::Sleep(30);
    EXPECT_FALSE(otherDone.load()) << "another thread's waited call waits for the unpause";
    worker->Unpause();
    other.join();
    EXPECT_FALSE(otherSeesPause.load());
    EXPECT_TRUE(otherDone.load());
    EXPECT_NE(otherRanOn, std::this_thread::get_id());
    EXPECT_FALSE(IsPausedByCaller(worker));
}

TEST_F(ThreadServerTest, StopEndsTheLoopAndTheMainThreadRunsUntilCloseStart) {
    WORKER_THREAD* worker = server_->GetThread("worker");
    worker->Stop(true, 1000);
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_TRUE(worker->GetOsThread()->Join(1000));

    // The main thread runs on the caller's thread object until CloseStart.
    THREAD shellThread("main", nullptr);
    WORKER_THREAD* ranOn = nullptr;
    // RunMainThread blocks its caller until OnCloseStart, so the call that ends it has to be
    // queued beforehand. CALL_ALWAYS_POST is needed because a plain call from the main thread to
    // itself would run at once, before the loop exists.
    WORKER_THREAD::CallOnThread(main_, WORKER_THREAD::CALL_ALWAYS_POST, [&]() {
        ranOn = server_->CurrentThread();
        server_->OnCloseStart();
    });
    server_->RunMainThread(&shellThread);
    EXPECT_EQ(ranOn, main_);
    EXPECT_EQ(main_->GetOsThread(), &shellThread);
    EXPECT_FALSE(main_->IsRunning());
    EXPECT_TRUE(server_->IsSingleThreaded());
    // Nothing new after the single-threaded switch.
    EXPECT_EQ(server_->GetThread("late"), main_);
    EXPECT_EQ(server_->GetThread(""), main_);
    // A name known before the switch still finds its own object, even though that thread has
    // stopped; only unknown and empty names fall back to main_.
    EXPECT_EQ(server_->GetThread("worker"), worker);
}

TEST_F(ThreadServerTest, PreSingleThreadedHandsTheQueuesToTheMainThread) {
    WORKER_THREAD* worker = server_->GetThread("worker");
    WORKER_THREAD* idle = server_->GetThread("idle");
    // Its loop ends; what is posted afterwards stays queued.
    worker->Stop(true, 1000);
    ASSERT_FALSE(worker->IsRunning());
    std::vector<std::thread::id> queuedRanOn;
    for (int i = 0; i < 2; ++i) {
        // The vector needs no lock: the worker's loop has ended, and both calls run later on the
        // test's thread, inside OnPreSingleThreaded.
        WORKER_THREAD::CallOnThread(worker, 0, [&]() { queuedRanOn.push_back(std::this_thread::get_id()); });
    }
    EXPECT_TRUE(queuedRanOn.empty());

    // Stops the threads still running, marks them delegated and runs what is left in their queues
    // before it returns, so both queued calls are already done at the size check.
    server_->OnPreSingleThreaded();
    EXPECT_FALSE(idle->IsRunning());
    EXPECT_TRUE(worker->IsDelegated());
    EXPECT_TRUE(idle->IsDelegated());
    ASSERT_EQ(queuedRanOn.size(), 2u);
    EXPECT_EQ(queuedRanOn[0], std::this_thread::get_id());

    // Called on the main thread, a call on a stopped thread runs at once.
    bool ranAtOnce = false;
    WORKER_THREAD::CallOnThread(worker, 0, [&]() { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
    // A delegated thread counts as current on the main thread. That is why the plain call above
    // ran directly instead of being queued.
    EXPECT_TRUE(worker->IsCurrentThread());
    // A post goes to the main thread's queue.
    bool posted = false;
    // CALL_ALWAYS_POST keeps its promise after delegation: nothing runs inside this call, and
    // posted changes only when main_'s queue is processed.
    WORKER_THREAD::CallOnThread(idle, WORKER_THREAD::CALL_ALWAYS_POST, [&]() { posted = true; });
    EXPECT_FALSE(posted);
    main_->ProcessMessages();
    EXPECT_TRUE(posted);
}

TEST_F(ThreadServerTest, AThreadLateForTheHandOverIsReportedAndMarkedStoppedNeverKilled) {
    THREAD_LOG log;
    WORKER_THREAD* worker = server_->GetThread("slow");
    platform::HANDLE release = platform::CreateEvent(true, false);
    std::atomic<bool> blockedCallEnded{false};
    std::atomic<bool> ranOnWorker{false};
    std::atomic<bool> started{false};
    std::thread::id workerId;
    WORKER_THREAD::CallOnThread(worker, 0, [&]() {
        workerId = std::this_thread::get_id();
        // Set after workerId is stored, so whoever has seen started as true may read workerId
        // without a lock.
        started = true;
        // The time limit lets the worker end by itself if the test never reaches SetEvent.
        platform::WaitForSingleObject(release, 3000);
        blockedCallEnded = true;
    });
    ASSERT_TRUE(WaitUntil([&]() { return started.load(); }));
    // Posted before the hand-over: runs on the main thread, not on the late one.
    std::thread::id queuedRanOn;
    WORKER_THREAD::CallOnThread(worker, 0, [&]() {
        queuedRanOn = std::this_thread::get_id();
        ranOnWorker = std::this_thread::get_id() == workerId;
    });

    const uint64_t start = platform::GetTickCount64();
    server_->OnPreSingleThreaded();
    // The hand-over gives the blocked thread about a second before it goes on without it. The
    // lower bound proves that it waited at all.
    EXPECT_GE(platform::GetTickCount64() - start, 990u);
    EXPECT_EQ(log.Count("main", 1, "slow"), 1) << log.Dump();
    // Two states differ here: the server's record says stopped, while the OS thread is still
    // inside its blocked call.
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_EQ(queuedRanOn, std::this_thread::get_id());
    EXPECT_FALSE(blockedCallEnded.load());
    EXPECT_TRUE(worker->GetOsThread()->IsRunning());  // not killed

    // The blocked call writes to locals of this test and waits on this handle, so it has to be
    // released and joined before the handle is closed and the locals go.
    platform::SetEvent(release);
    EXPECT_TRUE(worker->GetOsThread()->Join(3000));
    EXPECT_TRUE(blockedCallEnded.load());  // the work it was doing finished
    EXPECT_FALSE(ranOnWorker.load());
    platform::CloseHandle(release);
}

TEST_F(ThreadServerTest, AnAsynchronousStopWithADeadlineOnlyReportsALateThread) {
    THREAD_LOG log;
    WORKER_THREAD* stopper = server_->GetThread("stopper");
    WORKER_THREAD* slow = server_->GetThread("slow");
    WORKER_THREAD* quick = server_->GetThread("quick");
    platform::HANDLE release = platform::CreateEvent(true, false);
    WORKER_THREAD::CallOnThread(slow, 0, [&]() { platform::WaitForSingleObject(release, 3000); });
    // Stop(false, 50) does not wait for slow, so this call returns while slow is still blocked.
    // The report has to come from the deadline running out, not from the stopper.
    WORKER_THREAD::CallOnThread(stopper, WORKER_THREAD::CALL_WAIT, [&]() { slow->Stop(false, 50); });
    ASSERT_TRUE(WaitUntil([&]() { return log.Count("main", 1, "slow did not stop within 50 ms") == 1; }))
        << log.Dump();
    // More than two further deadlines of 50 ms pass, so a report that repeated itself would raise
    // the count above 1.
    platform::Sleep(120);
    EXPECT_EQ(log.Count("main", 1, "slow did not stop"), 1) << "reported once";
    EXPECT_TRUE(slow->GetOsThread()->IsRunning());
    platform::SetEvent(release);
    EXPECT_TRUE(slow->GetOsThread()->Join(3000));

    // A thread that ends in time is not reported.
    WORKER_THREAD::CallOnThread(stopper, WORKER_THREAD::CALL_WAIT, [&]() { quick->Stop(false, 200); });
    EXPECT_TRUE(quick->GetOsThread()->Join(3000));
    // Sleeps beyond the 200 ms deadline, because a wrong report about quick could not appear any
    // sooner.
    platform::Sleep(300);
    EXPECT_EQ(log.Count("main", 1, "quick"), 0) << log.Dump();
    platform::CloseHandle(release);
}

TEST_F(ThreadServerTest, ApplyConfigAtChoosesWhenTheSectionIsApplied) {
    THREAD_LOG log;
    THREAD_CONFIG config;
    WORKER_THREAD::SetConfigLookup(&config);
    // The callback below captures nothing, so the list it fills has to be static. A static list
    // outlives the test, hence the clear before use.
    static std::vector<std::pair<WORKER_THREAD*, WORKER_THREAD::CONFIG_MOMENT>> deferred;
    deferred.clear();
    WORKER_THREAD::SetConfigDeferral([](WORKER_THREAD* thread, WORKER_THREAD::CONFIG_MOMENT moment) {
        deferred.emplace_back(thread, moment);
    });
    struct Case {
        const char16_t* applyAt;  // null: key absent
        bool appliedNow;
        int deferredTo;  // -1 none
        bool invalid;
    };
    // An absent or empty value means the same as "creation". Matching respects case, so "Creation"
    // is as unknown as "soon", and an unknown value is reported and leaves the section neither
    // applied nor deferred.
    const Case cases[] = {
        {nullptr, true, -1, false},
        {u"", true, -1, false},
        {u"creation", true, -1, false},
        {u"running_phase", false, WORKER_THREAD::CONFIG_AT_RUNNING_PHASE, false},
        {u"late_init_done", false, WORKER_THREAD::CONFIG_AT_LATE_INIT_DONE, false},
        {u"Creation", false, -1, true},
        {u"soon", false, -1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "Cfg" + std::to_string(n++);
        // n has already moved on, so the digit is n - 1: for the second case n is 2, the name
        // "Cfg1" and the section "thread.cfg1". A single character is appended, which limits the
        // table to ten cases.
        const std::u16string section = u"thread.cfg" + std::u16string(1, char16_t(u'0' + n - 1));
        config.Set(section, u"win32_priority", u"lowest");
        if (c.applyAt) config.Set(section, u"apply_config_at", c.applyAt);
        // Left unstarted, so that the section is applied by the explicit call below and not by the
        // thread's own start.
        WORKER_THREAD* thread = server_->CreateThread(name.c_str(), false);
        deferred.clear();
        // The log gathers reports from the earlier cases too, so only the growth during this case
        // is compared.
        const int before = log.Count("scheduler", 1, "Invalid config for");
        thread->ApplyThreadConfig();
        EXPECT_EQ(thread->GetOsThread()->IsPriorityLocked(), c.appliedNow) << name;
        EXPECT_EQ(thread->GetOsThread()->GetPriority(), c.appliedNow ? THREAD::PRIORITY_LOWEST : THREAD::PRIORITY_NORMAL)
            << name;
        if (c.deferredTo >= 0) {
            ASSERT_EQ(deferred.size(), 1u) << name;
            EXPECT_EQ(deferred[0].first, thread);
            EXPECT_EQ(static_cast<int>(deferred[0].second), c.deferredTo);
            // The callback merely records the request, so the priority is still normal here. This
            // call plays the part of the deferred moment arriving.
            thread->ApplyConfigNow();
            EXPECT_EQ(thread->GetOsThread()->GetPriority(), THREAD::PRIORITY_LOWEST) << name;
        } else {
            EXPECT_TRUE(deferred.empty()) << name;
        }
        EXPECT_EQ(log.Count("scheduler", 1, "Invalid config for") - before, c.invalid ? 1 : 0) << name;
        delete thread;
    }
    const std::string expected = "Invalid config for thread.cfg5. ApplyConfigAt unrecognized: Creation";
    EXPECT_EQ(log.Count("scheduler", 1, expected), 1) << log.Dump();

    // A started thread applies its section on itself.
    config.Set(u"thread.applied", u"win32_priority", u"below_normal");
    WORKER_THREAD* started = server_->GetThread("Applied");
    // The empty call gets its turn only after the thread's start-up, where the section is applied,
    // so the priority can be read afterwards.
    RunOn(started, []() {});
    EXPECT_EQ(started->GetOsThread()->GetPriority(), THREAD::PRIORITY_BELOW_NORMAL);
}

// A thread that reads its section while the configuration goes away: the
// lookup is replaced only once the reader is done with it, so the owner may
// destroy it as soon as the replacement returns.
TEST_F(ThreadServerTest, ReplacingTheConfigLookupWaitsForAThreadReadingIt) {
    class BLOCKING_CONFIG : public CONFIG_TEXT_LOOKUP {
    public:
        // The first read waits until the test releases it.
        bool GetText(const WSTRING&, const WSTRING&, WSTRING*) override {
            // exchange lets exactly one caller in. A second set_value on the same promise would
            // throw, and later reads must not block.
            if (!reading.exchange(true)) {
                entered.set_value();
                released.wait();
            }
            return false;
        }
        std::atomic<bool> reading{false};
        std::promise<void> entered;
        std::promise<void> release;
        // Members are initialised in the order of declaration, so this one has to stay below
        // release, whose future it takes.
        std::shared_future<void> released = release.get_future().share();
    };
    BLOCKING_CONFIG config;
    std::future<void> entered = config.entered.get_future();
    WORKER_THREAD::SetConfigLookup(&config);
    WORKER_THREAD* thread = server_->CreateThread("Reader", false);
    std::thread reader([thread]() { thread->ApplyThreadConfig(); });
    ASSERT_EQ(entered.wait_for(std::chrono::seconds(30)), std::future_status::ready);

    // Runs on its own thread because the replacement is expected to block. std::launch::async
    // matters: a deferred task would make wait_for report deferred instead of timeout.
    std::future<void> replaced = std::async(std::launch::async, []() { WORKER_THREAD::SetConfigLookup(nullptr); });
    EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "the lookup was replaced while a thread was reading it";
    config.release.set_value();
    EXPECT_EQ(replaced.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    reader.join();
    EXPECT_EQ(WORKER_THREAD::GetConfigLookup(), nullptr);
    delete thread;
}

namespace {

// Makes the handler's lifetime visible: the destructor counts deletions, which shows when the
// worker gives the object up. The counters belong to the test and must outlive the handler.
class COUNTED_HANDLER : public WAIT_HANDLER {
public:
    COUNTED_HANDLER(std::atomic<int>* signalled, std::atomic<int>* deleted)
        : signalled_(signalled), deleted_(deleted) {}
    ~COUNTED_HANDLER() override { ++*deleted_; }
    void OnSignalled() override { ++*signalled_; }

private:
    std::atomic<int>* signalled_;
    std::atomic<int>* deleted_;
};

}  // namespace

TEST_F(ThreadServerTest, WaitHandlersRunOnTheThreadAndARefusedHandleGivesAnEmptyHolder) {
    WORKER_THREAD* worker = server_->GetThread("waiter");
    std::atomic<int> signalled{0};
    std::atomic<int> deleted{0};
    platform::HANDLE event = platform::CreateEvent(false, false);
    CALLBACK_HOLDER second;
    CALLBACK_HOLDER holder = worker->AddWaitHandler(new COUNTED_HANDLER(&signalled, &deleted), event, 0, &second);
    EXPECT_FALSE(holder.IsEmpty());
    EXPECT_EQ(second.cookie, holder.cookie);
    platform::SetEvent(event);
    EXPECT_TRUE(WaitUntil([&]() { return signalled.load() == 1; }));
    // The handler is already deleted when Reset returns, so the next SetEvent finds nothing to
    // call and signalled stays 1.
    holder.Reset(2);
    EXPECT_EQ(deleted.load(), 1);
    platform::SetEvent(event);
    RunOn(worker, []() {});
    platform::Sleep(20);
    EXPECT_EQ(signalled.load(), 1);

    const platform::HANDLE refused[] = {nullptr, reinterpret_cast<platform::HANDLE>(~uintptr_t(0))};
    for (platform::HANDLE handle : refused) {
        // Begins non-empty on purpose, so that finding it empty afterwards shows that the refusal
        // cleared it.
        CALLBACK_HOLDER other(worker, &second);
        const int before = deleted.load();
        CALLBACK_HOLDER empty = worker->AddWaitHandler(new COUNTED_HANDLER(&signalled, &deleted), handle, 0, &other);
        EXPECT_TRUE(empty.IsEmpty());
        EXPECT_EQ(empty.cookie, nullptr);
        EXPECT_TRUE(other.IsEmpty());
        // AddWaitHandler deletes the handler even when it refuses the handle, so a caller must not
        // delete or use it after the call.
        EXPECT_EQ(deleted.load(), before + 1);
    }
    platform::CloseHandle(event);
}

}  // namespace thread_server_test
