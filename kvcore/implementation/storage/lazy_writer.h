// LAZY_WRITER: writes queued saves on the thread "lazywriter".
//
// Saves wait in a map by key ("<root name>::<path>"); a later save of the
// same file replaces the waiting one, so a burst of saves costs one write.
// Loads look at the waiting record and at the one being written before the
// file. A write that fails keeps its record waiting: it is logged, tried
// again at the next wake and at the end, and the next save of that file
// answers 0 once to report it.
//
// The writer is never stopped in the middle of a write: its destruction
// closes the writer, waits for a write in progress on the writer's thread
// (also on a thread that outlived its stop and was left to end on its own),
// removes the wake handler, then writes what is still waiting on the
// calling thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "basic/handle_owner.h"
#include "basic/kvstring.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/service_ref.h"

class ITHREAD_SERVER;
class PERSISTENCYMANAGER_IMP;
class WORKER_THREAD;
struct PENDING_SAVE;

class LAZY_WRITER {
public:
    explicit LAZY_WRITER(PERSISTENCYMANAGER_IMP& manager);
    ~LAZY_WRITER();
    LAZY_WRITER(const LAZY_WRITER&) = delete;
    LAZY_WRITER& operator=(const LAZY_WRITER&) = delete;

    // Gets the thread, raises its priority and registers the wake handler.
    // False (nothing registered) without a thread or an event.
    bool Start();

    // Takes the record; an older one of the key is freed. 1, or 0 when the
    // last write of this key failed and was not reported yet.
    int Queue(const WSTRING& key, PENDING_SAVE* record);
    // A copy (AllocMemory) of the data waiting or being written under key:
    // 1 found, 0 nothing waits, -1 no memory for the copy.
    int CopyPending(const WSTRING& key, void** data, uint32_t* size);
    // Frees the waiting record of key; when the key is being written,
    // returns once that write ended.
    void Cancel(const WSTRING& key);
    // Writes the waiting records in key order, each once per call.
    void WritePending();

    static WSTRING MakeKey(const CSTRING& rootName, const WSTRING& path);

private:
    class WAKE_HANDLER;

    // The wake handler's call: WritePending unless the writer is closing.
    void WriteOnWake();

    PERSISTENCYMANAGER_IMP& manager_;
    std::map<WSTRING, std::unique_ptr<PENDING_SAVE>, WStringLess> pending_;
    WSTRING writingKey_;
    PENDING_SAVE* writing_ = nullptr;
    // Keys whose last write failed, until a save reports it.
    std::set<WSTRING, WStringLess> failed_;
    // Wake handler calls inside WritePending; the destruction waits for 0.
    int wakeCalls_ = 0;
    bool closing_ = false;
    std::mutex lock_;  // the map, the record being written, the failures, the two above
    std::condition_variable writeEnded_;
    SERVICE_REF<ITHREAD_SERVER> threadServer_;
    WORKER_THREAD* thread_ = nullptr;
    HANDLE_OWNER event_;
    CALLBACK_HOLDER handler_;
};
