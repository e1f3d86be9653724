// TTS_PRESAY_QUEUE: the speech bridge. A synthesising engine renders a
// sentence on its own thread and feeds the buffers here; before playback
// starts the bridge collects them ("presay") up to "tts"
// "max_presay_queue_size" buffers, then makes the engine wait by
// unsignalling the controller's event. Once the controller starts it, the
// bridge is a play request on the speech channel; when the channel builds
// its chain the bridge attaches a speech source, whose event is the same
// engine event, so from then on the channel's queue paces the engine. The
// collected buffers, and everything fed later, reach the source in order
// on the "soundsystem" thread; the end of the speech (SayEnded) finishes
// the source after its last buffer.
//
//   collecting (mode 0) -> attached (1, the chain is built) -> detached (2,
//   the request has ended: later buffers are released)
//
// The bridge is deleted once the controller has dropped it and the request
// it is has been destroyed. Threads: Feed, GetBuffer and SayEnded come from
// the engine's thread, Start and Drop from the controller, the drain, the
// attach and the detach run on the "soundsystem" thread, Destroy on the
// main thread. One lock keeps the feed (its list, count, mode and ended
// flag) and the bridge's life consistent; buffers are handed to the source
// only on the "soundsystem" thread, never under that lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "drivers/sound/play_requests.h"
#include "drivers/sound/sound_buffer.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/itts_controller.h"
#include "platform/handle.h"

class SOUND_FORMAT;
class SOUND_SOURCE;

namespace SOUND_SYSTEM {
class OVU_SOUND_GRAPH;
}

class TTS_PRESAY_QUEUE final : public PLAY_REQUEST, public SOUND_SYSTEM::SOUND_BRIDGE {
public:
    // The channel of the speech sound type.
    static constexpr int32_t SPEECH_CHANNEL = 3;
    static constexpr int32_t FRAMES_PER_BUFFER = 9000;
    enum MODE : int32_t { MODE_COLLECTING = 0, MODE_ATTACHED = 1, MODE_DETACHED = 2 };

    // Reads the limit, takes the controller's event and signals it: the
    // engine may render at once.
    TTS_PRESAY_QUEUE(SOUND_SYSTEM::OVU_SOUND_GRAPH& system, int32_t channel, ITTS_CONTROLLER* controller,
                     int32_t sampleRate);

    // SOUND_BRIDGE: the controller's calls. The input operations feed a
    // copy and answer the count taken (-1 for a count too large).
    int32_t PutSamples(const int16_t* samples, uint32_t count) override;
    int32_t PutData(const void* data, uint32_t length) override;
    void EndInput() override { SayEnded(); }
    SOUND_SYSTEM::SOUND_QUEUE* Start(SOUND_SYSTEM::SOUND_DONE_CALLBACK* finished) override;
    void Release() override { Drop(); }

    // A buffer of the bridge's format for `bytes` from the pool, for the
    // engine to fill and Feed in place; null for no bytes.
    void* GetBuffer(int32_t bytes);
    // In place (`data` from GetBuffer): the buffer cut to `bytes` is fed, or
    // released when `bytes` is 0. Else a copy of the bytes is fed (nothing
    // for 0).
    void Feed(void* data, int32_t bytes, bool inPlace);
    // The speech is complete: the source finishes after the last buffer.
    void SayEnded();
    // The controller lets go: forgotten; never attached, the collected
    // buffers are released and, unless started, the bridge is deleted.
    void Drop();

    // SOUND_REQUEST: the source is done with the request: it is listed, the
    // feed detaches, and a speech cut short is reported to the controller
    // (Stop_ByBridge).
    void Park() override;
    // A speech source attached to the feed.
    void BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) override;

    const SOUND_FORMAT* GetFormat() const { return format_; }
    // Bridges made and not yet deleted (diagnostics).
    static int32_t GetLiveCount();
    int32_t GetMode();
    int32_t GetListedCount();
    int32_t GetLimit() const { return limit_; }

protected:
    // On the main thread: a speech cut short is reported to the
    // controller, the finished callback runs, and the bridge is deleted
    // when the controller has dropped it.
    void Destroy() override;
    void DeleteIfAllowed() override;

private:
    class DRAIN_HANDLER;

    ~TTS_PRESAY_QUEUE() override;

    void Append(SOUND_BUFFER_OWNER buffer);
    void Attach(SOUND_SOURCE* source);
    // Under the lock: mode 2; the listed buffers go to `released`.
    void DetachLocked(SOUND_BUFFER_LIST& released);
    // Posts a drain to the "soundsystem" thread (at once without one).
    void PostDrain();
    // On the "soundsystem" thread: the listed buffers go to the source in
    // order, then the source finishes when the speech has ended.
    void Drain(bool posted);
    // Under the lock: true once, when the bridge may go.
    bool ClaimDeletionLocked();

    SOUND_SYSTEM::OVU_SOUND_GRAPH& system_;
    const int32_t channel_;
    const SOUND_FORMAT* format_ = nullptr;
    platform::HANDLE engineEvent_ = nullptr;
    WORKER_THREAD* soundThread_ = nullptr;
    int32_t limit_ = 5;

    std::mutex lock_;
    ITTS_CONTROLLER* controller_ = nullptr;
    bool dropped_ = false;
    bool started_ = false;
    bool deleted_ = false;
    SOUND_SOURCE* source_ = nullptr;
    SOUND_BUFFER_LIST list_;
    int32_t mode_ = MODE_COLLECTING;
    bool ended_ = false;
    bool attachedEver_ = false;
    bool sourceFinished_ = false;
    bool waitingForRoom_ = false;
    bool drainPosted_ = false;
    int32_t drainsPending_ = 0;
    // The wait for the engine event; touched on the "soundsystem" thread.
    CALLBACK_HOLDER registration_;
};
