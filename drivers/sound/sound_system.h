// OVU_SOUND_GRAPH: the sound system, the service behind
// SOUND_SYSTEM::IOVU_SOUND_GRAPH ("OVU_SOUND_GRAPH", class 2). It owns the
// whole sound output: eight channels in six sound types, the mixer, the
// "wav_file_logger" tap, the speaker with its wave-out device and the two
// dynamic compressors, built at Startup from section "sound" and torn
// down at CloseSignal.
//
// Threads: play requests open their files on the "soundsystem" thread,
// which also pumps the speaker. Whatever changes the graph runs on that
// thread at a message boundary, its safe point: called elsewhere, the
// change is posted there and waited for (the nodes cancel their thread
// registrations with waited calls, which a parked thread would never
// answer). Completions are posted to the main thread unless a request asks
// to be notified where it finishes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "config/config_models.h"
#include "databind/callback_viewer.h"
#include "drivers/sound/compressor_switch.h"
#include "drivers/sound/sound_effect_hooks.h"
#include "drivers/sound/sound_effect_server.h"
#include "drivers/sound/play_requests.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_channel.h"
#include "drivers/sound/sound_configuration.h"
#include "drivers/sound/sound_format_registry.h"
#include "filesys/file_stream.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iosvolume_manager.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/ithread_server.h"
#include "kvcore/interface/ivolume_manager.h"
#include "kvcore/interface/service_ref.h"

class AUDIO_ACTIVITY;
class CALL_MODEL;
class DYNAMIC_COMPRESSOR;
class SOUND_FILE_CACHE;
class SOUND_MIXER;
class SOUND_RESAMPLER;
class SPEAKER;
class SPEEX_STREAM_DECODER;
class WAV_FILE_WRITER;
class TTS_PRESAY_QUEUE;
class WAV_FILE_LOGGER;
class WORKER_THREAD;

namespace SOUND_SYSTEM {

class OVU_SOUND_GRAPH;

// One per sound type: what the volume manager drives of the type.
class VOLUME_CHANNEL_ADAPTER : public VOLUME_SINK {
public:
    VOLUME_CHANNEL_ADAPTER(OVU_SOUND_GRAPH& system, int32_t type) : system_(system), type_(type) {}
    void SetVolume(uint16_t volume) override;
    int32_t IsMuted() override;
    void SetMuted(bool muted) override;

    int32_t GetType() const { return type_; }
    const char* name = "";  // the volume channel; empty: not attached

private:
    OVU_SOUND_GRAPH& system_;
    int32_t type_;
};

class OVU_SOUND_GRAPH : public IOVU_SOUND_GRAPH, private SOUND_REQUEST_PLAYER, private SOUND_EFFECT_PLAYER {
public:
    // The name of the file "log_audio" writes.
    static constexpr char16_t LOG_FILE_NAME[] = u"ovu_sound.wav";

    // Registers OnStartup (Startup, 101) and OnCloseSignal (CloseSignal,
    // 100) with the program director; the effect server registers its own
    // phases.
    OVU_SOUND_GRAPH();
    ~OVU_SOUND_GRAPH() override;

    // IOVU_SOUND_GRAPH: the speech controllers' entry points. CreateBridge
    // is CreatePresayQueue; Play is PlayStream on the queue's sound type
    // (the stream is taken over), Stop is StopType, StopQueue stops the
    // channel a bridge plays on.
    SOUND_BRIDGE* CreateBridge(ITTS_CONTROLLER* controller) override;
    // A speech bridge on the speech channel for the controller's engine;
    // null when the engine tells no sample rate.
    TTS_PRESAY_QUEUE* CreatePresayQueue(ITTS_CONTROLLER* controller);
    bool Play(int32_t queue, int32_t kind, FILE_STREAM* stream, uint32_t flags, SOUND_DONE_CALLBACK* done) override;
    void Stop(int32_t queue) override;
    void StopQueue(SOUND_QUEUE* queue, int32_t flags, int32_t reason) override;
    void SetCompressorSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings) override;
    void SetCompressorEnabled(int32_t index, bool enabled) override;

    // Phases.
    void OnStartup();
    void OnCloseSignal();
    // The threads have stopped (their queues run on the main thread, their
    // timers and waits no more): whatever still hangs on the "soundsystem"
    // thread goes, and the thread is forgotten.
    void OnSingleThreaded();

    // The graph's life.
    void BuildGraph();
    void Shutdown();
    WORKER_THREAD* GetLock() const { return soundThread_; }
    WORKER_THREAD* GetMainThread() const { return mainThread_; }

