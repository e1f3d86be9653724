/*
 * Passes synthesised speech from the thread that renders it to the sound graph, and decides when
 * the object between the two may be deleted. Feed wraps or copies the data and Append lists it
 * under lock_; Drain moves the whole list out under that lock and emits it after letting go. Until
 * Attach the list only collects, and afterwards drains empty it. SayEnded marks the end, and the
 * drain that sees the mark finishes the source. Wherever the object may be deleted,
 * ClaimDeletionLocked decides under the lock and the delete comes last, outside it.
 */
#include "drivers/sound/tts_presay_queue.h"

#include <atomic>
#include <limits>
#include <memory>
#include <utility>

#include "basic/wait_reactor.h"
#include "config/config_getters.h"
#include "drivers/sound/generated_sources.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_channel.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_node.h"
#include "drivers/sound/sound_system.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/event.h"

namespace {

// Atomic because bridges can be deleted from Drop, Drain and Destroy, which run on different
// threads and share no lock across bridges.
std::atomic<int32_t> g_live{0};

}  // namespace

// Runs the drain once the engine event is signalled: the channel's queue
// has room. Removed from inside the drain; touches nothing after the call.
class TTS_PRESAY_QUEUE::DRAIN_HANDLER : public WAIT_HANDLER {
public:
    explicit DRAIN_HANDLER(TTS_PRESAY_QUEUE& bridge) : bridge_(bridge) {}
    void OnSignalled() override { bridge_.Drain(false); }

private:
    TTS_PRESAY_QUEUE& bridge_;
};

TTS_PRESAY_QUEUE::TTS_PRESAY_QUEUE(SOUND_SYSTEM::OVU_SOUND_GRAPH& system, int32_t channel,
                                   ITTS_CONTROLLER* controller, int32_t sampleRate)
    : PLAY_REQUEST(0, nullptr, system.GetMainThread()),
      system_(system),
      channel_(channel),
      soundThread_(system.GetLock()),
      controller_(controller) {
    limit_ = GetConfigInt("tts", "max_presay_queue_size", 5);
    SOUND_FORMAT_DESCRIPTION description;
    description.rate = sampleRate;
    description.channels = 1;
    description.sampleType = SAMPLE_S16;
    description.framesPerBuffer = FRAMES_PER_BUFFER;
    format_ = system.GetFormatRegistry().GetFormat(description);
    // May stay null, with or without a controller. Then collecting has nothing to unsignal and
    // Attach registers no wait.
    engineEvent_ = controller ? controller->GetEvent() : nullptr;
    if (engineEvent_ != nullptr) platform::SetEvent(engineEvent_);
    g_live.fetch_add(1);
}

int32_t TTS_PRESAY_QUEUE::GetLiveCount() { return g_live.load(); }

TTS_PRESAY_QUEUE::~TTS_PRESAY_QUEUE() {
    // Cancelled with the detach; one left here would wake a dead bridge.
    if (!registration_.IsEmpty()) registration_.Reset(WORKER_THREAD::CALL_WAIT);
    list_.ReleaseAll(0);
    g_live.fetch_sub(1);
}

int32_t TTS_PRESAY_QUEUE::GetMode() {
    std::lock_guard<std::mutex> guard(lock_);
    return mode_;
}

int32_t TTS_PRESAY_QUEUE::GetListedCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return list_.Count();
}

// --- the engine's side ---

int32_t TTS_PRESAY_QUEUE::PutSamples(const int16_t* samples, uint32_t count) {
    // Half the int32 range keeps the byte count valid: at most 1073741823 samples, which make
    // 2147483646 bytes.
    if (count > uint32_t(std::numeric_limits<int32_t>::max() / 2)) return -1;
    Feed(const_cast<int16_t*>(samples), int32_t(count * 2), false);
    return int32_t(count);
}

int32_t TTS_PRESAY_QUEUE::PutData(const void* data, uint32_t length) {
    if (length > uint32_t(std::numeric_limits<int32_t>::max())) return -1;
    Feed(const_cast<void*>(data), int32_t(length), false);
    return int32_t(length);
}

void* TTS_PRESAY_QUEUE::GetBuffer(int32_t bytes) {
    if (bytes <= 0) return nullptr;
    SOUND_BUFFER_OWNER buffer = system_.GetBufferPool().AllocData(format_, nullptr, bytes);
    if (!buffer || buffer->data == nullptr) return nullptr;  // an empty one is released here
    // Ownership leaves the smart pointer here. The caller holds a bare data pointer and must bring
    // it back through Feed with inPlace set, even with 0 bytes, or the buffer is never released.
    return buffer.release()->data;
}

