// JOBINFO: one job of a transfer queue (TRANSFER): copy a file, rename,
// remove, create a folder, run a job object of its own (Execute), stop the
// queue at a pause point, or notify a listener when the queue reaches it.
// Callers fill a record and hand it to the queue, which owns it from then
// on; the worker writes the result, the byte counts and the digest back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "basic/kvstring.h"
#include "filesys/md5_digest.h"
#include "filesys/stream_sink.h"

class FILE_STREAM;
class FILESYS_ROOT;
class JOBINFO;
class ROOTDIR;

enum JOB_TYPE : int32_t {
    JOB_NONE = 0,
    JOB_COPY = 1,              // file to file
    JOB_PAUSE = 2,             // pause marker
    JOB_RENAME = 3,
    JOB_REMOVE = 4,            // a file, or a folder with its contents
    JOB_CREATE_DIRECTORY = 5,
    JOB_COPY_TO_SINK = 6,      // file into a sink object
    JOB_CUSTOM = 7,            // Execute of a derived record
    JOB_NOTIFICATION = 8,      // tells its reached listener
};

// What a listener is told.
enum JOB_EVENT : int32_t {
    JOB_EVENT_STARTED = 3,   // the worker takes the job up
    JOB_EVENT_FINISHED = 4,  // it ended with result 0 (type 8: it was reached)
};

// Told on the worker thread.
class JOB_LISTENER {
public:
    virtual ~JOB_LISTENER() = default;
    virtual void OnJobEvent(int32_t userValue, JOBINFO* job, int32_t event) = 0;
};

// Where a copy keeps its checkpoint file.
struct COPY_CHECKPOINT_REF {
    ROOTDIR* directory = nullptr;
    WSTRING name;
};

// The sink of a type-6 job: the caller's (borrowed: the caller destroys it
// after the job) or one handed to the job (owned: destroyed after a copy
// that succeeded, else with the job).
class COPY_TARGET_SINK {
public:
    void Borrow(STREAM_SINK* sink) {
        owned_.reset();
        sink_ = sink;
    }
    void Own(std::unique_ptr<STREAM_SINK> sink) {
        owned_ = std::move(sink);
        sink_ = owned_.get();
    }
    STREAM_SINK* Get() const { return sink_; }
    bool IsOwned() const { return owned_ != nullptr; }
    // An owned sink leaves the job, which has no sink afterwards; a
    // borrowed one stays (the answer is null).
    std::unique_ptr<STREAM_SINK> TakeOwned() {
        if (owned_) sink_ = nullptr;
        return std::move(owned_);
    }

private:
    STREAM_SINK* sink_ = nullptr;
    std::unique_ptr<STREAM_SINK> owned_;
};

class JOBINFO {
public:
    JOBINFO() = default;
    // Destroys an owned sink and a source stream still held.
    virtual ~JOBINFO();
    JOBINFO(const JOBINFO&) = delete;
    JOBINFO& operator=(const JOBINFO&) = delete;

    // The work of a job of type 7; nothing here.
    virtual void Execute();

    // The source directory is set and the source path is not empty.
    bool HasValidSource() const;
    // The target directory is set and can write the path, which is not
    // empty.
    bool HasValidTarget() const;

    int32_t type = JOB_NONE;
    WSTRING label;                       // the creator's text, never read
    FILESYS_ROOT* sourceRoot = nullptr;  // sizes and opens the source when set
    ROOTDIR* sourceDirectory = nullptr;
    WSTRING sourcePath;                  // rename: the old name
    FILE_STREAM* sourceStream = nullptr; // already open; read instead of the path
    ROOTDIR* targetDirectory = nullptr;
    WSTRING targetPath;                  // rename: the new name
    COPY_TARGET_SINK sink;               // type 6: receives the bytes
    int32_t id = -1;
    uint8_t createParentDirectories = 0;
    uint8_t resumeFromTarget = 0;  // the start offset comes from the target
    int64_t startOffset = 0;       // bytes taken as already in the target
    // Copies: the size assumed when the source cannot be sized; other
    // types: the job's weight in the byte counts.
    int64_t expectedSize = 0;
    int64_t bytesToTransfer = 0;   // the job's share of the queue's total
    int64_t bytesTransferred = 0;
    uint8_t finished = 0;
    int32_t result = 0;
    uint8_t ignoreErrors = 0;
    uint8_t acceptEmptyCopy = 0;   // a copy that wrote nothing succeeds
    uint8_t replaceTarget = 0;     // a rename replaces an existing target
    MD5_DIGEST digest;             // of the whole target: resumable queues, verified copies
    // Copies: the digest the whole target must have; a copy that ends with
    // another fails with TRANSFER_DIGEST_MISMATCH. Zero: none known, not
    // compared.
    MD5_DIGEST expectedDigest;
    // Copies from offset 0 on a queue that is not resumable: when set, the
    // bytes written are checked against expectedCrc (zlib's crc32 of the
    // source, taken when its MD5 was checked) instead of expectedDigest,
    // and no MD5 of the target is taken.
    uint8_t checkCrc = 0;
    // Copies: the target's flush leaves its bytes to a later job that
    // syncs the volume (VOLUME_SYNC_JOB) before anything relies on them.
    uint8_t syncLater = 0;
    uint32_t expectedCrc = 0;
    uint8_t alreadyComplete = 0;
    COPY_CHECKPOINT_REF checkpoint;
    std::atomic<uint8_t> cancelRequested{0};
    uint8_t handled = 0;           // dispatched once, never again
    int32_t userValue = 0;
    JOB_LISTENER* startedListener = nullptr;
    JOB_LISTENER* finishedListener = nullptr;
    JOB_LISTENER* reachedListener = nullptr;  // type 8
};
