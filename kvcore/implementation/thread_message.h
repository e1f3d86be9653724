// The message queue of a framework thread: posted calls and the buffers
// that carry them.
//
// A message is one record: a posted call, or a signal record that sets an
// event (appended behind the call of a poster that waits for it). Records
// run in the order they were posted.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/handle.h"

// A call posted to a thread: runs once on it, then is deleted.
class POSTED_CALL {
public:
    POSTED_CALL() = default;
    virtual ~POSTED_CALL() = default;
    POSTED_CALL(const POSTED_CALL&) = delete;
    POSTED_CALL& operator=(const POSTED_CALL&) = delete;

    virtual void Run() = 0;
};

// A posted call that runs a callable object (a lambda with its arguments).
template <typename F>
class POSTED_FUNCTION final : public POSTED_CALL {
public:
    explicit POSTED_FUNCTION(F function) : function_(std::move(function)) {}
    void Run() override { function_(); }

private:
    F function_;
};

// One record: `call` (owned) or, when it is null, the event to set.
struct MESSAGE_RECORD {
    POSTED_CALL* call;
    platform::HANDLE signal;
};

// A growable array of records.
class MESSAGE_BUFFER {
public:
    // Room for four records at first (64 bytes); it grows by eight.
    static constexpr uint32_t INITIAL_RECORDS = 4;
    static constexpr uint32_t GROWTH_RECORDS = 8;

    MESSAGE_BUFFER();
    // Deletes the calls never run and sets the events of their waiting
    // posters, so that nobody waits for a queue that is gone.
    ~MESSAGE_BUFFER();
    MESSAGE_BUFFER(const MESSAGE_BUFFER&) = delete;
    MESSAGE_BUFFER& operator=(const MESSAGE_BUFFER&) = delete;

    // Makes room for `n` more records; false when memory ran out.
    bool Reserve(uint32_t n);
    // Appends into room made by Reserve.
    void Append(POSTED_CALL* call, platform::HANDLE signal);
    // Runs every record in order (calls are deleted after they ran), then
    // leaves the buffer empty.
    void RunAll();
    void Swap(MESSAGE_BUFFER& other);

    bool IsEmpty() const { return count_ == 0; }
    uint32_t GetCount() const { return count_; }

private:
    void Discard();

    MESSAGE_RECORD* records_;
    uint32_t count_ = 0;
    uint32_t capacity_;
};
