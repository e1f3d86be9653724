// SOUND_BUFFER: what flows through the sound graph. A data buffer is a
// header followed by its sample bytes; a control message is a bare header
// that travels in order with the samples (start and end of a sound and the
// like). Buffers live in the blocks of a SOUND_BUFFER_POOL and go back to
// it when released.
//
// A buffer has exactly one owner. SOUND_BUFFER_OWNER is that owner: handing
// a buffer on moves it; dropping it releases the buffer with tag 0;
// ReleaseBuffer releases it with a chosen tag. Releasing an end message
// (kinds 1 to 3) first completes the request it carries.
#pragma once

#include <cstdint>
#include <memory>

class SOUND_BUFFER;
class SOUND_BUFFER_POOL;
class SOUND_FORMAT;
class SOUND_REQUEST;

// Kinds of control messages. The end messages are 1 to 3; the other values
// are this program's own.
enum SOUND_CONTROL_KIND : int32_t {
    CTRL_END_JOINED = 1,     // ended, and another sound follows on the channel
    CTRL_STOPPED = 2,        // stopped before its end
    CTRL_END = 3,            // ended, nothing follows
    CTRL_START = 4,          // a sound starts; payload: its request
    CTRL_CAPTURE_BEGIN = 5,  // capture the following audio; payload: the request
    CTRL_CAPTURE_END = 6,    // end the capture
};

inline bool IsEndMessageKind(int32_t kind) { return kind >= CTRL_END_JOINED && kind <= CTRL_END; }

// Bits of SOUND_BUFFER::flags.
enum SOUND_BUFFER_FLAG : int32_t {
    SOUND_BUFFER_IS_CONTROL = 0x1,
    SOUND_BUFFER_CLEARED = 0x2,  // set by ClearFrom when asked
    SOUND_BUFFER_SILENCE = 0x4,  // keep-alive silence of the speaker, not counted as output
};

struct SOUND_BUFFER_RELEASE {
    void operator()(SOUND_BUFFER* buffer) const;
};
using SOUND_BUFFER_OWNER = std::unique_ptr<SOUND_BUFFER, SOUND_BUFFER_RELEASE>;

// Releases the buffer (nothing for none) with the tag.
void ReleaseBuffer(SOUND_BUFFER_OWNER buffer, int32_t tag);

// The end marker of the intrusive lists (a pointer-sized -1); a link of
// null means "in no list".
inline SOUND_BUFFER* SoundBufferListEnd() { return reinterpret_cast<SOUND_BUFFER*>(intptr_t(-1)); }

class SOUND_BUFFER {
public:
    SOUND_BUFFER(const SOUND_BUFFER&) = delete;
    SOUND_BUFFER& operator=(const SOUND_BUFFER&) = delete;

    bool IsControl() const { return (flags & SOUND_BUFFER_IS_CONTROL) != 0; }
    bool IsEndMessage() const { return IsControl() && IsEndMessageKind(controlKind); }

    // A data buffer: a new one from the same pool, same format, a copy of
    // the samples. A control message: a new one of the same kind and
    // payload.
    SOUND_BUFFER_OWNER Clone() const;
    // Copies length bytes to byte offset; nothing when the range does not
    // lie within the size.
    void CopyIn(const void* source, int32_t length, int32_t offset);
    // Sets length bytes at offset to byte; nothing when the range does not
    // lie within the size.
    void Fill(int32_t offset, int32_t length, uint8_t byte);
    // Zeroes the samples from offset to the end; mark sets
    // SOUND_BUFFER_CLEARED.
    void ClearFrom(int32_t offset, bool mark);

    const SOUND_FORMAT* format = nullptr;  // null for control messages
    int32_t frames = 0;                    // one sample per channel each
    int32_t size = 0;                      // sample bytes: frames × frame size
    uint8_t* data = nullptr;               // right after the header; null when empty
    int32_t controlKind = 0;               // SOUND_CONTROL_KIND of a control message
    int32_t flags = 0;                     // SOUND_BUFFER_FLAG
    SOUND_REQUEST* payload = nullptr;      // what a control message speaks of (borrowed)
    SOUND_BUFFER* next = nullptr;          // list links: end marker or null (in no list)
    SOUND_BUFFER* previous = nullptr;
    SOUND_BUFFER_POOL* pool = nullptr;     // where the buffer goes back to

private:
    friend class SOUND_BUFFER_POOL;
    friend struct SOUND_BUFFER_RELEASE;
    friend void ReleaseBuffer(SOUND_BUFFER_OWNER buffer, int32_t tag);
    SOUND_BUFFER() = default;
    ~SOUND_BUFFER() = default;
    // Completes an end message's request, then gives the block back.
    void Release(int32_t tag);
};

// An intrusive list {head, tail, count} of buffers it owns; what is left
// at its end is released with tag 0.
class SOUND_BUFFER_LIST {
public:
    SOUND_BUFFER_LIST() = default;
    ~SOUND_BUFFER_LIST() { ReleaseAll(0); }
    SOUND_BUFFER_LIST(const SOUND_BUFFER_LIST&) = delete;
    SOUND_BUFFER_LIST& operator=(const SOUND_BUFFER_LIST&) = delete;

    // A buffer already in a list is refused (stays with the caller: false).
    bool Append(SOUND_BUFFER_OWNER& buffer);
    // The first buffer taken out, or none.
    SOUND_BUFFER_OWNER TakeFirst();
    // The buffer, which must be in this list, taken out.
    SOUND_BUFFER_OWNER Remove(SOUND_BUFFER* buffer);
    // Null when empty.
    SOUND_BUFFER* First() const { return head_ == SoundBufferListEnd() ? nullptr : head_; }
    static SOUND_BUFFER* Next(const SOUND_BUFFER* buffer) {
        return buffer->next == SoundBufferListEnd() ? nullptr : buffer->next;
    }
    int32_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    // Releases every buffer, first to last, with the tag.
    void ReleaseAll(int32_t tag);

private:
    SOUND_BUFFER* head_ = SoundBufferListEnd();
    SOUND_BUFFER* tail_ = SoundBufferListEnd();
    int32_t count_ = 0;
};
