/*
 * Keeps posted calls and event signals in one raw array that grows by reallocation, which works
 * because a record is just a pointer and a handle. Reserve makes room and Append fills it; RunAll
 * and Discard set the count back to 0 but keep the array for reuse.
 */
#include "kvcore/implementation/thread_message.h"

#include "basic/memory.h"
#include "platform/event.h"

// A failed allocation leaves capacity 0, so the first record needs a Reserve that succeeds.
MESSAGE_BUFFER::MESSAGE_BUFFER()
    : records_(static_cast<MESSAGE_RECORD*>(AllocMemory(sizeof(MESSAGE_RECORD) * INITIAL_RECORDS))),
      capacity_(records_ ? INITIAL_RECORDS : 0) {}

MESSAGE_BUFFER::~MESSAGE_BUFFER() {
    Discard();
    FreeMemory(records_);
}

bool MESSAGE_BUFFER::Reserve(uint32_t n) {
    if (capacity_ - count_ >= n) return true;
    uint32_t capacity = capacity_ + GROWTH_RECORDS;
    // With 4 of 4 records used, n = 1 gives a capacity of 12; n = 10 does not fit the 8 new
    // places, so the capacity becomes 14.
    if (capacity - count_ < n) capacity = count_ + n;
    void* grown = ReallocMemory(records_, sizeof(MESSAGE_RECORD) * capacity);
    if (!grown) return false;
    records_ = static_cast<MESSAGE_RECORD*>(grown);
    capacity_ = capacity;
    return true;
}

// Does not check the capacity: without a successful Reserve before it, this writes past the array.
void MESSAGE_BUFFER::Append(POSTED_CALL* call, platform::HANDLE signal) {
    records_[count_++] = MESSAGE_RECORD{call, signal};
}

void MESSAGE_BUFFER::RunAll() {
    // A record may post to this thread again; that goes to the other buffer.
    for (uint32_t i = 0; i < count_; ++i) {
        MESSAGE_RECORD& record = records_[i];
        if (record.call) {
            POSTED_CALL* call = record.call;
            // Cleared before the call runs, so the record no longer points to an object that is
            // about to be deleted.
            record.call = nullptr;
            call->Run();
            delete call;
        } else if (record.signal) {
            platform::SetEvent(record.signal);
            record.signal = nullptr;
        }
    }
    count_ = 0;
}

void MESSAGE_BUFFER::Swap(MESSAGE_BUFFER& other) {
    std::swap(records_, other.records_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
}

void MESSAGE_BUFFER::Discard() {
    for (uint32_t i = 0; i < count_; ++i) {
        if (records_[i].call) {
            delete records_[i].call;
        } else if (records_[i].signal) {
            platform::SetEvent(records_[i].signal);
        }
    }
    count_ = 0;
}
