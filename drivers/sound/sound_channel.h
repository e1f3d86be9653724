// SOUND_CHANNEL: one of the eight pipelines that feed the mixer. It plays
// one request at a time: the request's chain (source and decoder) is put
// in front of the channel's converter chain, which turns whatever the
// decoder produces into the device format and ends in the channel's
// terminal node, the queue of mixer input "index".
//
// The converter chain is built when the first data buffer of a request
// reaches the channel's entry node, the format catcher: only then is the
// format known, and only the converters it needs are put in the chain.
// The converters are made on first need and kept for later requests.
//
// A channel counts the plays in progress. Dropped by the sound system
// while a play runs, it destroys itself when the last one ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "drivers/sound/sound_configuration.h"
#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_node.h"
#include "drivers/sound/sound_source.h"

class AUDIO_ACTIVITY;
class SOUND_CHANNEL;
class SOUND_MIXER;
class SOUND_LISTENER_SETTER;
class SOUND_QUEUE;

// The device layout the converter chain converts to.
struct SOUND_DEVICE_LAYOUT {
    int32_t bits = 16;
    int32_t rate = 22050;
    int32_t channels = 1;
    int32_t sliceFrames = 2048;  // frames of a device buffer
};

// Starts a pending request on a channel (the sound system's play): takes
// a reference on the channel, then makes the request's chain, calls
// InstallRequest and starts the terminal, or refuses the request and calls
// PlayNext.
class SOUND_REQUEST_PLAYER {
public:
    virtual void PlayRequest(SOUND_CHANNEL& channel, SOUND_REQUEST* request) = 0;

protected:
    ~SOUND_REQUEST_PLAYER() = default;
};

// What the channels share of the sound system; all borrowed.
struct SOUND_CHANNEL_CONTEXT {
    SOUND_GRAPH_PARTS parts;
    SOUND_DEVICE_LAYOUT device;
    AUDIO_ACTIVITY* activity = nullptr;
    SOUND_MIXER* mixer = nullptr;  // null: the queue feeds no mixer input
    const SOUND_CONFIGURATION* configuration = nullptr;  // queue thresholds; null: the defaults
    SOUND_REQUEST_PLAYER* player = nullptr;
};

class SOUND_CHANNEL : public SOUND_SOURCE_HOST {
public:
    // Bits of Stop's flags.
    enum STOP_FLAG : int32_t { STOP_KEEP_CONVERTERS = 0x2 };
    // The tag pending requests are completed with when their type's audio is discarded.
    static constexpr int32_t DISCARDED_TAG = 0x44;

    explicit SOUND_CHANNEL(const SOUND_CHANNEL_CONTEXT& context);
    // Destroys the request chain, the converters, the extra node and the
    // terminal, then releases the held messages.
    virtual ~SOUND_CHANNEL();
    SOUND_CHANNEL(const SOUND_CHANNEL&) = delete;
    SOUND_CHANNEL& operator=(const SOUND_CHANNEL&) = delete;

    // Once: the index (mixer input and activity bit) and the sound type;
    // makes the terminal queue and connects it to the mixer. Channel 3
    // ends in a file sink bridge instead when a speech capture sink
    // (ITTS_FILE_SINK) is registered: no queue, no mixer input.
    void SetUp(int32_t index, int32_t type);
    // The compressor of channels 3 and 4, put after the sample converter.
    void SetExtraNode(std::unique_ptr<SOUND_NODE> node) { extra_ = std::move(node); }

