/*
 * Checks how the program director closes: from a close request, through the close phases, to
 * CanDestroy. The close tests register callbacks that note what ran, request a close during
 * start-up, at Running or from a worker, and then compare the notes with the expected order,
 * threads and codes. CLOSE_RECORD collects the payloads of the two close events, while a
 * process-wide counter linked into the director's cleanup chain shows that cleanup ran once. The
 * last test swaps the fixture's director for one with the start-up job and uses a capturing log
 * target to see which lines the logger replays.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/log_sink.h"
#include "basic/log_target_kinds.h"
#include "basic/thread.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/clock.h"
#include "tests/kvcore/director_test_support.h"

using director_test::DirectorTest;

namespace {

// What the close events delivered.
struct CLOSE_RECORD {
    std::vector<SHUTDOWN_INITIATED_PAYLOAD> shutdowns;
    std::vector<int32_t> closeCodes;
    // Filled together with shutdowns, so equal indexes belong to the same event.
    std::vector<WORKER_THREAD*> shutdownThreads;
    CALLBACK_HOLDER shutdownHolder;
    CALLBACK_HOLDER closeHolder;

    // The callbacks carry a pointer to this record, so their holders are reset before it goes
    // away.
    ~CLOSE_RECORD() {
        shutdownHolder.Reset(0);
        closeHolder.Reset(0);
    }

    static void OnShutdown(CLOSE_RECORD* record, const SHUTDOWN_INITIATED_PAYLOAD* payload) {
        record->shutdowns.push_back(*payload);
        record->shutdownThreads.push_back(GetThreadServer()->CurrentThread());
    }
    static void OnClose(CLOSE_RECORD* record, const int32_t* code) { record->closeCodes.push_back(*code); }

    void Connect() {
        IEVENT_SERVER* server = GetGlobalEventServer();
        ASSERT_NE(server, nullptr);
        SHUTDOWN_INITIATED::Connect(server, &shutdownHolder, NewCallback(this, &OnShutdown), nullptr, 100);
        APPLICATION_CLOSE::Connect(server, &closeHolder, NewCallback(this, &OnClose), nullptr, 100);
    }
};

// Counts for the whole process, so a test takes the value beforehand and expects one more: the
// absolute number depends on which tests ran earlier.
std::atomic<int> g_cleanups{0};
int CountCleanup() {
    ++g_cleanups;
    return 0;
}
CLEANUP_NODE g_cleanupNode{0, &CountCleanup};
CLEANUP_REGISTRATION g_cleanupLink(&g_directorCleanupChain, &g_cleanupNode);

// A log destination kind that keeps the texts of its lines.
std::mutex g_capturedMutex;
// Read, written and cleared under g_capturedMutex.
std::vector<std::string> g_captured;

// Stores what reaches Write without a filter of its own; a line absent from g_captured was dropped
// before this class saw it.
class CAPTURE_TARGET : public LOG_TARGET {
public:
    CAPTURE_TARGET(int32_t level, const char* filter) : LOG_TARGET(level, filter) {}
    void Write(const LOG_LINE& line) override {
        std::lock_guard<std::mutex> guard(g_capturedMutex);
        g_captured.push_back(line.text);
    }
    const char* GetName() const override { return "director_capture"; }
};

class CAPTURE_FACTORY : public LOG_TARGET_FACTORY {
public:
    // The new target is handed over without a pointer being kept here, so releasing it is up to
    // the caller.
    LOG_TARGET* Create(int32_t level, const char* filter, const char*) override {
        return new CAPTURE_TARGET(level, filter);
    }
};

class CAPTURE_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        // Answers a single key and returns false for the rest, leaving value untouched. The text
        // starts with the kind name under which the test adds the factory, followed by the one
        // channel whose lines are expected.
        if (section.Compare(u"debug") != 0 || key.Compare(u"log_1") != 0) return false;
        *value = WSTRING::ConstructLiteral(u"director_capture:main:5");
        return true;
    }
};

}  // namespace

TEST_F(DirectorTest, ACloseDuringStartupSkipsTheRestOfStartupAndWalksToCanDestroy) {
    CLOSE_RECORD record;
    record.Connect();
    const int cleanupsBefore = g_cleanups.load();
    Register(PHASE_FILE_SYS_INIT, 100, PHASE_AUTO_RELEASE, [this]() {
        events_.Add("close requested");
        // Reason 5 and close code 7 must be the pair in the shutdown payload, and 7 the code in
        // the close event; the 9s of the second call must appear nowhere.
        director_->RequestClose(5, 7);
        director_->RequestClose(9, 9);  // ignored
    });
    // Same phase but a later priority than the request, so even the phase under way is cut short.
    Register(PHASE_FILE_SYS_INIT, 200, PHASE_AUTO_RELEASE, [this]() { events_.Add("FileSysInit 200"); });
    for (DIRECTOR_PHASE phase : {PHASE_CONFIG_READY, PHASE_UI_READY, PHASE_RUNNING}) {
        Register(phase, 100, PHASE_AUTO_RELEASE, [this]() { events_.Add("start-up callback"); });
    }
    // Not auto-released: taken off and skipped; it does not hold the close.
    CALLBACK_HOLDER held = Register(PHASE_STARTUP, 100, 0, [this]() { events_.Add("start-up callback"); });
    Register(PHASE_CLOSE_START, 100, PHASE_AUTO_RELEASE, [this]() { events_.Add("CloseStart"); });
    Register(PHASE_CLOSE_SIGNAL, 100, PHASE_AUTO_RELEASE, [&]() {
        // Writing the number of close codes into the text shows whether the close event had
        // already fired: 1 means yes, 0 no.
        events_.Add("CloseSignal " + std::to_string(record.closeCodes.size()));
    });
    Register(PHASE_CAN_DESTROY, 50, PHASE_AUTO_RELEASE, [this]() { events_.Add("CanDestroy"); });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CAN_DESTROY)) << "a skipped callback must not hold the close";
    held.Reset(0);  // the registrant's late release is still accepted
    PumpFor(20);

    // The director's own CloseSignal callback was registered first.
    EXPECT_EQ(events_.Get(), (std::vector<std::string>{"close requested", "CloseStart", "CloseSignal 1",
                                                       "CanDestroy"}));
    EXPECT_TRUE(director_->IsClosing());
    ASSERT_EQ(record.shutdowns.size(), 1u);
    EXPECT_EQ(record.shutdowns[0].reason, 5);
    EXPECT_EQ(record.shutdowns[0].closeCode, 7);
    EXPECT_EQ(record.closeCodes, (std::vector<int32_t>{7}));
    EXPECT_EQ(g_cleanups.load(), cleanupsBefore + 1);
    // The main window is closed: with no window the quit reached the main
    // thread's loop.
    EXPECT_FALSE(main_->GetLoop()->IsRunning());
}

// Start-up registrations without auto-release that let go of their node in
// their own callback: skipped after a close, they would hold their next
// phase for ever and the program would never end. Among them one of the
// phase the close was requested in, and one on a worker.
TEST_F(DirectorTest, SkippedStartupCallbacksThatReleaseThemselvesDoNotStopTheClose) {
    WORKER_THREAD* worker = Worker("skipped_worker");
    struct CASE {
        DIRECTOR_PHASE phase;
        WORKER_THREAD* thread;
    };
    const CASE cases[] = {{PHASE_STARTUP, nullptr},   {PHASE_STARTUP, worker},       {PHASE_LANGUAGE_READY, nullptr},
                          {PHASE_UI_READY, nullptr},  {PHASE_RUNNING, nullptr},      {PHASE_RUNNING, worker}};
    constexpr size_t COUNT = sizeof(cases) / sizeof(cases[0]);
    CALLBACK_HOLDER holders[COUNT];
    std::atomic<int> invoked{0};
    // Priority 50 lies ahead of the cases at 100, so those of Startup are skipped too.
    Register(PHASE_STARTUP, 50, PHASE_AUTO_RELEASE, [this]() { director_->RequestClose(0, 1); });
    for (size_t i = 0; i < COUNT; ++i) {
        // The flags are 0, so during the walk nothing but the callback itself would reset its
        // holder. Each one captures its own index by value and the array by reference, so the
        // array has to outlive the walk.
        holders[i] = Register(
            cases[i].phase, 100, 0,
            [&holders, &invoked, i]() {
                ++invoked;
                holders[i].Reset(0);
            },
            cases[i].thread);
    }
    std::atomic<bool> destroyed{false};
    Register(PHASE_CAN_DESTROY, 50, PHASE_AUTO_RELEASE, [&destroyed]() { destroyed = true; });
    director_->Start();
    ASSERT_TRUE(PumpUntil([&destroyed]() { return destroyed.load(); })) << "the close stopped at phase " << Phase();
    EXPECT_EQ(invoked.load(), 0);
    // The registrants' holders stay valid: resetting them later lets go of
    // what is left and nothing else.
    for (CALLBACK_HOLDER& holder : holders) holder.Reset(0);
    EXPECT_EQ(Phase(), PHASE_CAN_DESTROY);
}

TEST_F(DirectorTest, ACloseRequestedOnAnotherThreadIsPostedToTheMainThread) {
    CLOSE_RECORD record;
    record.Connect();
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    WORKER_THREAD* worker = Worker("closer");
    // CALL_WAIT returns once the request has been made on the worker. The main thread has not
    // pumped since, so the shutdown event must still be outstanding on the next line.
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, [this]() { director_->RequestClose(3, 4); });
    EXPECT_TRUE(record.shutdowns.empty()) << "not fired on the requesting thread";
    ASSERT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
    ASSERT_EQ(record.shutdownThreads.size(), 1u);
    EXPECT_EQ(record.shutdownThreads[0], main_);
    EXPECT_EQ(record.closeCodes, (std::vector<int32_t>{4}));
}

TEST_F(DirectorTest, TheRealMainLoopRunsTheCloseWalkWithItsWorkersAndEndsAtCanDestroy) {
    WORKER_THREAD* worker = Worker("closing_worker");
    // The worker's loop runs and has registered its close callbacks.
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, []() {});
    // Atomic because the worker's timers count while the main thread reads.
    std::atomic<int> plainFires{0};
    std::atomic<int> keptFires{0};
    TIMER_SPEC plain{5, 0, nullptr};
    TIMER_SPEC kept{5, TIMER_SPEC::KEEP_AFTER_CLOSE, nullptr};
    CALLBACK_HOLDER plainTimer = worker->AddTimer(
        NewCallback(&plainFires, +[](std::atomic<int>* n, const TIMER_PAYLOAD*) { ++*n; }), &plain, 0, nullptr);
    CALLBACK_HOLDER keptTimer = worker->AddTimer(
        NewCallback(&keptFires, +[](std::atomic<int>* n, const TIMER_PAYLOAD*) { ++*n; }), &kept, 0, nullptr);
    const int cleanupsBefore = g_cleanups.load();

    Register(PHASE_RUNNING, 100, PHASE_AUTO_RELEASE, [&]() {
        // Blocks the main thread until both timers have fired at least once; a count that stands
        // still later then means stopped, not never started.
        ASSERT_TRUE(thread_test::WaitUntil([&]() { return plainFires > 0 && keptFires > 0; }));
        director_->RequestClose(0, 1);
    });
    int plainAtCheck = -1;
    int plainLater = -1;
    int keptAtCheck = -1;
    int keptLater = -1;
    Register(PHASE_NO_MORE_INPUT, 100, PHASE_AUTO_RELEASE, [&]() {
        // CloseSignal has passed by now. The first sleep lets a fire already under way finish,
        // then the counts are taken twice: the plain one must be equal, the kept one larger.
        platform::Sleep(30);
        plainAtCheck = plainFires;
        keptAtCheck = keptFires;
        platform::Sleep(100);
        plainLater = plainFires;
        keptLater = keptFires;
    });
    bool delegated = false;
    WORKER_THREAD* postedRanOn = nullptr;
    WORKER_THREAD* workerCallbackRanOn = nullptr;
    Register(PHASE_SINGLE_THREADED, 100, PHASE_AUTO_RELEASE, [&]() {
        delegated = worker->IsDelegated();
        // Posted instead of called directly, so the lambda runs when the main thread next serves
        // the worker's queue, not within this callback.
        WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_ALWAYS_POST,
                                    [&]() { postedRanOn = server_->CurrentThread(); });
    });
    Register(PHASE_SINGLE_THREADED, 100, PHASE_AUTO_RELEASE,
             [&]() { workerCallbackRanOn = server_->CurrentThread(); }, worker);
    // Sampled during the walk, since after RunMainThread returns postedRanOn no longer tells when
    // the call ran.
    bool postedBeforePreCanDestroy = false;
    Register(PHASE_PRE_CAN_DESTROY, 100, PHASE_AUTO_RELEASE,
             [&]() { postedBeforePreCanDestroy = postedRanOn != nullptr; });

    director_->Start();
    THREAD shellThread("main", nullptr);
    server_->RunMainThread(&shellThread);  // returns after the quit

    EXPECT_EQ(Phase(), PHASE_CAN_DESTROY);
    EXPECT_EQ(g_cleanups.load(), cleanupsBefore + 1);
    EXPECT_EQ(plainLater, plainAtCheck) << "timers without KEEP_AFTER_CLOSE stop at CloseSignal";
    EXPECT_GT(keptLater, keptAtCheck) << "timers with KEEP_AFTER_CLOSE keep firing";
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_TRUE(delegated) << "the worker's queue passed to the main thread at PreSingleThreaded";
    EXPECT_EQ(postedRanOn, main_);
    EXPECT_TRUE(postedBeforePreCanDestroy);
    EXPECT_EQ(workerCallbackRanOn, main_) << "a stopped worker's callbacks run on the main thread";
    EXPECT_TRUE(server_->IsSingleThreaded());
    // The handed-over worker's registrations are undone on this thread.
    plainTimer.Reset(0);
    keptTimer.Reset(0);
}

TEST_F(DirectorTest, TheStartupJobRunsTheRegistriesAndTheLoggerReplaysItsStartupLines) {
    // Again, with the repository's start-up job.
    TearDown();
    // Ends the current logging set-up, so the line logged below comes before the new configuration
    // and has to be held back for replay.
    DEBUG_LOGGER::Shutdown();
    // Static, because the kinds registry is given its address and the test never takes it back.
    static CAPTURE_FACTORY factory;
    LOG_TARGET_KINDS::Get().Add("director_capture", &factory);
    {
        std::lock_guard<std::mutex> guard(g_capturedMutex);
        g_captured.clear();
    }
    CAPTURE_CONFIG config;
    SetConfigTextLookup(&config);
    LOG(main, 2, "director test: logged before ConfigReady");
    SetUpDirector(true);

    bool configuredBefore = true;
    Register(PHASE_CONFIG_READY, 100, PHASE_AUTO_RELEASE, [&]() {
        std::lock_guard<std::mutex> guard(g_capturedMutex);
        // A line captured by now proves that the logger was configured and had replayed early
        // lines before this priority was reached.
        configuredBefore = !g_captured.empty();
    });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    LOG(main, 2, "director test: logged at Running");
    LOG(repo, 2, "director test: another channel");
    DEBUG_LOGGER::Shutdown();
    // The lookup points to a local object and is cleared before that goes out of scope.
    SetConfigTextLookup(nullptr);

    EXPECT_TRUE(configuredBefore) << "the logger is configured ahead of priority 100";
    // Locked after the last LOG and the shutdown: Write takes the same non-recursive mutex, so
    // logging on this thread under the guard could block it for good.
    std::lock_guard<std::mutex> guard(g_capturedMutex);
    std::string all;
    for (const std::string& line : g_captured) all += line + "\n";
    EXPECT_NE(all.find("director test: logged before ConfigReady"), std::string::npos) << all;
    EXPECT_NE(all.find("director test: logged at Running"), std::string::npos) << all;
    EXPECT_EQ(all.find("director test: another channel"), std::string::npos) << all;
}
