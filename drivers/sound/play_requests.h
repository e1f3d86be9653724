// The play requests of the sound system: a file or stream, a tone, and the
// silence of the muting device. A request is finished once (its sound has
// left the graph, it was dropped, or it could not play) and destroyed
// afterwards on the main thread; its completion is notified exactly once:
// at finish with PLAY_NOTIFY_AT_FINISH, else at destroy, unless it was
// detached before.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "drivers/sound/sound_graph_parts.h"
#include "drivers/sound/sound_request.h"
#include "kvcore/interface/iovu_sound_graph.h"

class FILE_STREAM;
class SOUND_CHANNEL;
class SOUND_FORMAT;
class SOUND_NODE_CHAIN;
class WORKER_THREAD;

// Bits of a play request's flags (beside SOUND_REQUEST_FLAG).
enum PLAY_REQUEST_FLAG : uint32_t {
    PLAY_OWNS_STREAM = 0x1,       // the request deletes its stream when it ends
    PLAY_QUEUE_BEHIND = 0x2,      // wait behind the queued requests instead of replacing them
    PLAY_NOTIFY_AT_FINISH = 0x4,  // notify on the finishing thread, not at destroy
    PLAY_FROM_CACHE = 0x20,       // open the file through the sound file cache
};

// What a request's chain is built with.
struct PLAY_CHAIN_CONTEXT {
    SOUND_GRAPH_PARTS parts;
    const SOUND_FORMAT* deviceFormat = nullptr;
    int32_t blockSize = 0;
};

class PLAY_REQUEST : public SOUND_REQUEST {
public:
    // completion: owned; may be null. mainThread: where destroy runs (null:
    // at once on the finishing thread).
    PLAY_REQUEST(uint32_t flags, SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion, WORKER_THREAD* mainThread);
    PLAY_REQUEST(const PLAY_REQUEST&) = delete;
    PLAY_REQUEST& operator=(const PLAY_REQUEST&) = delete;

    // SOUND_REQUEST: the end message of its sound was released.
    void Complete(int32_t tag) override;
    // The source is done with it: it goes on the list of ended requests.
    void Park() override;

    // Once: releases the payload, notifies now with PLAY_NOTIFY_AT_FINISH,
    // lists the request and posts its destroy to the main thread.
    void Finish();
    // The request's source and decoder nodes for a channel; none when it
    // has nothing to play.
    virtual void BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) = 0;
    // Drops the completion unnotified when it belongs to `owner`.
    void DetachIfOwnedBy(const void* owner);

    SOUND_CHANNEL* channel = nullptr;  // the channel that received it

    // Detaches the completions of `owner` from every finished request that
    // waits for its destroy.
    static void DetachListed(const void* owner);
    // Requests finished or parked and not yet destroyed.
    static int32_t ListedCount();

protected:
    // Destroyed through Destroy only.
    ~PLAY_REQUEST() override;
    // Frees what the request holds for its sound (its stream).
    virtual void ReleasePayload() {}
    // On the main thread: off the list, notifies a remaining completion,
    // then DeleteIfAllowed.
    virtual void Destroy();
    // Deletes the request; one that others still use keeps itself.
    virtual void DeleteIfAllowed() { delete this; }
    // Replaces the completion (owned; may be null) before the request plays.
    void SetCompletion(SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion);
    void List();
    WORKER_THREAD* GetMainThread() const { return mainThread_; }

private:
    void Notify();

    std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK> completion_;
    WORKER_THREAD* mainThread_;
    std::atomic<bool> finished_{false};
};

// A file or a stream of kind 1 (Ogg Vorbis), 2 (Speex) or 3 (WAV); any
// other kind plays nothing.
class FILE_PLAY_REQUEST : public PLAY_REQUEST {
public:
    FILE_PLAY_REQUEST(uint32_t flags, SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion, WORKER_THREAD* mainThread,
                      std::unique_ptr<FILE_STREAM> stream, int32_t kind);
    void BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) override;

protected:
    ~FILE_PLAY_REQUEST() override;
    void ReleasePayload() override;

private:
    std::unique_ptr<FILE_STREAM> stream_;
    int32_t kind_;
};

// A sine tone (TONE_SOURCE).
struct TONE {
    uint32_t noTable = 0;
    float amplitude = 0;  // 0 to 1
    uint32_t frequency = 0;
};

class TONE_PLAY_REQUEST : public PLAY_REQUEST {
public:
    TONE_PLAY_REQUEST(const TONE& tone, WORKER_THREAD* mainThread);
    void BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) override;

private:
    TONE tone_;
};

// Silence of the fill value, or the debug sawtooth, for as long as it plays.
class SILENCE_PLAY_REQUEST : public PLAY_REQUEST {
public:
    SILENCE_PLAY_REQUEST(int16_t fillValue, bool sawtooth, WORKER_THREAD* mainThread);
    void BuildChain(const PLAY_CHAIN_CONTEXT& context, SOUND_NODE_CHAIN& chain) override;

private:
    int16_t fillValue_;
    bool sawtooth_;
};