    // Play requests; `completion` (owned, may be null) is notified once.
    void PlayFile(int32_t type, const WSTRING& name, const CSTRING& root, uint32_t flags,
                  SOUND_DONE_CALLBACK* completion) override;
    void PlayStream(int32_t type, int32_t kind, FILE_STREAM* stream, uint32_t flags, SOUND_DONE_CALLBACK* completion);
    // A named effect through the effect server: its answer when running
    // and accepted (the completion is then called when the effect has
    // ended); else 0, the completion notified on the main thread.
    int32_t PlayEffect(int32_t id, const char* name, SOUND_DONE_CALLBACK* completion);
    // The elements' click sounds: the same request without a completion.
    bool PlayEffect(int32_t id, const char* name) override { return PlayEffect(id, name, nullptr) != 0; }
    // A hook (owned) asked before every effect; see SOUND_EFFECT_HOOK.
    EFFECT_HOOK_REGISTRATION AddEffectHook(int32_t priority, std::unique_ptr<SOUND_EFFECT_HOOK> hook) {
        return effectHooks_.Add(priority, std::move(hook));
    }
    // The command "sound"."playchanneltest" (kind, file name).
    void PlayChannelTest(const CSTRING& kind, const WSTRING& file) { effects_->PlayChannelTest(kind, file); }
    SOUND_EFFECT_SERVER& GetEffectServer() { return *effects_; }
    void PlayTone(int32_t type, const TONE& tone);
    void StopTone();
    // Hands the request (owned) to channel `channel`; when not running its
    // destroy is posted to the main thread.
    void EnqueueOnChannel(int32_t channel, PLAY_REQUEST* request);

    // Volumes and mutes.
    int32_t SetVolume(int32_t type, uint16_t volume);
    int32_t GetVolume(int32_t type) const;
    void SetVolumeOffset(int32_t type, uint16_t offset);
    void SetPaused(int32_t type, bool paused);
    int32_t IsPaused(int32_t type) const;
    void SetMuted(int32_t type, bool muted);
    int32_t IsMuted(int32_t type) const;
    void MuteAll(bool mute);
    bool IsMutedAll() const { return muteCount_.load() > 0; }
    bool IsTypeAudible(int32_t type) const override;

    // Stopping.
    void StopType(int32_t type) override;
    void StopTypeAndFlush(int32_t type);
    void DetachCallbacks(int32_t type, const void* owner);
    void StartOutput();
    void StopOutput();

    // Queries.
    bool IsDevicePlaying() const;
    bool IsOutputBusy() const;
    int32_t GetPlayedBufferCount() const;
    int32_t GetBufferDuration() const;
    int32_t GetDuration(int32_t type) const;
    int32_t GetPosition(int32_t type) const;
    int32_t Seek(int32_t type, int32_t position);
    int32_t GetSoundDuration(const WSTRING& name);
    int32_t GetSoundDurationInRoot(const CSTRING& root, const WSTRING& name);
    int32_t GetStreamDuration(FILE_STREAM* stream, int32_t kind);
    WSTRING GetEffectPath(const CSTRING& name) override;
    void AddSpeakerKeepAlive();
    void ReleaseSpeakerKeepAlive();
    void StartChannelRecording(int32_t type, const WSTRING& path);
    void StopChannelRecording(int32_t type);
    bool HasDiagnosticFile() const { return diagnostic_; }

    SOUND_FORMAT_REGISTRY& GetFormatRegistry() { return formats_; }
    SOUND_BUFFER_POOL& GetBufferPool() { return pool_; }

    // Workers for clients over the graph's pool and formats.
    std::unique_ptr<SPEEX_STREAM_DECODER> CreateSpeexStreamDecoder();
    // A writer that deletes its stream at its end, or one that writes to a
    // stream that stays the caller's (and must outlive it).
    std::unique_ptr<WAV_FILE_WRITER> CreateWavFileWriter(std::unique_ptr<FILE_STREAM> stream, bool noHeader);
    std::unique_ptr<WAV_FILE_WRITER> CreateWavFileWriter(FILE_STREAM& stream, bool noHeader);
    // A stand-alone resampler to the rate of `format`; null without one.
    std::unique_ptr<SOUND_RESAMPLER> CreateResampler(const SOUND_FORMAT* format);

    // Compressors: each disabled, given its settings and switched by the
    // four-bit index; nothing while the sound system does not work.
    void ApplyCompressors();
    const COMPRESSOR_SWITCH& Compressors() const { return compressors_; }

    // Opens a sound file of the root for reading (see the .cpp); *kind is
    // set from the extension (OGG 1, WAV 3) and kept otherwise. Null, with
    // "Cannot open file: %s", when it cannot be opened.
    static std::unique_ptr<FILE_STREAM> OpenSoundFile(const WSTRING& name, const CSTRING& root, int32_t* kind);

    // Working flag and started flag both set.
    bool IsRunning() const override { return working_ && started_; }
    bool IsWorking() const { return working_; }
    const SOUND_CONFIGURATION& Configuration() const { return configuration_; }
    SOUND_CHANNEL* Channel(int32_t index) const;
    SOUND_MIXER* Mixer() const { return mixer_.get(); }
    SPEAKER* Speaker() const { return speaker_.get(); }
    WAV_FILE_LOGGER* Logger() const { return logger_.get(); }
    const VOLUME_CHANNEL_ADAPTER* Adapter(int32_t type) const;
    const std::vector<int32_t>& ChannelsOf(int32_t type) const;

private:
    struct FILE_PLAY {
        WSTRING name;
        CSTRING root;
        uint32_t flags = 0;
        int32_t type = -1;
        int32_t kind = 0;
        std::unique_ptr<FILE_STREAM> stream;  // the caller's without PLAY_OWNS_STREAM
        std::unique_ptr<SOUND_DONE_CALLBACK> completion;

