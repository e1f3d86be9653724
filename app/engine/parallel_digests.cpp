#include "app/engine/parallel_digests.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "app/engine/file_data.h"
#include "basic/thread.h"
#include "filesys/file_stream.h"

namespace {

constexpr unsigned MAX_DIGEST_THREADS = 4;
constexpr uint32_t JOIN_WAIT_MS = 1000;

struct DIGEST_ITEM {
    size_t index;
    std::unique_ptr<FILE_STREAM> stream;
};

struct DIGEST_RESULT {
    bool done = false;
    REAL_FILE_DATA::CONTENT_DIGESTS digests;
};

// The open files waiting for a digester, at most one per thread ahead of
// them, and what the digesters found.
class DIGEST_QUEUE {
public:
    DIGEST_QUEUE(const std::vector<CONTENT_CHECK>& checks, size_t capacity)
        : checks_(checks), capacity_(capacity), results_(checks.size()) {}

    // Waits for room; false once a mismatch stopped the work.
    bool Put(DIGEST_ITEM item) {
        std::unique_lock<std::mutex> lock(mutex_);
        roomFreed_.wait(lock, [&] { return stopped_ || items_.size() < capacity_; });
        if (stopped_) return false;
        items_.push_back(std::move(item));
        itemAdded_.notify_one();
        return true;
    }

    // No more items will come.
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        itemAdded_.notify_all();
    }

    // A digester's loop: digests items until the queue is closed and empty
    // or stopped.
    void Digest() {
        DIGEST_ITEM item;
        // One read buffer for all the files this digester takes.
        std::vector<uint8_t> buffer;
        while (Take(item)) {
            const REAL_FILE_DATA::CONTENT_DIGESTS digests = REAL_FILE_DATA::DigestContent(item.stream.get(), buffer);
            item.stream.reset();
            results_[item.index].digests = digests;
            results_[item.index].done = true;
            if (digests.md5.NotEquals(checks_[item.index].expected)) Stop();
        }
    }

    // Hands the digests over to their files; on the calling thread, after
    // every digester has ended.
    void Adopt() {
        for (size_t i = 0; i < results_.size(); ++i) {
            if (results_[i].done) checks_[i].content->AdoptDigests(results_[i].digests);
        }
    }

private:
    bool Take(DIGEST_ITEM& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        itemAdded_.wait(lock, [&] { return stopped_ || closed_ || !items_.empty(); });
        if (stopped_ || items_.empty()) return false;
        item = std::move(items_.front());
        items_.pop_front();
        roomFreed_.notify_one();
        return true;
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        items_.clear();
        itemAdded_.notify_all();
        roomFreed_.notify_all();
    }

    const std::vector<CONTENT_CHECK>& checks_;
    const size_t capacity_;
    std::vector<DIGEST_RESULT> results_;  // each written by one digester
    std::mutex mutex_;
    std::condition_variable itemAdded_;
    std::condition_variable roomFreed_;
    std::deque<DIGEST_ITEM> items_;
    bool closed_ = false;
    bool stopped_ = false;
};

class DIGESTER : public THREAD_DELEGATE {
public:
    explicit DIGESTER(DIGEST_QUEUE& queue) : queue_(queue) {}
    void Run() override { queue_.Digest(); }

private:
    DIGEST_QUEUE& queue_;
};

}  // namespace

void PrefetchContentDigests(const std::vector<CONTENT_CHECK>& checks) {
    const unsigned processors = std::thread::hardware_concurrency();
    const size_t threadCount = std::min<size_t>({MAX_DIGEST_THREADS, processors, checks.size()});
    if (threadCount < 2) return;

    DIGEST_QUEUE queue(checks, threadCount);
    std::vector<std::unique_ptr<THREAD>> threads;
    for (size_t i = 0; i < threadCount; ++i) {
        std::unique_ptr<THREAD> thread(new THREAD("MD5 digester", new DIGESTER(queue)));
        if (thread->Start(0, false)) threads.push_back(std::move(thread));
    }
    if (!threads.empty()) {
        for (size_t i = 0; i < checks.size(); ++i) {
            if (!queue.Put(DIGEST_ITEM{i, checks[i].content->OpenContent()})) break;
        }
    }
    queue.Close();
    for (const std::unique_ptr<THREAD>& thread : threads) {
        while (!thread->Join(JOIN_WAIT_MS)) {
        }
    }
    queue.Adopt();
}
