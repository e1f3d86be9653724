#include "kvcore/implementation/storage/lazy_writer.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/memory_hooks.h"
#include "basic/string_format.h"
#include "basic/text_convert.h"
#include "basic/thread.h"
#include "basic/wait_reactor.h"
#include "kvcore/implementation/storage/pending_save.h"
#include "kvcore/implementation/storage/persistencymanager_imp.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ithread_server.h"
#include "platform/event.h"

class LAZY_WRITER::WAKE_HANDLER : public WAIT_HANDLER {
public:
    explicit WAKE_HANDLER(LAZY_WRITER& writer) : writer_(writer) {}
    void OnSignalled() override { writer_.WriteOnWake(); }

private:
    LAZY_WRITER& writer_;
};

LAZY_WRITER::LAZY_WRITER(PERSISTENCYMANAGER_IMP& manager) : manager_(manager) {}

LAZY_WRITER::~LAZY_WRITER() {
    {
        // A thread that did not stop in time at the end is left running and
        // its calls go to the main thread: removing the handler no longer
        // waits for its write, so wait here. A wake from now on writes
        // nothing.
        std::unique_lock<std::mutex> lock(lock_);
        closing_ = true;
        writeEnded_.wait(lock, [&] { return wakeCalls_ == 0; });
    }
    handler_.Reset(WORKER_THREAD::CALL_WAIT);
    WritePending();
    for (auto& entry : pending_) {
        LOG(main, 1, "LAZY_WRITER::~LAZY_WRITER save of %s (root %s) lost: it could not be written",
            WideToUtf8(entry.second->path).GetText(), entry.second->rootName.GetText());
    }
    pending_.clear();
}

bool LAZY_WRITER::Start() {
    if (!threadServer_.Acquire()) return false;
    thread_ = threadServer_->GetThread("lazywriter");
    if (!thread_) return false;
    thread_->SetPriority(THREAD::PRIORITY_NORMAL);
    event_.reset(platform::CreateEvent(false, false));
    if (!event_) return false;
    handler_ = thread_->AddWaitHandler(new WAKE_HANDLER(*this), event_.get(), 0, nullptr);
    return !handler_.IsEmpty();
}

WSTRING LAZY_WRITER::MakeKey(const CSTRING& rootName, const WSTRING& path) {
    return FormatWString(u"%S::%s", rootName.GetText(), path.GetText());
}

int LAZY_WRITER::Queue(const WSTRING& key, PENDING_SAVE* record) {
    int result = 1;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = pending_.find(key);
        if (found != pending_.end()) {
            found->second.reset(record);
        } else {
            pending_.emplace(key, std::unique_ptr<PENDING_SAVE>(record));
        }
        if (failed_.erase(key) != 0) result = 0;
    }
    if (event_) platform::SetEvent(event_.get());
    return result;
}

int LAZY_WRITER::CopyPending(const WSTRING& key, void** data, uint32_t* size) {
    std::lock_guard<std::mutex> guard(lock_);
    const PENDING_SAVE* record = nullptr;
    const auto found = pending_.find(key);
    if (found != pending_.end()) {
        record = found->second.get();
    } else if (writing_ && writingKey_.Equals(key)) {
        record = writing_;
    }
    if (!record) return 0;
    void* copy;
    {
        NON_FATAL_ALLOCATION_SCOPE nonFatal;
        copy = AllocMemory(record->size);
    }
    if (!copy) return -1;
    if (record->size) std::memcpy(copy, record->data, record->size);
    *data = copy;
    *size = record->size;
    return 1;
}

void LAZY_WRITER::Cancel(const WSTRING& key) {
    std::unique_lock<std::mutex> lock(lock_);
    // A write of the key in progress would land after the caller's delete.
    writeEnded_.wait(lock, [&] { return !writing_ || !writingKey_.Equals(key); });
    const auto found = pending_.find(key);
    if (found != pending_.end()) pending_.erase(found);
    failed_.erase(key);
}

void LAZY_WRITER::WriteOnWake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (closing_) return;
        ++wakeCalls_;
    }
    WritePending();
    // Notified under the lock: the destruction that waits for this cannot
    // end before the lock is left.
    std::lock_guard<std::mutex> guard(lock_);
    --wakeCalls_;
    writeEnded_.notify_all();
}

void LAZY_WRITER::WritePending() {
    WSTRING last;
    bool started = false;
    for (;;) {
        std::unique_ptr<PENDING_SAVE> record;
        WSTRING key;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A wake call ends after its record once the writer closes; the
            // destruction writes the rest.
            if (closing_ && wakeCalls_ > 0) return;
            // Records kept after a failure sort before `last` and wait for
            // the next call.
            const auto next = started ? pending_.upper_bound(last) : pending_.begin();
            if (next == pending_.end()) return;
            key = next->first;
            record = std::move(next->second);
            pending_.erase(next);
            writingKey_ = key;
            writing_ = record.get();
        }
        last = key;
        started = true;
        CSTRING reason;
        const bool written = manager_.WriteRecord(*record, &reason);
        // A kept record belongs to the map again once the lock is left.
        const CSTRING path = WideToUtf8(record->path);
        const CSTRING rootName = record->rootName;
        {
            std::lock_guard<std::mutex> guard(lock_);
            writing_ = nullptr;
            writingKey_ = WSTRING();
            if (written) {
                failed_.erase(key);
            } else if (pending_.find(key) == pending_.end()) {
                // Nothing newer came meanwhile: the data stays for loads and
                // for the next try.
                pending_.emplace(key, std::move(record));
                failed_.insert(key);
            }
        }
        writeEnded_.notify_all();
        if (!written) {
            LOG(main, 1, "LAZY_WRITER::WritePending cannot save %s (root %s): %s", path.GetText(), rootName.GetText(),
                reason.GetText());
        }
    }
}