void TTS_PRESAY_QUEUE::Feed(void* data, int32_t bytes, bool inPlace) {
    SOUND_BUFFER_OWNER buffer;
    if (inPlace) {
        if (data == nullptr) return;
        // Finds the buffer that GetBuffer let go of from its data pointer and owns it again, so
        // each return below releases it or passes it on. A pointer from anywhere else must not
        // come this way.
        buffer.reset(SOUND_BUFFER_POOL::HeaderOf(data));
        if (bytes <= 0) {
            ReleaseBuffer(std::move(buffer), 0);
            return;
        }
        system_.GetBufferPool().Resize(buffer, bytes, 1);
    } else {
        if (bytes <= 0 || data == nullptr) return;
        buffer = system_.GetBufferPool().AllocData(format_, data, bytes);
    }
    if (buffer) Append(std::move(buffer));
}

void TTS_PRESAY_QUEUE::Append(SOUND_BUFFER_OWNER buffer) {
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With a limit of 5 the event stays signalled for five listed buffers and is unsignalled
        // by the sixth. That buffer is still kept: the limit slows the engine and drops nothing.
        if (mode_ == MODE_COLLECTING) {
            list_.Append(buffer);
            // Above the limit the engine waits before rendering more.
            if (list_.Count() > limit_ && engineEvent_ != nullptr) platform::ResetEvent(engineEvent_);
        } else if (mode_ == MODE_ATTACHED && !sourceFinished_) {
            list_.Append(buffer);
            // One drain takes the whole list, so one on its way is enough: three buffers fed
            // before it runs cause one post and leave together. While the wait for room lasts, its
            // handler does the draining.
            if (!waitingForRoom_ && !drainPosted_) {
                drainPosted_ = true;
                ++drainsPending_;
                post = true;
            }
        }
    }
    // A detached or finished feed drops what comes (released here).
    buffer.reset();
    // Posted after the lock is released, because without a sound thread PostDrain runs Drain at
    // once, and Drain takes the same lock, which is not recursive.
    if (post) PostDrain();
}

void TTS_PRESAY_QUEUE::SayEnded() {
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set in every mode. If the bridge is still collecting, or a drain is already due, that
        // later drain reads the flag and finishes the source after the last buffer.
        ended_ = true;
        // Attached with nothing on the way: the source finishes now.
        if (mode_ == MODE_ATTACHED && !sourceFinished_ && !waitingForRoom_ && !drainPosted_) {
            drainPosted_ = true;
            ++drainsPending_;
            post = true;
        }
    }
    if (post) PostDrain();
}

// --- the controller's side ---

SOUND_SYSTEM::SOUND_QUEUE* TTS_PRESAY_QUEUE::Start(SOUND_SYSTEM::SOUND_DONE_CALLBACK* finished) {
    SetCompletion(finished);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set before the request is queued. From then on it may be played and destroyed, and
        // setting the flag afterwards could undo the reset in Destroy and keep the bridge for
        // ever.
        started_ = true;
    }
    system_.EnqueueOnChannel(channel_, this);
    SOUND_CHANNEL* channel = system_.Channel(channel_);
    return channel ? reinterpret_cast<SOUND_SYSTEM::SOUND_QUEUE*>(channel->GetQueue()) : nullptr;
}

void TTS_PRESAY_QUEUE::Drop() {
    SOUND_BUFFER_LIST released;
    bool erase = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        controller_ = nullptr;
        dropped_ = true;
        // Once attached, the listed buffers still belong to the playing source and are left for
        // the drain.
        if (!attachedEver_) {
            while (SOUND_BUFFER_OWNER buffer = list_.TakeFirst()) released.Append(buffer);
        }
        erase = ClaimDeletionLocked();
    }
    released.ReleaseAll(0);
    if (erase) delete this;
}

// --- the graph's side ---

void TTS_PRESAY_QUEUE::BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) {
    auto source = std::make_unique<SPEECH_SOURCE>(context.parts, engineEvent_);
    source->Setup();
    // Attached while this method still owns the source; the bridge keeps only a bare pointer,
    // which DetachLocked clears.
    Attach(source.get());
    std::unique_ptr<SOUND_NODE> node = std::move(source);
    chain.Append(node);
}

void TTS_PRESAY_QUEUE::Attach(SOUND_SOURCE* source) {
    bool drainNow = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the first attach counts: a detached bridge is never attached again.
        if (mode_ != MODE_COLLECTING) return;
        mode_ = MODE_ATTACHED;
        source_ = source;
        attachedEver_ = true;
        if (soundThread_ != nullptr && engineEvent_ != nullptr) {
            waitingForRoom_ = true;
            // Registered under the lock, so a drain set off by the handler cannot go on before
            // registration_ is stored.
            registration_ = soundThread_->AddWaitHandler(new DRAIN_HANDLER(*this), engineEvent_, 0, nullptr);
            waitingForRoom_ = !registration_.IsEmpty();
        }
        drainNow = !waitingForRoom_ && soundThread_ == nullptr;
    }
    if (drainNow) Drain(false);
}

