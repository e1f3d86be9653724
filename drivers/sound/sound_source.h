// SOUND_SOURCE: the first node of a request's chain. It produces buffers
// (raw file bytes, silence, a tone, speech) while its event object is
// signalled: the channel's queue sets the event while it has room and
// resets it while it is full, and the "soundsystem" thread calls Wake as
// long as the event stays set. A source frames its sound: CTRL_START (and
// CTRL_CAPTURE_BEGIN when asked) before its first buffer, an end message
// after its last one.
#pragma once

#include <cstdint>

#include "basic/handle_owner.h"
#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"
#include "kvcore/interface/callback_holder.h"
#include "platform/handle.h"

class SOUND_REQUEST;
class SOUND_SOURCE;

// The waitable flag a source produces by. Set and Reset come from the
// channel's queue, possibly on another thread.
class SOUND_EVENT_OBJECT {
public:
    virtual ~SOUND_EVENT_OBJECT() = default;
    virtual void Set() = 0;
    virtual void Reset() = 0;
    virtual platform::HANDLE GetHandle() const = 0;
};

// A manual-reset event of its own, made unsignalled.
class MANUAL_RESET_EVENT_OBJECT : public SOUND_EVENT_OBJECT {
public:
    MANUAL_RESET_EVENT_OBJECT();
    void Set() override;
    void Reset() override;
    platform::HANDLE GetHandle() const override { return event_.get(); }

private:
    HANDLE_OWNER event_;
};

// What a source needs of the channel that plays it.
class SOUND_SOURCE_HOST {
public:
    // Another request waits on the channel (the sound ends joined).
    virtual bool HasRequestWaiting() = 0;
    // The source has finished: the channel stops it, drops the request's
    // chain (the source with it) and plays the next request.
    virtual void OnSourceFinished(SOUND_SOURCE& source) = 0;

protected:
    ~SOUND_SOURCE_HOST() = default;
};

class SOUND_SOURCE : public SOUND_NODE {
public:
    // Results of Produce.
    enum PRODUCE_RESULT : int32_t { PRODUCE_GO_ON = 0, PRODUCE_ENDED = 1 };

    // Named "source"; the event object is a new manual-reset event.
    explicit SOUND_SOURCE(const SOUND_GRAPH_PARTS& parts);
    // Cancels the wake-up.
    ~SOUND_SOURCE() override;

    // Once per source: clears finished, Open, registers the wake-up.
    void Start() override;
    // Cancels the wake-up; a source not yet finished parks its request and
    // completes it with a CTRL_STOPPED message released at once (nothing
    // goes downstream); closes the dump file; Discard(1).
    void Stop() override;
    void Pause() override;
    void Resume() override;
    // Sends CTRL_START (and CTRL_CAPTURE_BEGIN) before the first buffer of
    // a request, then the buffer.
    void Emit(SOUND_BUFFER_OWNER buffer, int32_t output) override;

    // Ends the sound: parks the request, sends CTRL_END_JOINED (another
    // request waiting, or the request's join flag) or CTRL_END, which is
    // released at once when nothing was started; CTRL_CAPTURE_END when
    // the request asked for it; then tells the host.
    virtual void Finish();
    SOUND_EVENT_OBJECT& GetEventObject() { return *event_; }
    // Opens what the source reads; nothing by default.
    virtual void Open();
    // One step of production; PRODUCE_ENDED when the source has ended.
    virtual int32_t Produce();

    // The wake-up: Produce, and on its end cancels the wake-up and
    // Finish.
    void Wake();

    void SetRequest(SOUND_REQUEST* request) { request_ = request; }
    SOUND_REQUEST* GetRequest() const { return request_; }
    void SetHost(SOUND_SOURCE_HOST* host) { host_ = host; }
    bool IsFinished() const { return finished_; }
    bool IsStarted() const { return started_; }
    bool IsWaiting() const { return !registration_.IsEmpty(); }

protected:
    // For sources whose event signals something else (the speech bridge).
    SOUND_SOURCE(const SOUND_GRAPH_PARTS& parts, std::unique_ptr<SOUND_EVENT_OBJECT> event);

    // Registers or cancels the wake-up on the thread (nothing without one).
    void Register();
    void Unregister();
    void ClearFinished() { finished_ = false; }

    SOUND_GRAPH_PARTS parts_;

private:
    class WAKE_HANDLER;

    std::unique_ptr<SOUND_EVENT_OBJECT> event_;
    SOUND_REQUEST* request_ = nullptr;  // borrowed: the channel's current request
    SOUND_SOURCE_HOST* host_ = nullptr;
    CALLBACK_HOLDER registration_;
    bool finished_ = false;
    bool started_ = false;
};
