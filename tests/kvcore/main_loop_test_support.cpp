/*
 * Puts the main loop on fake time and builds the program around it. A factory registered with the
 * repository supplies the fake reactor, and the main thread picks it up when the director creates
 * the thread server. From then on a wait either reports a handle that is really signalled or moves
 * the fake clock and returns at once. SetUp therefore has a fixed order: clock, log and
 * configuration first, then the repository and its reactor entry, then the services. TearDown goes
 * the other way, as the services still use those objects while they shut down.
 */
#include "tests/kvcore/main_loop_test_support.h"

#include "basic/implementation_registry.h"
#include "basic/thread.h"
#include "kvcore/implementation/frame_pacer.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/startup_job.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/imain_thread_reactor.h"
#include "kvcore/interface/isysmodel.h"
#include "platform/wait.h"

namespace main_loop_test {

namespace {

// The factory's Create takes no arguments, so the fixture passes its clock through this pointer.
// It is set before the repository exists and cleared after the repository is gone.
thread_test::FAKE_CLOCK* g_clock = nullptr;

class TEST_REACTOR_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return g_clock ? new TEST_MAIN_THREAD_REACTOR(g_clock) : nullptr; }
};

// Lives as long as the process because the static entry in SetUp keeps its address for each
// repository built.
TEST_REACTOR_FACTORY g_reactorFactory;

class FUNCTION_CALLBACK : public PHASE_CALLBACK {
public:
    explicit FUNCTION_CALLBACK(std::function<void()> function) : function_(std::move(function)) {}
    void Invoke() override { function_(); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<void()> function_;
};

}  // namespace

uint32_t FAKE_TIME_REACTOR::Wait(uint32_t n, uint32_t timeoutMs) {
    // Recorded before the hook and the poll, so a wait is listed whatever its result, with the
    // time at which it began.
    waits.push_back(WAIT{clock_->Now(), timeoutMs});
    if (onWait) onWait(timeoutMs);
    // The entry just added counts too: with a limit of 2000000 it is wait 2000001 that stops the
    // loop.
    if (waits.size() > maxWaits) {
        ADD_FAILURE() << "runaway loop stopped";
        if (THREAD_SERVER* server = GetThreadServer()) static_cast<MAIN_THREAD*>(server->GetMainThread())->StopMainLoop();
        // A loop that is waiting for the suspend flag to clear would otherwise go on in spite of
        // the stop.
        MAIN_LOOP_SUSPEND_FLAG.store(0);
        return WAIT_TIMEOUT;
    }
    if (n > 0) {
        // Polls without sleeping. A signalled handle is reported with the clock unchanged, so real
        // events take no fake time.
        const uint32_t polled = WAIT_REACTOR::Wait(n, 0);
        if (polled != WAIT_TIMEOUT) return polled;
    }
    if (timeoutMs == platform::INFINITE) {
        // The value n is one past the last handle index and stands for a handled message. The
        // clock is left alone here; a test that needs time to pass advances it in the hook.
        return onInfinite && onInfinite() ? n : WAIT_TIMEOUT;
    }
    // For example, a time-out of 60 with nothing signalled moves the clock on by 60 ms.
    clock_->Advance(timeoutMs == 0 ? zeroStep : timeoutMs);
    return WAIT_TIMEOUT;
}

// The members are built in the order clock, reactor, controller, loop, so what the loop is given
// here already exists.
LOOP_HARNESS::LOOP_HARNESS(uint64_t start) : clock(start), reactor(&clock), loop(&reactor) {
    loop.SetScheduleController(&controller);
}

LOOP_HARNESS::~LOOP_HARNESS() {
    // Detaches the controller while both objects are still alive.
    loop.SetScheduleController(nullptr);
}

// Can be called again after a setting has changed; the new values take effect from then on.
void LOOP_HARNESS::Configure() {
    loop.GetFramePacer()->ReadConfig();
    loop.GetIdleScheduler()->ReadConfig();
    controller.ReadConfig();
}

void LOOP_HARNESS::Rounds(int n) {
    for (int i = 0; i < n; ++i) loop.RunRound();
}

