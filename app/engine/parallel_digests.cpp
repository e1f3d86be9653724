#include "app/engine/parallel_digests.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "app/engine/file_data.h"
#include "basic/thread.h"
#include "filesys/file_stream.h"
#include "platform/thread.h"

namespace {

constexpr unsigned MAX_DIGEST_THREADS = 4;
constexpr uint32_t JOIN_WAIT_MS = 1000;
// Open files go to the digesters a few at a time, so that small files do
// not cost a hand-over (a wake-up of each side) apiece.
constexpr size_t BATCH_FILES = 8;
constexpr int64_t BATCH_BYTES = 1 << 20;

bool BatchIsFull(size_t files, int64_t bytes) { return files >= BATCH_FILES || bytes >= BATCH_BYTES; }

struct DIGEST_ITEM {
    size_t index;
    std::unique_ptr<FILE_STREAM> stream;
};
typedef std::vector<DIGEST_ITEM> DIGEST_BATCH;

struct DIGEST_RESULT {
    bool done = false;
    REAL_FILE_DATA::CONTENT_DIGESTS digests;
};

// The batches of open files waiting for a digester, at most one per thread
// ahead of them, and what the digesters found.
class DIGEST_QUEUE {
public:
    DIGEST_QUEUE(const std::vector<CONTENT_CHECK>& checks, size_t capacity)
        : checks_(checks), capacity_(capacity), results_(checks.size()) {}

    // Waits for room; false once a mismatch stopped the work.
    bool Put(DIGEST_BATCH batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        roomFreed_.wait(lock, [&] { return stopped_ || items_.size() < capacity_; });
        if (stopped_) return false;
        items_.push_back(std::move(batch));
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
        DIGEST_BATCH batch;
        // One read buffer for all the files this digester takes.
        std::vector<uint8_t> buffer;
        while (Take(batch)) {
            for (DIGEST_ITEM& item : batch) {
                // A mismatch found by any digester ends the work.
                if (stopped_.load()) break;
                const REAL_FILE_DATA::CONTENT_DIGESTS digests =
                    REAL_FILE_DATA::DigestContent(item.stream.get(), buffer);
                item.stream.reset();
                results_[item.index].digests = digests;
                results_[item.index].done = true;
                if (digests.md5.NotEquals(checks_[item.index].expected)) Stop();
            }
            batch.clear();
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
    bool Take(DIGEST_BATCH& batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        itemAdded_.wait(lock, [&] { return stopped_ || closed_ || !items_.empty(); });
        if (stopped_ || items_.empty()) return false;
        batch = std::move(items_.front());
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
    std::deque<DIGEST_BATCH> items_;
    bool closed_ = false;
    std::atomic<bool> stopped_{false};  // written under the lock, read also without it
};

class DIGESTER : public THREAD_DELEGATE {
public:
    explicit DIGESTER(DIGEST_QUEUE& queue) : queue_(queue) {}
    void Run() override { queue_.Digest(); }

private:
    DIGEST_QUEUE& queue_;
};

// The batches the files make, from the sizes their list holds: a digester
// more than there are batches would have nothing to do.
size_t CountBatches(const std::vector<CONTENT_CHECK>& checks) {
    size_t batches = 0, files = 0;
    int64_t bytes = 0;
    for (const CONTENT_CHECK& check : checks) {
        ++files;
        bytes += std::max<int64_t>(check.content->GetSize(), 0);
        if (BatchIsFull(files, bytes)) {
            ++batches;
            files = 0;
            bytes = 0;
        }
    }
    return batches + (files > 0 ? 1 : 0);
}

}  // namespace

void PrefetchContentDigests(const std::vector<CONTENT_CHECK>& checks) {
    const size_t threadCount =
        std::min<size_t>({MAX_DIGEST_THREADS, platform::GetUsableProcessorCount(), CountBatches(checks)});
    if (threadCount < 2) return;

    DIGEST_QUEUE queue(checks, threadCount);
    std::vector<std::unique_ptr<THREAD>> threads;
    for (size_t i = 0; i < threadCount; ++i) {
        std::unique_ptr<THREAD> thread(new THREAD("MD5 digester", new DIGESTER(queue)));
        if (thread->Start(0, false)) threads.push_back(std::move(thread));
    }
    if (!threads.empty()) {
        DIGEST_BATCH batch;
        int64_t bytes = 0;
        bool going = true;
        for (size_t i = 0; i < checks.size() && going; ++i) {
            std::unique_ptr<FILE_STREAM> stream = checks[i].content->OpenContent();
            if (stream) bytes += std::max<int64_t>(stream->GetSize(), 0);
            batch.push_back(DIGEST_ITEM{i, std::move(stream)});
            if (BatchIsFull(batch.size(), bytes)) {
                going = queue.Put(std::move(batch));
                batch.clear();
                bytes = 0;
            }
        }
        if (going && !batch.empty()) queue.Put(std::move(batch));
    }
    queue.Close();
    for (const std::unique_ptr<THREAD>& thread : threads) {
        while (!thread->Join(JOIN_WAIT_MS)) {
        }
    }
    queue.Adopt();
}
