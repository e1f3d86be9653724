// THREAD_SERVER: the thread service. It hands out framework threads by
// name, knows through thread-local storage which framework thread is
// calling, runs the main thread for the application shell, and at the end
// carries the application from many threads to one: the other threads are
// stopped and their queues handed to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "basic/kvstring.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ithread_server.h"
#include "platform/critical_section.h"

class THREAD_SERVER : public ITHREAD_SERVER {
public:
    // How long OnPreSingleThreaded waits for each thread to stop.
    static constexpr uint32_t STOP_TIMEOUT_MS = 1000;

    // Allocates the TLS index (a failure is logged; the server goes on).
    THREAD_SERVER();
    // Destroys every thread in the map (the main thread last), frees the
    // TLS index and clears the process-wide pointer when it names this one.
    ~THREAD_SERVER() override;

    void Init() override;
    WORKER_THREAD* CurrentThread() override;
    CSTRING CurrentThreadName() override;
    WORKER_THREAD* GetMainThread() override;
    WORKER_THREAD* GetThread(const char* name) override;
    WORKER_THREAD* CreateThread(const char* name, bool start) override;
    void RunMainThread(THREAD* thread) override;
    MAIN_THREAD* CreateMainThreadObject() override;

    // Entered at CloseStart: ends the main loop.
    void OnCloseStart();
    // Entered at PreSingleThreaded on the main thread: stops every other
    // thread of the map (waiting up to STOP_TIMEOUT_MS each) and hands its
    // queue to the main thread, running what was still posted to it.
    void OnPreSingleThreaded();

    // The holders of the server's CloseStart and PreSingleThreaded
    // registrations, filled by whoever registers them.
    CALLBACK_HOLDER* GetCloseStartHolder() { return &closeStart_; }
    CALLBACK_HOLDER* GetPreSingleThreadedHolder() { return &preSingleThreaded_; }

    bool IsSingleThreaded() const { return singleThreaded_.load(std::memory_order_acquire) != 0; }
    uint32_t GetTlsIndex() const { return tlsIndex_; }

private:
    struct NAME_LESS {
        bool operator()(const CSTRING& a, const CSTRING& b) const;
    };

    uint32_t tlsIndex_;
    CALLBACK_HOLDER preSingleThreaded_;
    CALLBACK_HOLDER closeStart_;
    platform::CRITICAL_SECTION lock_;
    MAIN_THREAD* mainThread_ = nullptr;
    std::map<CSTRING, WORKER_THREAD*, NAME_LESS> threads_;
    int32_t unnamedCounter_ = 0;
    std::atomic<int32_t> singleThreaded_{0};
};

// The process-wide thread server, null when there is none.
THREAD_SERVER* GetThreadServer();
