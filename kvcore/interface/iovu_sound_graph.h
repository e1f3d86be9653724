// SOUND_SYSTEM::IOVU_SOUND_GRAPH: what the speech output needs of the sound
// graph. A prerecorded engine queues phrase files on the speech queue; a
// synthesising engine writes samples into a sound bridge, which the graph
// plays on the same queue.
//
// Everything the graph calls back (done and finished callbacks) runs on the
// sound system's own framework thread, named SOUND_SYSTEM_THREAD_NAME; that
// thread's hold at a safe point is the speech controllers' lock.
#pragma once

#include <cstdint>

#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class FILE_STREAM;
class ITTS_CONTROLLER;
struct DYNAMIC_COMPRESSOR_SETTINGS;

// The name of the sound system's thread in the thread server.
constexpr const char* SOUND_SYSTEM_THREAD_NAME = "soundsystem";

namespace SOUND_SYSTEM {

// Called once when a queued sound is finished or dropped, or when a started
// bridge has ended playback. The graph owns it and deletes it afterwards.
typedef CALLBACK_OBJECT<void()> SOUND_DONE_CALLBACK;

// Kinds of the sounds handed to Play.
enum SOUND_KIND : int32_t {
    SOUND_KIND_OGG_VORBIS = 1,
    SOUND_KIND_SPEEX = 2,
    SOUND_KIND_WAV = 3,
};

// The queue speech is played on.
constexpr int32_t SPEECH_QUEUE = 1;

// A playback queue of the graph; it lives as long as the graph.
class SOUND_QUEUE;

// Sample input of a synthesising engine, played by the graph once started.
// The controller that asked for it gives it up with Release; the graph frees
// it when playback has ended.
class SOUND_BRIDGE {
public:
    // 16-bit samples, and raw sound data; the count taken or -1.
    virtual int32_t PutSamples(const int16_t* samples, uint32_t count) = 0;
    virtual int32_t PutData(const void* data, uint32_t length) = 0;
    // No more input follows.
    virtual void EndInput() = 0;
    // Enqueues the bridge for playback; `finished` (owned) runs once, on
    // the main thread, when playback has ended. The queue it plays on.
    virtual SOUND_QUEUE* Start(SOUND_DONE_CALLBACK* finished) = 0;
    // The controller gives the bridge up; it is not used afterwards.
    virtual void Release() = 0;

protected:
    virtual ~SOUND_BRIDGE() = default;
};

class IOVU_SOUND_GRAPH : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A new bridge whose playback reports to `controller`; null on failure.
    virtual SOUND_BRIDGE* CreateBridge(ITTS_CONTROLLER* controller) = 0;
    // Queues a sound file on `queue`. Takes the stream and `done` over in
    // every case: `done` runs once when the sound is finished, dropped, or
    // could not be queued (then the answer is false); the sound system
    // runs it on the main thread.
    [[nodiscard]] virtual bool Play(int32_t queue, int32_t kind, FILE_STREAM* stream, uint32_t flags, SOUND_DONE_CALLBACK* done) = 0;
    // Stops what `queue` plays and drops what waits in it.
    virtual void Stop(int32_t queue) = 0;
    // Stops the sources of a queue handed out by a bridge.
    virtual void StopQueue(SOUND_QUEUE* queue, int32_t flags, int32_t reason) = 0;

    // The voice's settings of compressor `index` (0 speech, 1 guidance);
    // they take effect at the next application of the compressors.
    virtual void SetCompressorSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings) = 0;
    // The voice's switch of compressor `index`; applies the compressors.
    virtual void SetCompressorEnabled(int32_t index, bool enabled) = 0;

    // Plays the named sound effect ("effects.ui.button" ...) of the "media"
    // configuration; `id` is its entry index, 0 when unknown. False when
    // it is not played: a graph without an effect server plays none.
    virtual bool PlayEffect(int32_t id, const char* name) {
        (void)id, (void)name;
        return false;
    }
};

}  // namespace SOUND_SYSTEM