// Moves the buffers out so that the caller can release them after unlocking. A drain already
// posted still runs, finds mode 2, emits nothing and only lowers drainsPending_.
void TTS_PRESAY_QUEUE::DetachLocked(SOUND_BUFFER_LIST& released) {
    if (!registration_.IsEmpty()) registration_.Reset(WORKER_THREAD::CALL_WAIT);
    registration_ = CALLBACK_HOLDER();
    waitingForRoom_ = false;
    source_ = nullptr;
    mode_ = MODE_DETACHED;
    while (SOUND_BUFFER_OWNER buffer = list_.TakeFirst()) released.Append(buffer);
}

void TTS_PRESAY_QUEUE::PostDrain() {
    if (soundThread_ == nullptr) {
        Drain(true);
        return;
    }
    // The task holds a bare this. Callers raise drainsPending_ under the lock beforehand, and that
    // count keeps the bridge from being deleted until the task has run.
    WORKER_THREAD::CallOnThread(soundThread_, WORKER_THREAD::CALL_ALWAYS_POST, [this]() { Drain(true); });
}

void TTS_PRESAY_QUEUE::Drain(bool posted) {
    SOUND_BUFFER_LIST taken;
    SOUND_SOURCE* source = nullptr;
    bool finish = false;
    bool erase = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (posted) {
            drainPosted_ = false;
            --drainsPending_;
        } else {
            // The queue had room: from now on it paces the engine itself.
            registration_.Reset(WORKER_THREAD::CALL_WAIT);
            registration_ = CALLBACK_HOLDER();
            waitingForRoom_ = false;
        }
        if (mode_ == MODE_ATTACHED && source_ != nullptr && !sourceFinished_) {
            while (SOUND_BUFFER_OWNER buffer = list_.TakeFirst()) taken.Append(buffer);
            source = source_;
            // Set under the lock together with the taking of the list, so Finish is called once
            // and later buffers are dropped in Append.
            if (ended_) finish = sourceFinished_ = true;
        }
        // Only a posted drain lowers drainsPending_, so only it can have been the last thing
        // holding back deletion.
        if (posted) erase = ClaimDeletionLocked();
    }
    // On the graph's thread: the source and the channel are not changed
    // meanwhile; a detach (the source finishing) comes only from here.
    while (SOUND_BUFFER_OWNER buffer = taken.TakeFirst()) source->Emit(std::move(buffer), 0);
    if (finish) source->Finish();
    if (erase) delete this;
}

void TTS_PRESAY_QUEUE::Park() {
    PLAY_REQUEST::Park();
    SOUND_BUFFER_LIST released;
    ITTS_CONTROLLER* controller = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        DetachLocked(released);
        // The swap leaves controller_ null, so Park and Destroy together report a cut-off speech
        // at most once. After Drop there is no one to tell.
        if (controller_ != nullptr && !ended_) std::swap(controller, controller_);
    }
    released.ReleaseAll(0);
    // The sound side stopped before the speech ended: the controller stops
    // the engine. It lives at least until this request's finished callback.
    if (controller != nullptr) controller->Stop_ByBridge();
}

void TTS_PRESAY_QUEUE::Destroy() {
    ITTS_CONTROLLER* controller = nullptr;
    {
        // A stopped thread is not parked: nothing runs on it any more.
        THREAD_PAUSE_GUARD graph(soundThread_ != nullptr && soundThread_->IsRunning() ? soundThread_ : nullptr);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (controller_ != nullptr && !ended_) std::swap(controller, controller_);
        }
        // Called without lock_, so the controller may call back into the bridge without blocking
        // on it.
        if (controller != nullptr) controller->Stop_ByBridge();
    }
    PLAY_REQUEST::Destroy();
    bool erase = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Cleared only after the base call. A Drop or DeleteIfAllowed made during that call finds
        // started_ true and does not delete the object under it.
        started_ = false;
        erase = ClaimDeletionLocked();
    }
    if (erase) delete this;
}

void TTS_PRESAY_QUEUE::DeleteIfAllowed() {
    bool erase = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        erase = ClaimDeletionLocked();
    }
    if (erase) delete this;
}

// Deletion needs the controller gone, the request not started or already destroyed, and no posted
// drain left. Whichever caller meets this last gets true, and deleted_ turns away any other.
bool TTS_PRESAY_QUEUE::ClaimDeletionLocked() {
    if (deleted_ || !dropped_ || started_ || drainsPending_ > 0) return false;
    deleted_ = true;
    return true;
}