        FILE_PLAY() = default;
        FILE_PLAY(const FILE_PLAY&) = delete;
        FILE_PLAY& operator=(const FILE_PLAY&) = delete;
        ~FILE_PLAY() {
            if ((flags & PLAY_OWNS_STREAM) == 0) (void)stream.release();
        }
    };

    // SOUND_REQUEST_PLAYER: starts a request on the channel.
    void PlayRequest(SOUND_CHANNEL& channel, SOUND_REQUEST* request) override;
    // SOUND_EFFECT_PLAYER: the effect hooks.
    int32_t AskEffectHooks(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done) override {
        return effectHooks_.Ask(effect, done);
    }

    void CreateModels();
    void ApplyMuteModels();
    void PostFileRequest(std::shared_ptr<FILE_PLAY> play);
    void RunFileRequest(FILE_PLAY& play);
    // The type's next channel in rotation, or null.
    SOUND_CHANNEL* NextChannel(int32_t type);
    void Enqueue(SOUND_CHANNEL& channel, PLAY_REQUEST* request);
    void PostPlayNext(SOUND_CHANNEL& channel);
    void DropPending(SOUND_CHANNEL& channel);
    void DestroyGraph();
    // The "soundsystem" thread, kept with the thread server that owns it.
    WORKER_THREAD* AcquireSoundThread();
    void StopLogger();
    void StopToneOf(PLAY_REQUEST* tone);
    // On the "soundsystem" thread, or no thread serves the graph.
    bool OnGraphThread() const;
    // Runs the function on the "soundsystem" thread and waits for it
    // (at once when OnGraphThread).
    void RunLocked(const std::function<void()>& function);
    void WriteDiagnosticFile(const WSTRING& path);
    void RecomputeGains(int32_t channel);
    bool ValidType(int32_t type) const { return type >= 0 && type < SOUND_TYPE_COUNT; }
    // The pool, the formats and the thread, as the graph's nodes get them.
    SOUND_GRAPH_PARTS Parts();
    // The first channel of the type, or null.
    SOUND_CHANNEL* FirstChannel(int32_t type) const;

    // Held while the graph may use the "soundsystem" thread: the thread
    // outlives whatever the graph registered on it. Released last.
    SERVICE_REF<ITHREAD_SERVER> threads_;
    WORKER_THREAD* soundThread_ = nullptr;
    WORKER_THREAD* mainThread_ = nullptr;
    std::unique_ptr<SOUND_FILE_CACHE> fileCache_;
    std::vector<int32_t> typeChannels_[SOUND_TYPE_COUNT];
    int32_t cursors_[SOUND_TYPE_COUNT] = {};
    std::mutex effectPathLock_;
    std::map<std::string, WSTRING> effectPaths_;
    std::vector<std::unique_ptr<SOUND_CHANNEL>> channels_;
    std::vector<std::unique_ptr<VOLUME_CHANNEL_ADAPTER>> adapters_;
    std::unique_ptr<SOUND_MIXER> mixer_;
    std::unique_ptr<WAV_FILE_LOGGER> logger_;
    std::unique_ptr<SPEAKER> speaker_;
    bool diagnostic_ = false;
    WSTRING diagnosticPath_;
    std::atomic<bool> started_{false};
    std::atomic<PLAY_REQUEST*> currentTone_{nullptr};
    SOUND_CONFIGURATION configuration_;
    SOUND_FORMAT_REGISTRY formats_;
    SOUND_BUFFER_POOL pool_;
    const SOUND_FORMAT* blockFormat_ = nullptr;
    const SOUND_FORMAT* deviceFormat_ = nullptr;
    COMPRESSOR_SWITCH compressors_;
    bool working_ = false;
    CONFIG_BOOL_MODEL ttsCompressor_;
    CONFIG_BOOL_MODEL guidanceCompressor_;
    CONFIG_BOOL_MODEL maneuverChimes_;
    std::unique_ptr<CALL_MODEL> channelTest_;
    std::vector<const char*> published_;
    std::unique_ptr<BOOL_CALLBACK_VIEWER> voiceMuted_;
    std::unique_ptr<BOOL_CALLBACK_VIEWER> effectMuted_;
    bool discardOnMute_ = false;
    std::atomic<int32_t> muteCount_{0};
    CALLBACK_HOLDER startupPhase_;
    CALLBACK_HOLDER closePhase_;
    CALLBACK_HOLDER singleThreadedPhase_;
    SERVICE_REF<IOSVOLUME_MANAGER> osVolume_;
    SERVICE_REF<IVOLUME_MANAGER> volumeManager_;
    std::unique_ptr<AUDIO_ACTIVITY> activity_;
    EFFECT_HOOK_LIST effectHooks_;
    // Made with the system, after the parts it plays through.
    std::unique_ptr<SOUND_EFFECT_SERVER> effects_;
};

// The sound system the start-up hook keeps, or null.
OVU_SOUND_GRAPH* GetSoundSystem();

}  // namespace SOUND_SYSTEM
