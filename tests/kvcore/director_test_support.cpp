/*
 * Gives director tests a working repository and lets them pass plain functions where the director
 * expects callback objects. SetUpDirector picks the start-up scheduler, builds the repository and
 * then takes the thread server, the event server and the director from it, in that order; TearDown
 * gives them back in reverse. The pump functions process the main thread's messages on the calling
 * thread, so a test has to pump for posted work to run. The start-up scheduler is static state of
 * REPOSITORY, which is why both TearDown and BARE_DIRECTOR put it back.
 */
#include "tests/kvcore/director_test_support.h"

#include "kvcore/implementation/startup_job.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace director_test {

namespace {

class FUNCTION_CALLBACK : public PHASE_CALLBACK {
public:
    explicit FUNCTION_CALLBACK(std::function<void()> function) : function_(std::move(function)) {}
    void Invoke() override { function_(); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<void()> function_;
};

class FUNCTION_LISTENER : public PROGRESS_LISTENER {
public:
    explicit FUNCTION_LISTENER(std::function<void(const PHASE_PROGRESS&)> function) : function_(std::move(function)) {}
    // Dereferences the progress record without a check, so a listener made by Listen needs a
    // non-null one.
    void Invoke(const PHASE_PROGRESS* progress) override { function_(*progress); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<void(const PHASE_PROGRESS&)> function_;
};

}  // namespace

BARE_DIRECTOR::BARE_DIRECTOR(REPOSITORY* repository) : repository_(repository) {
    threads_ = repository_->GetService(ITHREAD_SERVER::NAME());
    // With no scheduler set, creating the director does not start the repository's start-up job.
    // The scheduler is set again right after, whatever it was before.
    REPOSITORY::SetStartupScheduler(nullptr);
    director_ = static_cast<PROGRAM_DIRECTOR*>(repository_->GetService(IPROGRAM_DIRECTOR::NAME()));
    REPOSITORY::SetStartupScheduler(&ScheduleRepositoryStartup);
}

BARE_DIRECTOR::~BARE_DIRECTOR() {
    // Released in the reverse order of the constructor, so the director goes before the thread
    // server it needs. A service that was not obtained is skipped.
    if (director_) repository_->ReleaseService(IPROGRAM_DIRECTOR::NAME(), director_);
    if (threads_) repository_->ReleaseService(ITHREAD_SERVER::NAME(), threads_);
}

PHASE_CALLBACK* Call(std::function<void()> function) {
    return new FUNCTION_CALLBACK(std::move(function));
}

PROGRESS_LISTENER* Listen(std::function<void(const PHASE_PROGRESS&)> function) {
    return new FUNCTION_LISTENER(std::move(function));
}

void DirectorTest::SetUpDirector(bool withStartupJob) {
    // Chosen before the repository exists, so the choice already holds when the services are
    // created below.
    REPOSITORY::SetStartupScheduler(withStartupJob ? &ScheduleRepositoryStartup : nullptr);
    executable_.library = nullptr;
    executable_.fileName = WSTRING::ConstructLiteral(u"NA");
    executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
    repository_ = new REPOSITORY(&executable_);
    // The thread server first: its main thread is the test's thread.
    threadService_ = repository_->GetService(ITHREAD_SERVER::NAME());
    eventService_ = repository_->GetService(IEVENT_SERVER::NAME());
    server_ = GetThreadServer();
    ASSERT_NE(server_, nullptr);
    main_ = server_->GetMainThread();
    director_ = static_cast<PROGRAM_DIRECTOR*>(repository_->GetService(IPROGRAM_DIRECTOR::NAME()));
    ASSERT_NE(director_, nullptr);
    ASSERT_EQ(GetProgramDirector(), director_);
}

WORKER_THREAD* DirectorTest::Worker(const char* name) {
    WORKER_THREAD* worker = server_->GetThread(name);
    workers_.push_back(worker);
    return worker;
}

void DirectorTest::TearDown() {
    // The workers belong to the thread server, so their subscriptions have to go while that server
    // and the event server are still held.
    for (WORKER_THREAD* worker : workers_) worker->GetLoop()->GetTimers()->ClearSubscriptions();
    workers_.clear();
    if (repository_) {
        repository_->ReleaseService(IPROGRAM_DIRECTOR::NAME(), director_);
        repository_->ReleaseService(IEVENT_SERVER::NAME(), eventService_);
        repository_->ReleaseService(ITHREAD_SERVER::NAME(), threadService_);
        delete repository_;
        repository_ = nullptr;
    }
    REPOSITORY::SetStartupScheduler(&ScheduleRepositoryStartup);
    EXPECT_EQ(GetProgramDirector(), nullptr);
}

CALLBACK_HOLDER DirectorTest::Register(DIRECTOR_PHASE phase, int32_t priority, uint32_t flags,
                                       std::function<void()> function, WORKER_THREAD* thread) {
    // The fields go in the order phase, thread, flags, priority, which differs from the parameter
    // order of Register.
    const PHASE_CALLBACK_SPEC spec{phase, thread, flags, priority};
    CALLBACK_HOLDER holder;
    director_->RegisterPhaseCallback(&holder, Call(std::move(function)), &spec);
    return holder;
}

bool DirectorTest::PumpUntil(const std::function<bool()>& condition, uint32_t timeoutMs) {
    const uint64_t deadline = platform::GetTickCount64() + timeoutMs;
    while (!condition()) {
        // The condition is tested before the time, so one that already holds gives true without
        // pumping, even with a timeout of 0.
        if (platform::GetTickCount64() > deadline) return false;
        main_->ProcessMessages();
        platform::Sleep(1);
    }
    return true;
}

void DirectorTest::PumpFor(uint32_t ms) {
    const uint64_t deadline = platform::GetTickCount64() + ms;
    // Runs for the whole time even when the queue is empty, which lets a test show that something
    // does not happen.
    while (platform::GetTickCount64() <= deadline) {
        main_->ProcessMessages();
        platform::Sleep(1);
    }
}

}  // namespace director_test