    // Starts the request with its chain (source first; taken over): the
    // request becomes the current one and the source's, the nodes get the
    // channel and its position record, the terminal the source's event,
    // the chain's tail feeds the format catcher; the source is started.
    // The caller's play holds a reference (AddReference).
    void InstallRequest(SOUND_REQUEST* request, SOUND_NODE_CHAIN& chain);
    // A request waits for the current one to end.
    void AddPendingRequest(SOUND_REQUEST* request) { pending_.push_back(request); }
    // The waiting requests, taken out in order.
    std::deque<SOUND_REQUEST*> TakePending() { return std::exchange(pending_, {}); }
    const std::deque<SOUND_REQUEST*>& GetPending() const { return pending_; }
    // A request has finished or was refused: drops its play's reference
    // (after starting the next); unless the
    // channel was dropped or nothing waits, plays the first pending one.
    void PlayNext();
    // Ends the current request early: stops the terminal, the request's
    // nodes and (unless STOP_KEEP_CONVERTERS) the converters, releases the
    // held messages and drops the request's chain.
    void Stop(int32_t flags);
    // Destroys the request's nodes; the converters stay for the next one.
    void DropRequestChain();
    // Stops everything, forgets the current request and completes every
    // pending one.
    void DiscardAudio();

    // The sound system lets go of the channel: destroyed now, or by the
    // end of the last play in progress.
    static void Drop(std::unique_ptr<SOUND_CHANNEL> channel);
    void AddReference() { references_.fetch_add(1); }
    void ReleaseReference();

    // SOUND_SOURCE_HOST
    bool HasRequestWaiting() override { return !pending_.empty(); }
    void OnSourceFinished(SOUND_SOURCE& source) override;

    int32_t GetIndex() const { return index_; }
    int32_t GetType() const { return type_; }
    SOUND_NODE* GetTerminal() const { return terminal_.get(); }
    SOUND_QUEUE* GetQueue() const { return queue_; }
    SOUND_NODE* GetSource() const { return source_; }
    SOUND_NODE* GetCatcher() { return &catcher_; }
    SOUND_REQUEST* GetCurrentRequest() const { return current_; }
    const std::vector<SOUND_NODE*>& GetConverterChain() const { return converters_; }
    int32_t GetPendingCount() const { return static_cast<int32_t>(pending_.size()); }
    int32_t GetReferences() const { return references_.load(); }
    SOUND_POSITION& Position() { return position_; }
    bool paused = false;  // the channel's type is paused

private:
    // The entry node: holds control messages until the first data buffer
    // builds the converter chain.
    class FORMAT_CATCHER : public SOUND_NODE {
    public:
        explicit FORMAT_CATCHER(SOUND_CHANNEL& channel);
        void Push(SOUND_BUFFER_OWNER buffer) override;
        SOUND_BUFFER_LIST held;

    private:
        SOUND_CHANNEL& channel_;
    };

    // The first node of the chain for the format (the terminal when none).
    SOUND_NODE* BuildChain(const SOUND_FORMAT* format);
    void StopConverters();

    SOUND_CHANNEL_CONTEXT context_;
    std::vector<SOUND_NODE*> converters_;  // the current converter chain, in order
    std::unique_ptr<SOUND_NODE> sampleConverter_;
    std::unique_ptr<SOUND_NODE> resampler_;
    std::unique_ptr<SOUND_NODE> reslicer_;
    std::unique_ptr<SOUND_NODE> channelConverter_;
    std::unique_ptr<SOUND_NODE> extra_;
    SOUND_NODE* source_ = nullptr;
    std::unique_ptr<SOUND_NODE> terminal_;
    SOUND_QUEUE* queue_ = nullptr;  // the terminal, when it is the queue
    SOUND_LISTENER_SETTER* listenerSetter_ = nullptr;  // the terminal's
    int32_t index_ = -1;
    std::deque<SOUND_REQUEST*> pending_;
    SOUND_REQUEST* current_ = nullptr;
    SOUND_NODE_CHAIN requestChain_;
    FORMAT_CATCHER catcher_;
    int32_t type_ = 0;
    std::atomic<bool> destroyPending_{false};
    SOUND_POSITION position_;
    std::atomic<int32_t> references_{0};
};

// Stops and empties every channel of the type (muting with
// "discard_buffers_on_mute").
void DiscardTypeAudio(const std::vector<SOUND_CHANNEL*>& channels, int32_t type);