void MainLoopDirectorTest::SetUp() {
    clock_.reset(new thread_test::FAKE_CLOCK(1000000));
    log_.reset(new thread_test::THREAD_LOG);
    config_.reset(new config_test::TEST_CONFIG);
    // The logger keeps its capture when the configuration is applied again.
    config_->Set(u"debug", u"log_1", u"test_capture:main,scheduler:5");
    g_clock = clock_.get();
    // Keeps the repository from scheduling its own startup, so nothing moves until a test calls
    // Start. TearDown puts the scheduler back.
    REPOSITORY::SetStartupScheduler(nullptr);
    executable_.library = nullptr;
    executable_.fileName = WSTRING::ConstructLiteral(u"NA");
    executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
    repository_ = new REPOSITORY(&executable_);
    // Shut down last, after the thread server whose loop waits in it.
    static const IMPL_ENTRY entry{&g_reactorFactory, &IMAIN_THREAD_REACTOR::NAME(), "TEST_MAIN_THREAD_REACTOR",
                                  ImplFlagsWithShutdownOrder(0, 0)};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
    // The program's own reactor (also class 0) would come first.
    repository_->RemoveImplementation("IMAIN_THREAD_REACTOR::NAME()", "MAIN_THREAD_REACTOR");
    eventService_ = repository_->GetService(IEVENT_SERVER::NAME());
    sysModel_ = repository_->GetService(ISYSMODEL::NAME());
    // The director makes the thread server, whose main thread builds its
    // loop on the fake reactor.
    director_ = static_cast<PROGRAM_DIRECTOR*>(repository_->GetService(IPROGRAM_DIRECTOR::NAME()));
    // A fatal failure in SetUp skips the test body but not TearDown, hence the null checks there.
    ASSERT_NE(director_, nullptr);
    server_ = GetThreadServer();
    ASSERT_NE(server_, nullptr);
    main_ = static_cast<MAIN_THREAD*>(server_->GetMainThread());
    ASSERT_NE(Reactor(), nullptr) << "the main thread waits in the fake reactor";
}

void MainLoopDirectorTest::TearDown() {
    // The flag is global, so a value left by one test would suspend the loop of the next.
    MAIN_LOOP_SUSPEND_FLAG.store(0);
    // A walk that stopped before SingleThreaded leaves the loop's event
    // subscriptions; the event server goes first at shutdown.
    if (main_ && Loop()) Loop()->OnSingleThreaded();
    for (WORKER_THREAD* worker : workers_) worker->GetLoop()->GetTimers()->ClearSubscriptions();
    workers_.clear();
    if (repository_) {
        repository_->ReleaseService(IPROGRAM_DIRECTOR::NAME(), director_);
        repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
        repository_->ReleaseService(IEVENT_SERVER::NAME(), eventService_);
        // Destroys the services while the clock, log and configuration they use still exist.
        delete repository_;
        repository_ = nullptr;
    }
    REPOSITORY::SetStartupScheduler(&ScheduleRepositoryStartup);
    g_clock = nullptr;
    config_.reset();
    log_.reset();
    clock_.reset();
}

// The cast is valid because SetUp leaves the test's factory as the source of this service.
TEST_MAIN_THREAD_REACTOR* MainLoopDirectorTest::ReactorService() const {
    return main_ ? static_cast<TEST_MAIN_THREAD_REACTOR*>(main_->GetReactorService()) : nullptr;
}

FAKE_TIME_REACTOR* MainLoopDirectorTest::Reactor() const {
    TEST_MAIN_THREAD_REACTOR* service = ReactorService();
    return service ? &service->reactor : nullptr;
}

CALLBACK_HOLDER MainLoopDirectorTest::Register(DIRECTOR_PHASE phase, int32_t priority, std::function<void()> function,
                                               uint32_t flags) {
    const PHASE_CALLBACK_SPEC spec{phase, nullptr, flags, priority};
    CALLBACK_HOLDER holder;
    director_->RegisterPhaseCallback(&holder, new FUNCTION_CALLBACK(std::move(function)), &spec);
    return holder;
}

// The condition is checked before a round, so one that already holds runs none. The check after
// the last round lets that round count too.
bool MainLoopDirectorTest::RoundsUntil(const std::function<bool()>& condition, int maxRounds) {
    for (int i = 0; i < maxRounds; ++i) {
        if (condition()) return true;
        Loop()->RunRound();
    }
    return condition();
}

void MainLoopDirectorTest::RunMainThread() {
    // Must outlive the call below, which does not return until the main thread's life is over.
    THREAD shellThread("main", nullptr);
    server_->RunMainThread(&shellThread);
}

}  // namespace main_loop_test
