/*
 * Creates and tracks framework threads, with the map of named threads, the main thread pointer and
 * the name counter kept under one lock. Init publishes the process-wide pointer and then builds
 * the main thread. RunMainThread registers two shutdown callbacks before it enters the main loop:
 * one ends that loop, the other stops the threads in the map and moves their queues. CreateThread
 * does not enter its threads in the map, so neither that shutdown step nor the destructor deals
 * with them.
 */
#include "kvcore/implementation/thread_server.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/string_format.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/service_ref.h"
#include "platform/thread_slots.h"

DEFINE_INTERFACE_NAME(ITHREAD_SERVER)

namespace {

std::atomic<THREAD_SERVER*> g_threadServer{nullptr};

class THREAD_SERVER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override {
        THREAD_SERVER* server = new THREAD_SERVER;
        // Runs after construction, so GetThreadServer does not return this server before its
        // members are built.
        server->Init();
        return server;
    }
};

THREAD_SERVER_FACTORY g_factory;
// Class 3 with shutdown order 1.
IMPL_REGISTRATION g_registration(&g_factory, &ITHREAD_SERVER::NAME(), "THREAD_SERVER", 43);

// First of the start-up hooks: the server exists before everything else.
void CreateThreadServerEarly(void*) {
    SERVICE_REF<ITHREAD_SERVER> server;
    server.Acquire();
}

HOOK_REGISTRATION g_startupHook(PHASE_FIRST, &CreateThreadServerEarly, nullptr, 1);

}  // namespace

THREAD_SERVER* GetThreadServer() {
    return g_threadServer.load(std::memory_order_acquire);
}

// Compares the text byte by byte, so names that differ only in case belong to different threads.
bool THREAD_SERVER::NAME_LESS::operator()(const CSTRING& a, const CSTRING& b) const {
    return std::strcmp(a.GetText(), b.GetText()) < 0;
}

THREAD_SERVER::THREAD_SERVER() : tlsIndex_(platform::TlsAlloc()) {
    // The index keeps this value, and the destructor tests for it before freeing.
    if (tlsIndex_ == platform::TLS_OUT_OF_INDEXES) {
        LOG(main, 1, "THREAD_LOCAL_STORAGE::THREAD_LOCAL_STORAGE - TlsAlloc, err: %d", ENOMEM);
    }
}

THREAD_SERVER::~THREAD_SERVER() {
    // The pointers are copied out so that no thread is destroyed while lock_ is held; a worker
    // calling GetMainThread meanwhile is not blocked by it.
    std::vector<WORKER_THREAD*> workers;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        for (auto& entry : threads_) {
            if (entry.second != mainThread_) workers.push_back(entry.second);
        }
        threads_.clear();
    }
    for (WORKER_THREAD* worker : workers) delete worker;
    delete mainThread_;
    mainThread_ = nullptr;
    if (tlsIndex_ != platform::TLS_OUT_OF_INDEXES) platform::TlsFree(tlsIndex_);
    // A copy, because a failed exchange writes the pointer it found into its first argument.
    THREAD_SERVER* self = this;
    g_threadServer.compare_exchange_strong(self, nullptr);
}

void THREAD_SERVER::Init() {
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        mainThread_ = nullptr;
        unnamedCounter_ = 0;
        singleThreaded_.store(0);
    }
    // Published before the main thread is built, so code reached during that step already finds
    // the server.
    g_threadServer.store(this, std::memory_order_release);
    GetMainThread();
}

WORKER_THREAD* THREAD_SERVER::CurrentThread() {
    // A thread without a record is not a framework thread; CurrentThreadName reports it as "?".
    const THREAD_TLS_RECORD* record = WORKER_THREAD::CurrentRecord(tlsIndex_);
    return record ? record->thread : nullptr;
}

CSTRING THREAD_SERVER::CurrentThreadName() {
    WORKER_THREAD* thread = CurrentThread();
    return thread ? thread->GetName() : CSTRING::ConstructLiteral("?");
}

