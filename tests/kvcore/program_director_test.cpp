/*
 * Checks how the program director walks its phases up to Running: in what order callbacks run,
 * what holds a phase back, and what progress is reported. A test registers callbacks, locks or
 * listeners, starts the walk, pumps the main thread's loop to a phase and compares what was noted.
 * PumpToPhase shows that the walk gets on, PumpFor that it stays where it is. A holder that is
 * neither auto-released nor reset keeps the next phase from starting, and several of the tests
 * turn on that. The rest cover late registration, use from other threads, phase names and refused
 * input.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/clock.h"
#include "tests/kvcore/director_test_support.h"

using director_test::Call;
using director_test::DirectorTest;
using director_test::Listen;
using thread_test::THREAD_LOG;

namespace {

// Global because hooks are plain function pointers and cannot capture a test's locals; the test
// clears it before use.
std::vector<std::string> g_hookEvents;
void* g_hookArgument = nullptr;

void Hook100(void* argument) {
    g_hookArgument = argument;
    g_hookEvents.push_back("hook100");
}
void Hook150(void*) { g_hookEvents.push_back("hook150"); }

}  // namespace

// --- walk and order ---

TEST_F(DirectorTest, WithoutRegistrationsTheWalkReachesRunningAndStaysThere) {
    EXPECT_EQ(Phase(), PHASE_FIRST);
    PumpFor(20);
    EXPECT_EQ(Phase(), PHASE_FIRST) << "First waits for Start";
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    PumpFor(50);
    EXPECT_EQ(Phase(), PHASE_RUNNING) << "CloseStart is held until a close is requested";
    EXPECT_FALSE(director_->IsClosing());
}

TEST_F(DirectorTest, CallbacksRunByPriorityWithEqualOnesInRegistrationOrderAndHooksFirst) {
    g_hookEvents.clear();
    IMPLEMENTATION_REGISTRY registry;
    // Added in descending order, so the result shows sorting by priority, not by order of adding.
    registry.AddHooks(&Hook150, nullptr, 150);
    registry.AddHooks(&Hook100, nullptr, 100);
    Register(PHASE_PRE_INIT, 100, PHASE_AUTO_RELEASE, []() { g_hookEvents.push_back("a100"); });
    Register(PHASE_PRE_INIT, 100, PHASE_AUTO_RELEASE, []() { g_hookEvents.push_back("b100"); });
    Register(PHASE_PRE_INIT, 99, PHASE_AUTO_RELEASE, []() { g_hookEvents.push_back("c99"); });
    // Added after a100 and b100, yet hook100 must run before them: at equal priority hooks precede
    // callbacks, even those registered earlier. That gives c99 first, then hook100, a100, b100 and
    // d100 at 100, and hook150 last.
    director_->AddHookRegistry(PHASE_PRE_INIT, &registry);
    Register(PHASE_PRE_INIT, 100, PHASE_AUTO_RELEASE, []() { g_hookEvents.push_back("d100"); });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    EXPECT_EQ(g_hookEvents, (std::vector<std::string>{"c99", "hook100", "a100", "b100", "d100", "hook150"}));
    EXPECT_EQ(g_hookArgument, repository_) << "hooks are called with the repository";
}

TEST_F(DirectorTest, ACallbackWhoseHolderIsNeverResetStopsTheWalkBeforeTheNextPhase) {
    // Without PHASE_AUTO_RELEASE the returned holder stays filled after the callback ran, and the
    // walk waits for its reset.
    CALLBACK_HOLDER holder = Register(PHASE_CONFIG_READY, 100, 0, [this]() { events_.Add("ran"); });
    ASSERT_FALSE(holder.IsEmpty());
    director_->Start();
    ASSERT_TRUE(PumpUntil([this]() { return events_.Size() == 1; }));
    PumpFor(100);
    EXPECT_EQ(Phase(), PHASE_CONFIG_READY);
    // Only that holder held it.
    holder.Reset(0);
    EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
}

TEST_F(DirectorTest, ACallbackRegisteredForAWorkerRunsOnThatWorker) {
    WORKER_THREAD* worker = Worker("phase_worker");
    WORKER_THREAD* ranOn = nullptr;
    WORKER_THREAD* mainRanOn = nullptr;
    Register(PHASE_CONFIG_READY, 100, PHASE_AUTO_RELEASE, [&]() { ranOn = server_->CurrentThread(); }, worker);
    // No thread is named here, so this one must run on the main thread, which made the
    // registration.
    Register(PHASE_CONFIG_READY, 100, PHASE_AUTO_RELEASE, [&]() { mainRanOn = server_->CurrentThread(); });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    EXPECT_EQ(ranOn, worker);
    EXPECT_EQ(mainRanOn, main_);
}

// --- late registration ---

TEST_F(DirectorTest, ALateRegistrationWaitsBehindAPendingCallbackOfItsThreadOrRunsAtOnce) {
    // Both outlive the priority-10 callback that fills them, because behind has to be released
    // from the test body later.
    CALLBACK_HOLDER behind;
    CALLBACK_HOLDER atOnce;
    Register(PHASE_STARTUP, 10, PHASE_AUTO_RELEASE, [&]() {
        events_.Add("10");
        // The priority-50 callback of this thread is still pending.
        behind = Register(PHASE_STARTUP, 60, 0, [&]() { events_.Add("60"); });
        // Nothing pending on this thread comes before 40, so the callback runs inside Register,
        // ahead of "10 done", and the holder comes back empty. 60 sorts after the pending 50 and
        // is queued instead.
        atOnce = Register(PHASE_STARTUP, 40, 0, [&]() { events_.Add("40"); });
        events_.Add("10 done");
    });
    Register(PHASE_STARTUP, 50, PHASE_AUTO_RELEASE, [&]() { events_.Add("50"); });
    director_->Start();
    ASSERT_TRUE(PumpUntil([this]() { return events_.Size() == 5; }));
    EXPECT_EQ(events_.Get(), (std::vector<std::string>{"10", "40", "10 done", "50", "60"}));
    EXPECT_TRUE(atOnce.IsEmpty());
    ASSERT_FALSE(behind.IsEmpty());
    PumpFor(50);
    EXPECT_EQ(Phase(), PHASE_STARTUP) << "the queued one holds the next phase";
    behind.Reset(0);
    EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
}

TEST_F(DirectorTest, ARegistrationForAPassedPhaseRunsAtOnceAndGivesAnEmptyHolder) {
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    struct Case {
        DIRECTOR_PHASE phase;
        uint32_t flags;
    };
    // Two phases already passed and the current one, which has nothing pending; with and without
    // auto-release the outcome is the same.
    for (const Case& c : {Case{PHASE_CONFIG_READY, 0}, Case{PHASE_FIRST, PHASE_AUTO_RELEASE}, Case{PHASE_RUNNING, 0}}) {
        bool ran = false;
        CALLBACK_HOLDER holder = Register(c.phase, 100, c.flags, [&]() { ran = true; });
        // Checked without pumping, so the callback must have run inside Register.
        EXPECT_TRUE(ran) << "phase " << c.phase;
        EXPECT_TRUE(holder.IsEmpty()) << "phase " << c.phase;
    }
    PumpFor(20);
    EXPECT_EQ(Phase(), PHASE_RUNNING);
}

TEST_F(DirectorTest, RegistrationsFromAnotherThreadAreTakenUnderTheLock) {
    // Workers register and release concurrently while the walk goes on.
    WORKER_THREAD* worker = Worker("registrar");
    std::atomic<int> ran{0};
    constexpr int COUNT = 200;
    // The waiting call returns when the loop is through, so Start finds the full set registered.
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, [&]() {
        for (int i = 0; i < COUNT; ++i) {
            // Spreads the callbacks over phases 2 to 9 and priorities 0 to 6; i = 199 gives phase
            // 2 + 7 = 9 and priority 3. They all lie before Running, so the count is complete when
            // Running is reached.
            const PHASE_CALLBACK_SPEC spec{PHASE_FILE_SYS_INIT + i % 8, nullptr, PHASE_AUTO_RELEASE, i % 7};
            CALLBACK_HOLDER unused;
            director_->RegisterPhaseCallback(&unused, Call([&ran]() { ++ran; }), &spec);
        }
    });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    EXPECT_EQ(ran.load(), COUNT);
}

TEST_F(DirectorTest, AnotherThreadsUseHoldsOffTheDirectorsEndAndFindsNoneAfterIt) {
    // A worker starting its loop registers while the main thread ends the
    // director: the end waits for the registration.
    std::atomic<bool> taken{false};
    std::atomic<bool> stillThere{false};
    std::thread user([&]() {
        // While this object lives, the director must not be ended; it is destroyed when the thread
        // function returns, after the registration.
        PROGRAM_DIRECTOR_USE use;
        taken = true;
        platform::Sleep(100);  // the main thread is ending the director meanwhile
        stillThere = use.Get() == director_ && GetProgramDirector() == director_;
        if (!use.Get()) return;
        const PHASE_CALLBACK_SPEC spec{PHASE_RUNNING, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER unused;
        use.Get()->RegisterPhaseCallback(&unused, Call([]() {}), &spec);
    });
    while (!taken) platform::Sleep(1);
    // The spin above guarantees that the use is taken before the services are released, so the end
    // of the director overlaps with it.
    repository_->ReleaseService(IPROGRAM_DIRECTOR::NAME(), director_);
    repository_->ReleaseService(IEVENT_SERVER::NAME(), eventService_);
    repository_->ReleaseService(ITHREAD_SERVER::NAME(), threadService_);
    // Ends the director and has to wait here until the other thread's use is over.
    delete repository_;
    repository_ = nullptr;
    user.join();
    EXPECT_TRUE(stillThere) << "the director went while another thread used it";
    PROGRAM_DIRECTOR_USE after;
    EXPECT_EQ(after.Get(), nullptr) << "nothing to register once it is gone";
}

// --- locks and progress ---

TEST_F(DirectorTest, LockingAPassedPhaseIsLoggedAndGivesAnEmptyHolder) {
    THREAD_LOG log;
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    CALLBACK_HOLDER holder;
    director_->LockPhase(&holder, PHASE_STARTUP);
    EXPECT_TRUE(holder.IsEmpty());
    // 11 is Running, the current phase, and 4 is Startup.
    EXPECT_EQ(log.Count("scheduler", 1,
                        "Trying to lock a phase that is already passed! Current phase: 11, phase to lock: 4"),
              1)
        << log.Dump();
    holder.Reset(0);  // nothing
}

TEST_F(DirectorTest, LockingFirstIsAcceptedInEveryPhaseAndLetsGoOfNothing) {
    std::vector<DIRECTOR_PHASE> refused;
    for (DIRECTOR_PHASE phase = PHASE_FIRST; phase <= PHASE_RUNNING; ++phase) {
        // phase is captured by value, since the loop variable has moved on by the time the
        // callback runs.
        Register(phase, 100, PHASE_AUTO_RELEASE, [&, phase]() {
            CALLBACK_HOLDER lock;
            director_->LockPhase(&lock, PHASE_FIRST);
            if (lock.IsEmpty()) refused.push_back(phase);
            lock.Reset(0);
        });
    }
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    PumpFor(20);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(Phase(), PHASE_RUNNING) << "releasing a lock on First never goes back to it";
    // A lock on a phase still ahead holds it.
    CALLBACK_HOLDER closeStart;
    director_->LockPhase(&closeStart, PHASE_CLOSE_START);
    ASSERT_FALSE(closeStart.IsEmpty());
    // The request alone does not start the close: the lock on CloseStart keeps the walk at Running
    // until it is reset.
    director_->RequestClose(0, 1);
    PumpFor(50);
    EXPECT_EQ(Phase(), PHASE_RUNNING);
    closeStart.Reset(0);
    EXPECT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
}

TEST_F(DirectorTest, AnExplicitLockHoldsItsPhase) {
    CALLBACK_HOLDER lock;
    // Taken before Start, so the walk stops one phase short, at FileSysInit.
    director_->LockPhase(&lock, PHASE_CONFIG_READY);
    ASSERT_FALSE(lock.IsEmpty());
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_FILE_SYS_INIT));
    PumpFor(50);
    EXPECT_EQ(Phase(), PHASE_FILE_SYS_INIT);
    lock.Reset(0);
    EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
}

TEST_F(DirectorTest, ThePercentageIsZeroWithoutStartupCallbacks) {
    std::vector<PHASE_PROGRESS> entries;
    // With 1 as the second argument the listener is told of phase entries, with 0, as in the next
    // test, of steps for start-up callbacks.
    director_->AddProgressListener(Listen([&](const PHASE_PROGRESS& p) { entries.push_back(p); }), 1);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    ASSERT_EQ(entries.size(), 11u) << "one entry each for First to UIReady";
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].currentPhase, static_cast<DIRECTOR_PHASE>(i));
        // With no start-up callbacks the total is 0; the result must be 0, not a division by it.
        EXPECT_EQ(entries[i].percent, 0);
    }
}

TEST_F(DirectorTest, ThePercentageNeverDecreases) {
    std::vector<int32_t> entries;
    std::vector<PHASE_PROGRESS> steps;
    director_->AddProgressListener(Listen([&](const PHASE_PROGRESS& p) {
                                       // The percentage is noted before the early return, so a
                                       // value is kept for each phase entry reported.
                                       entries.push_back(p.percent);
                                       if (p.currentPhase != PHASE_FILE_SYS_INIT) return;
                                       // More start-up work appears: done / total drops to 1 / 4.
                                       for (int i = 0; i < 3; ++i) {
                                           // Registering from the listener raises the total while
                                           // the walk is on: 1 done of 1 was 100, 1 of 4 would be
                                           // 25, but the reported value must not fall.
                                           Register(PHASE_LANGUAGE_READY, 100, PHASE_AUTO_RELEASE, []() {});
                                       }
                                   }),
                                   1);
    director_->AddProgressListener(Listen([&](const PHASE_PROGRESS& p) { steps.push_back(p); }), 0);
    Register(PHASE_PRE_INIT, 100, PHASE_AUTO_RELEASE, []() {});
    Register(PHASE_RUNNING, 100, PHASE_AUTO_RELEASE, []() {});  // not a start-up callback
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    // First, PreInit: nothing done; FileSysInit: 1 of 1; then 1 of 4 keeps
    // the 100 already reported.
    EXPECT_EQ(entries, (std::vector<int32_t>{0, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100}));
    // One in PreInit and three in LanguageReady; the one in Running is left out.
    ASSERT_EQ(steps.size(), 4u) << "one step per start-up callback";
    EXPECT_EQ(steps[0].currentPhase, PHASE_PRE_INIT);
    // 0 rather than 100, so a step is reported before its own callback counts as done.
    EXPECT_EQ(steps[0].percent, 0);
    EXPECT_EQ(steps[1].currentPhase, PHASE_LANGUAGE_READY);
    EXPECT_EQ(steps[1].percent, 100);
    EXPECT_EQ(director_->GetProgress(), 100);
}

TEST_F(DirectorTest, ThePercentageCountsDoneStartupCallbacksAtPhaseEntry) {
    std::vector<int32_t> entries;
    director_->AddProgressListener(Listen([&](const PHASE_PROGRESS& p) { entries.push_back(p.percent); }), 1);
    Register(PHASE_PRE_INIT, 100, PHASE_AUTO_RELEASE, []() {});
    Register(PHASE_PRE_INIT, 100, PHASE_AUTO_RELEASE, []() {});
    // Still outstanding when ConfigReady and Startup are entered, which keeps both at 66.
    Register(PHASE_STARTUP, 100, PHASE_AUTO_RELEASE, []() {});
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    // 2 of 3 done when FileSysInit is entered (200 / 3 = 66), 3 of 3 from
    // PreLangReady on.
    EXPECT_EQ(entries, (std::vector<int32_t>{0, 0, 66, 66, 66, 100, 100, 100, 100, 100, 100}));
}

TEST_F(DirectorTest, PhaseNamesAreAsTabled) {
    // The position in the array is the phase number, 0 to 18.
    const char16_t* const names[] = {u"First",          u"PreInit",        u"FileSysInit",   u"ConfigReady",
                                     u"Startup",        u"PreLangReady",   u"LanguageReady", u"ContentReady",
                                     u"PrepareForUI",   u"LoadingUI",      u"UIReady",       u"Running",
                                     u"CloseStart",     u"CloseSignal",    u"NoMoreInput",   u"PreSingleThreaded",
                                     u"SingleThreaded", u"PreCanDestroy",  u"CanDestroy"};
    for (DIRECTOR_PHASE phase = 0; phase < PHASE_COUNT; ++phase) {
        WSTRING name;
        director_->GetPhaseName(&name, phase);
        EXPECT_EQ(name.Compare(names[phase]), 0) << phase << ": " << WideToUtf8(name.GetText()).GetText();
    }
    // Below the range, just past its last phase 18, and far beyond.
    for (DIRECTOR_PHASE phase : {-1, 19, 1000}) {
        // Prefilled, so an empty result proves that the call cleared the name.
        WSTRING name = WSTRING::ConstructLiteral(u"x");
        director_->GetPhaseName(&name, phase);
        EXPECT_TRUE(name.IsEmpty()) << phase;
    }
}

TEST_F(DirectorTest, NamedPhasesAreTheDocumentedNumbersAndNames) {
    // Hook registrations and callbacks name their phase; each name must stay
    // the number the walk enters and the name it reports.
    struct NAMED_PHASE {
        DIRECTOR_PHASE phase;
        // Written as a literal, so a constant that shifts is noticed; comparing the constants with
        // each other would not show it.
        DIRECTOR_PHASE number;
        const char16_t* name;
    };
    const NAMED_PHASE phases[] = {
        {PHASE_FIRST, 0, u"First"},
        {PHASE_PRE_INIT, 1, u"PreInit"},
        {PHASE_FILE_SYS_INIT, 2, u"FileSysInit"},
        {PHASE_CONFIG_READY, 3, u"ConfigReady"},
        {PHASE_STARTUP, 4, u"Startup"},
        {PHASE_PRE_LANG_READY, 5, u"PreLangReady"},
        {PHASE_LANGUAGE_READY, 6, u"LanguageReady"},
        {PHASE_CONTENT_READY, 7, u"ContentReady"},
        {PHASE_PREPARE_FOR_UI, 8, u"PrepareForUI"},
        {PHASE_LOADING_UI, 9, u"LoadingUI"},
        {PHASE_UI_READY, 10, u"UIReady"},
        {PHASE_RUNNING, 11, u"Running"},
        {PHASE_CLOSE_START, 12, u"CloseStart"},
        {PHASE_CLOSE_SIGNAL, 13, u"CloseSignal"},
        {PHASE_NO_MORE_INPUT, 14, u"NoMoreInput"},
        {PHASE_PRE_SINGLE_THREADED, 15, u"PreSingleThreaded"},
        {PHASE_SINGLE_THREADED, 16, u"SingleThreaded"},
        {PHASE_PRE_CAN_DESTROY, 17, u"PreCanDestroy"},
        {PHASE_CAN_DESTROY, 18, u"CanDestroy"},
    };
    for (const NAMED_PHASE& entry : phases) {
        EXPECT_EQ(entry.phase, entry.number) << WideToUtf8(entry.name).GetText();
        WSTRING name;
        director_->GetPhaseName(&name, entry.phase);
        EXPECT_EQ(name.Compare(entry.name), 0) << entry.number << ": " << WideToUtf8(name.GetText()).GetText();
    }
    // One past the last phase, 18; PHASE_NONE has the same value and so names no phase of the
    // walk.
    EXPECT_EQ(PHASE_COUNT, 19);
    EXPECT_EQ(PHASE_NONE, 19);
    // One hook registry per start-up phase up to Running.
    EXPECT_EQ(IMPLEMENTATION_REGISTRY::REGISTRY_COUNT, PHASE_RUNNING + 1);
}

TEST_F(DirectorTest, BadRegistrationsAreRefusedAndLogged) {
    THREAD_LOG log;
    bool ran = false;
    const PHASE_CALLBACK_SPEC spec{PHASE_COUNT, nullptr, 0, 100};
    // Starts out filled, so being empty afterwards shows that the refusal cleared it.
    CALLBACK_HOLDER holder(nullptr, reinterpret_cast<void*>(1));
    director_->RegisterPhaseCallback(&holder, Call([&]() { ran = true; }), &spec);
    EXPECT_TRUE(holder.IsEmpty());
    director_->LockPhase(&holder, -1);
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.Count("scheduler", 1, "invalid phase 19"), 1) << log.Dump();
    EXPECT_EQ(log.Count("scheduler", 1, "invalid phase -1"), 1) << log.Dump();
    // Refused calls must leave nothing behind that holds a phase back.
    director_->Start();
    EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
}
