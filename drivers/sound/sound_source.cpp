/*
 * Turns a signalled event into sound: Start registers a handler, each wake-up runs one Produce
 * step, and Emit frames what comes out. A sound ends either through Finish, when Produce reports
 * its end, or through Stop, when it is cut off. Both set finished_ and give up request_, so the
 * request is parked and completed by one of them only. The request has to be set before the first
 * Emit.
 */
#include "drivers/sound/sound_source.h"

#include "basic/wait_reactor.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_request.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/event.h"

namespace {

constexpr char SOURCE_NAME[] = "source";

}  // namespace

MANUAL_RESET_EVENT_OBJECT::MANUAL_RESET_EVENT_OBJECT() : event_(platform::CreateEvent(true, false)) {}

void MANUAL_RESET_EVENT_OBJECT::Set() { platform::SetEvent(event_.get()); }

void MANUAL_RESET_EVENT_OBJECT::Reset() { platform::ResetEvent(event_.get()); }

// Calls the source's wake-up while its event is signalled. The source may
// remove this handler from inside OnSignalled, so nothing of the handler
// is touched after the call.
class SOUND_SOURCE::WAKE_HANDLER : public WAIT_HANDLER {
public:
    explicit WAKE_HANDLER(SOUND_SOURCE& source) : source_(source) {}
    void OnSignalled() override { source_.Wake(); }

private:
    SOUND_SOURCE& source_;
};

SOUND_SOURCE::SOUND_SOURCE(const SOUND_GRAPH_PARTS& parts)
    : SOUND_SOURCE(parts, std::make_unique<MANUAL_RESET_EVENT_OBJECT>()) {}

SOUND_SOURCE::SOUND_SOURCE(const SOUND_GRAPH_PARTS& parts, std::unique_ptr<SOUND_EVENT_OBJECT> event)
    : SOUND_NODE(SOURCE_NAME), parts_(parts), event_(std::move(event)) {}

SOUND_SOURCE::~SOUND_SOURCE() { Unregister(); }

void SOUND_SOURCE::Register() {
    // A second call while registered does nothing, so Resume cannot add a second handler.
    if (parts_.thread == nullptr || !registration_.IsEmpty()) return;
    registration_ = parts_.thread->AddWaitHandler(new WAKE_HANDLER(*this), event_->GetHandle(), 0, nullptr);
}

void SOUND_SOURCE::Unregister() {
    // Waits for the removal, so no wake-up runs once this returns.
    registration_.Reset(WORKER_THREAD::CALL_WAIT);
    // The empty holder is what lets Register work again and IsWaiting answer false.
    registration_ = CALLBACK_HOLDER();
}

void SOUND_SOURCE::Start() {
    finished_ = false;
    // Opened before the registration, as the event may already be set and Produce could run at
    // once.
    Open();
    Register();
}

void SOUND_SOURCE::Stop() {
    Unregister();
    // After Finish, or on a second Stop, the request is already dealt with. A source that never
    // started still completes its request here.
    if (!finished_) {
        finished_ = true;
        SOUND_REQUEST* request = request_;
        request_ = nullptr;
        if (request != nullptr) {
            request->Park();
            SOUND_BUFFER_OWNER message = parts_.pool->AllocControl(CTRL_STOPPED);
            message->payload = request;
            ReleaseBuffer(std::move(message), 0);
        }
    }
    CloseDump();
    Discard(1);
}

void SOUND_SOURCE::Pause() { Unregister(); }

void SOUND_SOURCE::Resume() {
    // A finished source must not be woken, or it would produce and finish again.
    if (!finished_) Register();
}

void SOUND_SOURCE::Emit(SOUND_BUFFER_OWNER buffer, int32_t output) {
    if (request_ != nullptr && !started_) {
        SOUND_BUFFER_OWNER start = parts_.pool->AllocControl(CTRL_START);
        start->payload = request_;
        // Calls the base class directly: started_ is still false, so this class's Emit would call
        // itself without end.
        SOUND_NODE::Emit(std::move(start), output);
        if (request_->flags & REQUEST_CAPTURE_BEGIN) {
            SOUND_BUFFER_OWNER capture = parts_.pool->AllocControl(CTRL_CAPTURE_BEGIN);
            capture->payload = request_;
            SOUND_NODE::Emit(std::move(capture), output);
        }
        started_ = true;
    }
    SOUND_NODE::Emit(std::move(buffer), output);
}

void SOUND_SOURCE::Finish() {
    finished_ = true;
    SOUND_REQUEST* request = request_;
    const bool joined = (host_ != nullptr && host_->HasRequestWaiting()) ||
                        (request != nullptr && (request->flags & REQUEST_JOIN_NEXT) != 0);
    // Read before the request is parked and the end message carries it off, since it may be
    // completed by the time the flag is needed. Flags 0x90 give a joined end followed by
    // CTRL_CAPTURE_END.
    const bool captureEnd = request != nullptr && (request->flags & REQUEST_CAPTURE_END) != 0;
    if (request != nullptr) request->Park();
    SOUND_BUFFER_OWNER message = parts_.pool->AllocControl(joined ? CTRL_END_JOINED : CTRL_END);
    message->payload = request;
    request_ = nullptr;
    if (started_) {
        Emit(std::move(message), 0);
    } else {
        // Without a CTRL_START downstream there is no sound to end, so releasing the message
        // completes the request directly.
        ReleaseBuffer(std::move(message), 0);
    }
    // request_ is already null, so Emit puts no CTRL_START in front of this message.
    if (captureEnd) Emit(parts_.pool->AllocControl(CTRL_CAPTURE_END), 0);
    // Must stay last: the host drops the chain and this source with it, so no member may be
    // touched afterwards.
    if (host_ != nullptr) host_->OnSourceFinished(*this);
}

void SOUND_SOURCE::Open() {}

int32_t SOUND_SOURCE::Produce() { return PRODUCE_ENDED; }

void SOUND_SOURCE::Wake() {
    if (Produce() != PRODUCE_ENDED) return;
    // Cancelled before Finish, because the event may still be set and the source may be gone when
    // Finish returns.
    Unregister();
    Finish();
}