MAIN_THREAD* THREAD_SERVER::CreateMainThreadObject() {
    return new MAIN_THREAD(this, tlsIndex_);
}

WORKER_THREAD* THREAD_SERVER::GetMainThread() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (!mainThread_) {
        mainThread_ = CreateMainThreadObject();
        // The main thread is in the map as well, so GetThread with its name returns it instead of
        // starting a worker.
        threads_[mainThread_->GetName()] = mainThread_;
        mainThread_->CreateLoop();
    }
    return mainThread_;
}

WORKER_THREAD* THREAD_SERVER::GetThread(const char* name) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // A null or empty name gets a numbered one: the first such request looks for "unnamed_1", the
    // next for "unnamed_2".
    CSTRING key = (name && *name) ? CSTRING::ConstructCopy(name) : FormatString("unnamed_%d", ++unnamedCounter_);
    auto found = threads_.find(key);
    if (found != threads_.end()) return found->second;
    // Existing threads are still found by name at this stage, but no new one is started: the main
    // thread takes its place.
    if (IsSingleThreaded()) return mainThread_;
    WORKER_THREAD* thread = new WORKER_THREAD(this, tlsIndex_, key.GetText(), 1);
    // Lookup and entry happen under the same lock, so two callers asking for one new name get the
    // same thread.
    threads_[key] = thread;
    thread->CreateLoop();
    thread->Start();
    return thread;
}

// The server keeps no pointer to this thread: GetThread cannot find it, and its name may repeat
// another.
WORKER_THREAD* THREAD_SERVER::CreateThread(const char* name, bool start) {
    WORKER_THREAD* thread = new WORKER_THREAD(this, tlsIndex_, name, 0);
    thread->CreateLoop();
    if (start) thread->Start();
    return thread;
}

void THREAD_SERVER::RunMainThread(THREAD* thread) {
    // The cast holds because GetMainThread returns what CreateMainThreadObject made.
    MAIN_THREAD* main = static_cast<MAIN_THREAD*>(GetMainThread());
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director) {
        const PHASE_CALLBACK_SPEC preSingleThreaded{PHASE_PRE_SINGLE_THREADED, main, 0, 100};
        director->RegisterPhaseCallback(&preSingleThreaded_, NewCallback(this, &THREAD_SERVER::OnPreSingleThreaded),
                                        &preSingleThreaded);
        const PHASE_CALLBACK_SPEC closeStart{PHASE_CLOSE_START, main, 0, 100};
        director->RegisterPhaseCallback(&closeStart_, NewCallback(this, &THREAD_SERVER::OnCloseStart), &closeStart);
    }
    // Comes after the registrations, since OnCloseStart is what stops this loop.
    main->Run(thread);
    // From here on GetThread starts no more threads.
    singleThreaded_.store(1, std::memory_order_release);
}

void THREAD_SERVER::OnCloseStart() {
    closeStart_.Reset(0);
    MAIN_THREAD* main = static_cast<MAIN_THREAD*>(GetMainThread());
    main->StopMainLoop();
}

void THREAD_SERVER::OnPreSingleThreaded() {
    WORKER_THREAD* main = GetMainThread();
    std::vector<WORKER_THREAD*> others;
    {
        // Only the copying is locked, so a thread that needs lock_ to finish is not held up while
        // Stop waits for it.
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        for (auto& entry : threads_) {
            if (entry.second != main) others.push_back(entry.second);
        }
    }
    // All threads are told to stop before the first queue moves, as they may post to one another.
    // The waits add up: five threads can take up to five seconds.
    for (WORKER_THREAD* thread : others) thread->Stop(true, STOP_TIMEOUT_MS);
    for (WORKER_THREAD* thread : others) thread->HandOverQueue(main);
    preSingleThreaded_.Reset(0);
}
