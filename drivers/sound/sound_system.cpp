/*
 * Builds and runs an eight-channel sound graph and takes play requests for it. A request is routed
 * by its sound type to a channel, whose audio goes through the mixer, the logger and the speaker
 * in that order. The graph belongs to the sound thread: a method that changes its structure tests
 * OnGraphThread and, when needed, runs itself again there through RunLocked. The startup phase
 * creates the models and then the graph, the close signal takes the graph down, and the
 * single-threaded phase gives up the thread. Most public calls do nothing or return a neutral
 * answer while the graph is not running.
 */
#include "drivers/sound/sound_system.h"

#include <algorithm>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "config/config_getters.h"
#include "databind/call_model.h"
#include "databind/change_hook.h"
#include "drivers/sound/audio_activity.h"
#include "drivers/sound/dynamic_compressor.h"
#include "drivers/sound/generated_sources.h"
#include "drivers/sound/input_gains.h"
#include "drivers/sound/mixer.h"
#include "drivers/sound/optional_service.h"
#include "drivers/sound/resampler.h"
#include "drivers/sound/sound_file_cache.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_queue.h"
#include "drivers/sound/sound_settings.h"
#include "drivers/sound/speaker.h"
#include "drivers/sound/speex_decoder.h"
#include "drivers/sound/tts_presay_queue.h"
#include "drivers/sound/waveout_device.h"
#include "drivers/sound/wav_file_logger.h"
#include "drivers/sound/wav_file_writer.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_pause.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace SOUND_SYSTEM {
namespace {

using namespace sound_settings;

class SOUND_SYSTEM_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new OVU_SOUND_GRAPH(); }
};

// Null before the first hook call finds the service, after ReleaseSoundSystem, and when the
// registered implementation is of another class.
OVU_SOUND_GRAPH* g_soundSystem = nullptr;

// Looks the sound system up once; the reference is kept until shut-down.
void KeepSoundSystem(void* argument) {
    // The hook may hand in the repository as its argument; without one the global repository is
    // used.
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    // A second call must not take another reference, because ReleaseSoundSystem gives back just
    // one.
    if (repository == nullptr || g_soundSystem != nullptr) return;
    SERVICE_OBJECT* service = repository->GetService(IOVU_SOUND_GRAPH::NAME());
    // The cast of a null service is null as well, so a failed lookup leaves the global unset and
    // releases nothing.
    g_soundSystem = dynamic_cast<OVU_SOUND_GRAPH*>(service);
    // Another implementation of the interface (a test's) is not kept.
    if (service != nullptr && g_soundSystem == nullptr) repository->ReleaseService(IOVU_SOUND_GRAPH::NAME(), service);
}

void ReleaseSoundSystem() {
    OVU_SOUND_GRAPH* system = g_soundSystem;
    // Cleared before the reference is given back, so that GetSoundSystem already answers null if
    // the release destroys the object.
    g_soundSystem = nullptr;
    REPOSITORY* repository = GetRepository();
    if (system != nullptr && repository != nullptr) repository->ReleaseService(IOVU_SOUND_GRAPH::NAME(), system);
}

// Defined above the registration that takes its address: objects of one source file are
// constructed from top to bottom.
SOUND_SYSTEM_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IOVU_SOUND_GRAPH::NAME(), "OVU_SOUND_GRAPH", 2);
HOOK_REGISTRATION g_hook(PHASE_FIRST, &KeepSoundSystem, &ReleaseSoundSystem, 100);

// Also the number of mixer inputs: channel i feeds input i. Channel numbers in SOUND_CHANNEL_TYPES
// and the two compressor channels must stay below it, because BuildGraph indexes channels_ with
// them unchecked.
constexpr int32_t CHANNEL_COUNT = 8;
// The sample width the device plays, whatever "dev_bits" says.
constexpr int32_t DEVICE_BITS = 16;
// The tag requests are finished with when they are dropped unplayed.
constexpr int32_t DROPPED_TAG = 0x45;
constexpr uint32_t NOTIFICATION_MS = 1000;
// Per type: the volume channel of its adapter ("" none).
constexpr const char* const* VOLUME_CHANNELS = SOUND_TYPE_VOLUME_CHANNELS;

WORKER_THREAD* MainThread() {
    THREAD_SERVER* server = GetThreadServer();
    return server ? server->GetMainThread() : nullptr;
}

// Notifies and deletes a completion on the main thread (at once without
// one).
void CompleteOnMainThread(std::unique_ptr<SOUND_DONE_CALLBACK> done) {
    if (!done) return;
    // A lambda that owns a unique_ptr cannot be copied, so a shared pointer carries the completion
    // through the posted call. The callback is deleted when the last copy of the lambda goes.
    std::shared_ptr<SOUND_DONE_CALLBACK> owned(std::move(done));
    WORKER_THREAD* main = MainThread();
    if (main == nullptr) {
        owned->Invoke();
        return;
    }
    WORKER_THREAD::CallOnThread(main, WORKER_THREAD::CALL_ALWAYS_POST, [owned]() { owned->Invoke(); });
}

// Whether the thread still runs its queue (itself, or handed to the main
// thread at PreSingleThreaded); a stopped thread is not waited for.
bool IsServing(WORKER_THREAD* thread) { return thread->IsRunning() || thread->IsDelegated(); }

IMODEL* FindSystemModel(int32_t kind, const std::string& path) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    if (lookup == nullptr) return nullptr;
    IMODEL* model = lookup->TryGetModel(kind, path.c_str(), static_cast<int32_t>(path.size()), false, 0);
    // The check of the kind is what makes the static_cast to a typed model valid in CreateModels.
    return model && model->GetKind() == kind ? model : nullptr;
}

void OnCompressorModel(void* system, const void*, IMODEL*, CHANGE_HOOK*) {
    // The untyped pointer is the object that CreateModels passed along with the hook, so the cast
    // must name exactly that class.
    static_cast<OVU_SOUND_GRAPH*>(system)->ApplyCompressors();
}

constexpr int32_t TEXT_ARGUMENT = 260;
constexpr int32_t WIDE_TEXT_ARGUMENT = 261;

// "playchanneltest": the kind (narrow text) and the file name (wide text).
class CHANNEL_TEST_COMMAND : public CALL_FUNCTOR {
public:
    explicit CHANNEL_TEST_COMMAND(OVU_SOUND_GRAPH* system) : system_(system) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 2;
        *requiredCount = 2;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING kind;
        WSTRING file;
        // With either argument unreadable the command does nothing. The answer is 0 in both cases,
        // so a caller cannot tell them apart.
        if (!args.GetString(0, kind) || !args.GetWString(1, file)) return 0;
        system_->PlayChannelTest(kind, file);
        return 0;
    }
    int32_t GetArgType(int32_t index) override {
        return index == 0 ? TEXT_ARGUMENT : index == 1 ? WIDE_TEXT_ARGUMENT : 0;
    }
    // Both arguments are required, so there is no default to offer.
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    // Not owned: the system creates this command for its own channelTest_ model.
    OVU_SOUND_GRAPH* system_;
};

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Collapses repeated separators and drops "." segments at the end. False
// for a path with a ".." segment: a sound file stays inside its root.
bool NormalisePath(const std::u16string& path, std::u16string* out) {
    // For example "\a//b/." gives the segments a, b and ".", loses the last one and comes out as
    // "\a\b". A "." between other segments is kept, so "a/./b" becomes "a\.\b".
    std::vector<std::u16string> segments;
    std::u16string current;
    const bool leading = !path.empty() && IsSeparator(path[0]);
    // The loop goes one step past the end, so that the last segment is closed by the same code as
    // one followed by a separator.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) {
            current += path[i];
            continue;
        }
        // Only a segment that is exactly ".." is refused; a name such as "..a" passes.
        if (current == u"..") return false;
        if (!current.empty()) segments.push_back(current);
        current.clear();
    }
    while (!segments.empty() && segments.back() == u".") segments.pop_back();
    // The output is touched only once the path is accepted, so after a false answer it still holds
    // its old text. A path made of separators alone comes out as a single "\".
    out->clear();
    if (leading) out->push_back(u'\\');
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) out->push_back(u'\\');
        *out += segments[i];
    }
    return true;
}

std::u16string U16(const WSTRING& text) { return std::u16string(text.GetText(), size_t(text.GetLength())); }
// The same UTF-16 text, whole.
WSTRING WStringOf(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
}
CSTRING Utf8(const WSTRING& text) { return WideToUtf8N(text.GetText(), text.GetLength()); }

// The kind of a file name's extension: OGG 1, WAV 3, else `kind`.
int32_t KindOfExtension(const std::u16string& name, int32_t kind) {
    // The last dot of the whole path counts, directories included. In "a.b\c" the extension is
    // taken as "b\c", which matches neither name, so the caller's kind stands.
    const size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string::npos) return kind;
    std::u16string extension = name.substr(dot + 1);
    // Only the letters a to z are folded, which keeps the comparison independent of the locale:
    // "x.Ogg" is compared as "OGG".
    for (char16_t& c : extension)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    if (extension == u"OGG") return SOUND_KIND_OGG_VORBIS;
    if (extension == u"WAV") return SOUND_KIND_WAV;
    return kind;
}

FILE_STREAM* OpenReadOnly(FILESYS_ROOT* root, const WSTRING& path) {
    // A root that was not found is answered with null here, so callers can pass the result of
    // GetRoot straight in.
    return root ? OpenFileW(root, path, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, 0) : nullptr;
}

}  // namespace

// The pointer is lent without a new reference, and it can be null.
OVU_SOUND_GRAPH* GetSoundSystem() { return g_soundSystem; }

// --- VOLUME_CHANNEL_ADAPTER ---

void VOLUME_CHANNEL_ADAPTER::SetVolume(uint16_t volume) { system_.SetVolume(type_, volume); }
// Muting on a volume channel maps to pausing the type, not to the mixer's muted flag. A system
// that is not running therefore reports itself muted.
int32_t VOLUME_CHANNEL_ADAPTER::IsMuted() { return system_.IsPaused(type_); }
void VOLUME_CHANNEL_ADAPTER::SetMuted(bool muted) { system_.SetPaused(type_, muted); }

// --- construction and phases ---

OVU_SOUND_GRAPH::OVU_SOUND_GRAPH()
    : fileCache_(std::make_unique<SOUND_FILE_CACHE>()),
      channelTest_(new CALL_MODEL(std::make_unique<CHANNEL_TEST_COMMAND>(this))),
      activity_(std::make_unique<AUDIO_ACTIVITY>()),
      effects_(new SOUND_EFFECT_SERVER(static_cast<SOUND_EFFECT_PLAYER&>(*this))) {
    // Kept for the requests, which are handed it when they are created. It is null when there is
    // no thread server.
    mainThread_ = MainThread();
    // Construction only registers for the phases; models and graph come later, in OnStartup.
    // Without a director no phase reaches this object, and the Shutdown in the destructor closes a
    // graph that is still running.
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 101};
        director->RegisterPhaseCallback(&startupPhase_, NewCallback(this, &OVU_SOUND_GRAPH::OnStartup), &startup);
        const PHASE_CALLBACK_SPEC close{PHASE_CLOSE_SIGNAL, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&closePhase_, NewCallback(this, &OVU_SOUND_GRAPH::OnCloseSignal), &close);
        const PHASE_CALLBACK_SPEC single{PHASE_SINGLE_THREADED, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&singleThreadedPhase_, NewCallback(this, &OVU_SOUND_GRAPH::OnSingleThreaded),
                                        &single);
    }
}

OVU_SOUND_GRAPH::~OVU_SOUND_GRAPH() {
    // The effect server holds a reference to this object as its player, so it goes before anything
    // it could call is taken apart.
    effects_.reset();
    // The three registrations hold callbacks into this object and are dropped before the teardown
    // starts.
    startupPhase_.Reset(0);
    closePhase_.Reset(0);
    singleThreadedPhase_.Reset(0);
    // Destroyed after the thread server (a shut-down that forces every
    // service out): the thread went with it.
    if (GetThreadServer() == nullptr) soundThread_ = nullptr;
    // With the thread pointer cleared, OnGraphThread is true and the whole shut-down runs on the
    // calling thread instead of waiting for one that is gone.
    Shutdown();
    // A device given up with buffers in flight deletes itself on the sound
    // thread once they are back; their pool goes with this object, so what
    // a shut-down without the director's close left playing goes now.
    RunLocked([this]() { WAVEOUT_DEVICE::AbandonReleased(soundThread_); });
    // The viewers' callbacks capture this object and call SetMuted on it, so they are removed
    // before the members are destroyed.
    voiceMuted_.reset();
    effectMuted_.reset();
    for (const char* name : published_) {
        // The names are compared as text and must match those in CreateModels; the last branch
        // stands for "maneuver_chimes". Only names that were really published are in the list.
        IMODEL* model = std::string(name) == "tts_compressor"        ? static_cast<IMODEL*>(&ttsCompressor_)
                        : std::string(name) == "guidance_compressor" ? static_cast<IMODEL*>(&guidanceCompressor_)
                        : std::string(name) == "playchanneltest"     ? static_cast<IMODEL*>(channelTest_.get())
                                                                     : static_cast<IMODEL*>(&maneuverChimes_);
        WithdrawGroupChild("sound", name, model);
    }
}

void OVU_SOUND_GRAPH::OnStartup() {
    // The models come first, because building the graph reads the compressor switches and the mute
    // values from them.
    CreateModels();
    if (AcquireSoundThread() != nullptr) soundThread_->SetPriority(1);
    // Read before BuildGraph, because applying the mutes at its end already goes through SetMuted,
    // which looks at this flag.
    discardOnMute_ = DISCARD_BUFFERS_ON_MUTE.Read();
    BuildGraph();
    ApplyMuteModels();
    startupPhase_.Reset(0);
}

void OVU_SOUND_GRAPH::OnCloseSignal() {
    // The thread is kept here: devices with buffers still in flight need it until
    // OnSingleThreaded.
    Shutdown();
    closePhase_.Reset(0);
}

void OVU_SOUND_GRAPH::OnSingleThreaded() {
    // Does nothing when the close signal has already taken the graph down.
    Shutdown();
    // Must come before the pointer is cleared, since the devices to abandon are found by their
    // thread.
    RunLocked([this]() { WAVEOUT_DEVICE::AbandonReleased(soundThread_); });
    // From here on OnGraphThread is true for every caller, so later calls run directly on the
    // calling thread.
    soundThread_ = nullptr;
    threads_.Release();
    singleThreadedPhase_.Reset(0);
}

void OVU_SOUND_GRAPH::CreateModels() {
    // A filled list means that the models exist and are published; running on would add their
    // hooks a second time.
    if (!published_.empty()) return;
    ttsCompressor_.Init(SECTION, TTS_COMPRESSOR.key, false);
    ttsCompressor_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnCompressorModel, this));
    guidanceCompressor_.Init(SECTION, GUIDANCE_COMPRESSOR.key, false);
    guidanceCompressor_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnCompressorModel, this));
    maneuverChimes_.Init(SECTION, MANEUVER_CHIMES.key, false);
    const std::pair<const char*, IMODEL*> models[] = {
        {"tts_compressor", &ttsCompressor_}, {"guidance_compressor", &guidanceCompressor_},
        {"maneuver_chimes", &maneuverChimes_}, {"playchanneltest", channelTest_.get()}};
    // The names that were accepted are remembered, so that the destructor withdraws those and no
    // others.
    for (const auto& entry : models)
        if (PublishGroupChild("sound", entry.first, entry.second)) published_.push_back(entry.first);
    // The viewers apply the models' values at once and on every change.
    if (IMODEL* model = FindSystemModel(MODEL_KIND_BOOL, "sound.voice_muted")) {
        auto* typed = static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model);
        voiceMuted_.reset(new BOOL_CALLBACK_VIEWER(
            [this, typed]() {
                SetMuted(SOUND_TYPE_GUIDANCE, typed->Get());
                SetMuted(SOUND_TYPE_SPEECH, typed->Get());
            },
            typed));
    }
    if (IMODEL* model = FindSystemModel(MODEL_KIND_BOOL, "sound.effect_muted")) {
        auto* typed = static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model);
        effectMuted_.reset(
            new BOOL_CALLBACK_VIEWER([this, typed]() { SetMuted(SOUND_TYPE_EFFECT, typed->Get()); }, typed));
    }
}

void OVU_SOUND_GRAPH::ApplyMuteModels() {
    // The viewers may have reported their values before the graph ran, when SetMuted ignores them.
    // The values are therefore read again once the graph is up.
    if (voiceMuted_ && voiceMuted_->GetTypedModel()) {
        const bool muted = voiceMuted_->GetTypedModel()->Get();
        SetMuted(SOUND_TYPE_GUIDANCE, muted);
        SetMuted(SOUND_TYPE_SPEECH, muted);
    }
    if (effectMuted_ && effectMuted_->GetTypedModel())
        SetMuted(SOUND_TYPE_EFFECT, effectMuted_->GetTypedModel()->Get());
}

// --- the graph ---

void OVU_SOUND_GRAPH::BuildGraph() {
    // A second call on a started graph changes nothing, so it may be called without checking
    // first.
    if (started_) return;
    // Must precede the OnGraphThread test: while the thread pointer is null that test is true, and
    // the graph would be built on the caller's thread.
    AcquireSoundThread();
    // The OS volume service publishes its models and arms its timer where it
    // is made, and both belong to the main thread: it is made here, before
    // the graph is handed to the graph thread.
    if (!osVolume_ && WORKING.Read() && HasImplementation(IOSVOLUME_MANAGER::NAME())) osVolume_.Acquire();
    // The call starts again from the top on the sound thread while the caller waits, which is why
    // capturing by reference is enough.
    if (!OnGraphThread()) return RunLocked([&] { BuildGraph(); });
    const bool logAudio = LOG_AUDIO.Read();
    diagnosticPath_ = DIAGNOSTIC.Read();
    // An empty path switches the diagnostic file off.
    diagnostic_ = diagnosticPath_.GetLength() > 0;
    configuration_.Read();
    working_ = configuration_.working;
    compressors_.SetSwitchesOnUi(configuration_.compressorSwitchesOnUi);
    for (int32_t i = 0; i < COMPRESSOR_SWITCH::COUNT; ++i) {
        compressors_.SetSettings(i, configuration_.compressors[i]);
        compressors_.SetForcedOn(i, configuration_.compressorForcedOn[i]);
    }
    // With sound switched off the compressor settings are stored, but no node exists and started_
    // stays false. DestroyGraph and ApplyCompressors test working_ for this reason.
    if (!working_) return;

    // Taken after the thread was acquired, because the parts carry the thread pointer as it is
    // now.
    const SOUND_GRAPH_PARTS parts = Parts();
    speaker_ = std::make_unique<SPEAKER>(parts, activity_.get());
    speaker_->Init(configuration_);

    SOUND_FORMAT_DESCRIPTION block;
    block.sampleType = SAMPLE_U8;
    block.framesPerBuffer = configuration_.blockSize;
    blockFormat_ = formats_.GetFormat(block);

    pool_.SetDeviceFormat(configuration_.channels, 2, configuration_.sampleRate, configuration_.bufferSize);
    // A pool size of 23 or less creates no arena.
    if (configuration_.poolSize >= 24) pool_.CreateArena(configuration_.poolSize);

    // Only a warning: the device format below is fixed to 16-bit samples, so the configured value
    // is not used for it.
    if (configuration_.bitsPerSample != DEVICE_BITS) {
        LOG(ttsmanager, 1, "Unsupported device bits/sample (%d) format! Will use 16 bits per sample anyway.",
            configuration_.bitsPerSample);
    }
    SOUND_FORMAT_DESCRIPTION device;
    device.rate = configuration_.sampleRate;
    device.channels = static_cast<uint16_t>(configuration_.channels);
    device.sampleType = SAMPLE_S16;
    device.framesPerBuffer = configuration_.bufferSize;
    deviceFormat_ = formats_.GetFormat(device);

    mixer_ = std::make_unique<SOUND_MIXER>(deviceFormat_, CHANNEL_COUNT);
    mixer_->Setup();

    // The context holds plain pointers to the mixer, the activity and the configuration. The
    // channels must therefore be gone before the mixer is, an order that DestroyGraph keeps.
    SOUND_CHANNEL_CONTEXT context;
    context.parts = parts;
    context.device.bits = DEVICE_BITS;
    context.device.rate = configuration_.sampleRate;
    context.device.channels = configuration_.channels;
    context.device.sliceFrames = configuration_.bufferSize;
    context.activity = activity_.get();
    context.mixer = mixer_.get();
    context.configuration = &configuration_;
    context.player = this;
    channels_.clear();
    for (int32_t i = 0; i < CHANNEL_COUNT; ++i) channels_.push_back(std::make_unique<SOUND_CHANNEL>(context));
    adapters_.clear();
    for (int32_t type = 0; type < SOUND_TYPE_COUNT; ++type)
        adapters_.push_back(std::make_unique<VOLUME_CHANNEL_ADAPTER>(*this, type));

    speaker_->SetDeviceFormat(deviceFormat_);
    speaker_->Setup();
    logger_ = std::make_unique<WAV_FILE_LOGGER>(soundThread_);
    logger_->Setup();
    // A run that plays nothing still leaves a whole (empty) log file.
    logger_->SetExpectedFormat(deviceFormat_);
    // The logger sits between mixer and speaker, so it sees the finished mix. It stays in the path
    // even when no log file is opened.
    SOUND_NODE::Connect(*mixer_, 0, *logger_, 0);
    SOUND_NODE::Connect(*logger_, 0, *speaker_, 0);
    if (logAudio) logger_->Open(WSTRING::ConstructLiteral(LOG_FILE_NAME));

    // The lists may be filled from an earlier graph, so they are emptied before the routes are
    // entered again.
    for (auto& list : typeChannels_) list.clear();
    // A type may own several channels; their order here is the order in which NextChannel hands
    // them out.
    for (const auto& entry : SOUND_CHANNEL_TYPES) typeChannels_[entry.type].push_back(entry.channel);
    for (int32_t type = 0; type < SOUND_TYPE_COUNT; ++type) {
        cursors_[type] = 0;
        for (int32_t index : typeChannels_[type]) channels_[size_t(index)]->SetUp(index, type);
    }
    mixer_->Start();

    // The position is the switch index: switch 0, fed by the "tts_compressor" model, sits on
    // channel 3 and switch 1, fed by "guidance_compressor", on channel 4.
    const int32_t compressorChannels[COMPRESSOR_SWITCH::COUNT] = {3, 4};
    for (int32_t i = 0; i < COMPRESSOR_SWITCH::COUNT; ++i) {
        auto compressor = std::make_unique<DYNAMIC_COMPRESSOR>();
        compressor->Setup();
        compressor->Start();
        // The switches keep a plain pointer while the channel becomes the owner on the next line.
        // DestroyGraph must therefore clear these pointers before it drops the channels.
        compressors_.SetNode(i, compressor.get());
        channels_[size_t(compressorChannels[i])]->SetExtraNode(std::move(compressor));
    }
    // The new nodes have not seen the stored switches yet, so the current state is applied to them
    // once here.
    ApplyCompressors();

    // The volume manager is optional. Without it the adapters exist but are attached to nothing,
    // and types with an empty channel name are left out in either case.
    if (HasImplementation(IVOLUME_MANAGER::NAME()) && volumeManager_.Acquire()) {
        for (int32_t type = 0; type < SOUND_TYPE_COUNT; ++type) {
            adapters_[size_t(type)]->name = VOLUME_CHANNELS[type];
            if (*VOLUME_CHANNELS[type] != 0) volumeManager_->AttachSink(VOLUME_CHANNELS[type], adapters_[size_t(type)].get());
        }
    }
    speaker_->Start();
    // Set before the volumes and mutes are applied, since SetVolume and SetMuted ignore a graph
    // that is not running.
    started_ = true;

    const std::pair<int32_t, SOUND_INT_SETTING> volumes[] = {{SOUND_TYPE_EFFECT, EFFECT_VOLUME},
                                                             {SOUND_TYPE_ALARM, ALARM_VOLUME},
                                                             {SOUND_TYPE_DING, DING_VOLUME},
                                                             {SOUND_TYPE_GUIDANCE, GUIDANCE_VOLUME},
                                                             {SOUND_TYPE_SPEECH, TTS_VOLUME}};
    // SetVolume limits the value to 255, so a configured 300 acts as 255.
    for (const auto& entry : volumes) SetVolume(entry.first, static_cast<uint16_t>(entry.second.Read()));
    ApplyMuteModels();
}

void OVU_SOUND_GRAPH::Shutdown() {
    if (!IsRunning()) return;
    if (!OnGraphThread()) return RunLocked([&] { Shutdown(); });
    // The output stops before the mixer that feeds it, and both before the channels are stopped.
    speaker_->Stop();
    mixer_->Stop();
    StopLogger();
    // Has to run while started_ is still set, because StopType returns at once on a graph that is
    // not running.
    for (int32_t type = 0; type < SOUND_TYPE_COUNT; ++type) StopType(type);
    started_ = false;
    if (diagnostic_) {
        WriteDiagnosticFile(diagnosticPath_);
        // Cleared so that one graph writes the file once; BuildGraph sets the flag again from the
        // configuration.
        diagnostic_ = false;
    }
    DestroyGraph();
}

WORKER_THREAD* OVU_SOUND_GRAPH::AcquireSoundThread() {
    // The thread is looked up until it is found and then kept. When the service does not exist the
    // result is null, and graph work runs on the caller.
    if (soundThread_ == nullptr && threads_.AcquireExisting()) soundThread_ = threads_->GetThread(SOUND_SYSTEM_THREAD_NAME);
    return soundThread_;
}

// Also true without a thread or with one that no longer serves its queue, since nobody else would
// then carry out the work. The null test comes first because the other terms use the pointer.
bool OVU_SOUND_GRAPH::OnGraphThread() const {
    // The holder of the graph lock (the thread parked at a safe point) may
    // change the graph itself: a call waited for would never run.
    return soundThread_ == nullptr || soundThread_->IsCurrentThread() || !IsServing(soundThread_) ||
           IsPausedByCaller(soundThread_);
}

// Returns only when the function has run, so callers may capture their locals by reference. On the
// graph thread it runs at once; waiting there for its own queue would never end.
void OVU_SOUND_GRAPH::RunLocked(const std::function<void()>& function) {
    if (OnGraphThread()) {
        function();
        return;
    }
    WORKER_THREAD::CallOnThread(soundThread_, WORKER_THREAD::CALL_WAIT, function);
}

void OVU_SOUND_GRAPH::StopLogger() {
    // The logger parks the thread itself; its destructor closes the file
    // when the thread is gone.
    if (logger_ && (soundThread_ == nullptr || IsServing(soundThread_))) logger_->Stop();
}

void OVU_SOUND_GRAPH::WriteDiagnosticFile(const WSTRING& path) {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = nullptr;
    WSTRING relative;
    CSTRING rootName;
    // A path that resolves without naming a root is taken as a whole, relative to the "app" root.
    if (fileSystem.Acquire() && fileSystem->ResolvePath(path, &root, relative, &rootName) && root == nullptr) {
        root = fileSystem->GetRoot("app");
        relative = path;
    }
    std::unique_ptr<FILE_STREAM> file(
        root ? OpenFileW(root, relative, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, 0) : nullptr);
    // A failure is logged and nothing more, so the shut-down goes on.
    if (!file) {
        const CSTRING utf8 = Utf8(path);
        LOG(sound2, 3, "Unable to open file: %s\n", utf8.GetText());
    }
}

void OVU_SOUND_GRAPH::DestroyGraph() {
    // With sound switched off BuildGraph stopped before it made any node, so there is nothing to
    // take down.
    if (!working_) return;
    if (speaker_) speaker_->Stop();
    if (mixer_) mixer_->Stop();
    StopLogger();
    if (volumeManager_) {
        for (auto& adapter : adapters_) {
            // The manager was given plain pointers to the adapters, so each is detached before the
            // list is cleared further down.
            volumeManager_->DetachSink(adapter.get());
            adapter->name = "";
        }
    }
    // The compressors belong to channels that are dropped next; without this the switches would
    // point at deleted nodes.
    compressors_.SetNode(0, nullptr);
    compressors_.SetNode(1, nullptr);
    for (auto& channel : channels_) {
        if (!channel) continue;
        // Waiting requests are completed rather than forgotten, with the tag that marks them as
        // never played.
        for (SOUND_REQUEST* request : channel->TakePending()) request->Complete(DROPPED_TAG);
        // The channel is handed over, not deleted here, and leaves an empty pointer in the list
        // until the clear below.
        SOUND_CHANNEL::Drop(std::move(channel));
    }
    channels_.clear();
    for (auto& list : typeChannels_) list.clear();
    // Nodes go from the end of the path back to its start: speaker, logger, mixer.
    speaker_.reset();
    logger_.reset();
    mixer_.reset();
    adapters_.clear();
    volumeManager_.Release();
    osVolume_.Release();
}

// --- play requests ---

SOUND_BRIDGE* OVU_SOUND_GRAPH::CreateBridge(ITTS_CONTROLLER* controller) { return CreatePresayQueue(controller); }

TTS_PRESAY_QUEUE* OVU_SOUND_GRAPH::CreatePresayQueue(ITTS_CONTROLLER* controller) {
    if (controller == nullptr) return nullptr;
    const int32_t rate = controller->GetSampleRate();
    // A controller without a positive sample rate gets no queue. Callers must expect null here as
    // well as for a null controller.
    if (rate <= 0) {
        LOG(ttsmanager, 1, "SOUND_SYSTEM::CreatePresayQueue no sample rate");
        return nullptr;
    }
    return new TTS_PRESAY_QUEUE(*this, TTS_PRESAY_QUEUE::SPEECH_CHANNEL, controller, rate);
}

bool OVU_SOUND_GRAPH::Play(int32_t queue, int32_t kind, FILE_STREAM* stream, uint32_t flags,
                           SOUND_DONE_CALLBACK* done) {
    // Worked out before the stream is handed on. It says that the request was acceptable at this
    // moment, not that it will be heard.
    const bool running = IsRunning() && ValidType(queue) && stream != nullptr;
    // Called even when the answer will be false: the request path then deletes the stream and
    // notifies the completion, so the caller has nothing to clean up.
    PlayStream(queue, kind, stream, flags | PLAY_OWNS_STREAM, done);
    return running;
}

void OVU_SOUND_GRAPH::Stop(int32_t queue) { StopType(queue); }

void OVU_SOUND_GRAPH::StopQueue(SOUND_QUEUE* queue, int32_t, int32_t) {
    if (!IsRunning() || queue == nullptr) return;
    // The caller waits here, so the queue pointer remains valid during the call. The two unnamed
    // arguments play no part, hence the zeros.
    if (!OnGraphThread()) return RunLocked([&] { StopQueue(queue, 0, 0); });
    // A bridge's queue is the queue node of the channel it plays on.
    for (auto& channel : channels_)
        if (channel && static_cast<const void*>(channel->GetQueue()) == static_cast<const void*>(queue))
            channel->Stop(0);
}

void OVU_SOUND_GRAPH::PlayFile(int32_t type, const WSTRING& name, const CSTRING& root, uint32_t flags,
                               SOUND_DONE_CALLBACK* completion) {
    // The request is bundled in a shared object because the lambda posted to the sound thread has
    // to be copyable. It takes over the completion at once.
    auto play = std::make_shared<FILE_PLAY>();
    play->name = name;
    play->root = root;
    play->flags = flags;
    play->type = type;
    play->completion.reset(completion);
    PostFileRequest(std::move(play));
}

void OVU_SOUND_GRAPH::PlayStream(int32_t type, int32_t kind, FILE_STREAM* stream, uint32_t flags,
                                 SOUND_DONE_CALLBACK* completion) {
    auto play = std::make_shared<FILE_PLAY>();
    play->flags = flags;
    play->type = type;
    play->kind = kind;
    // Held here until the request takes it; without PLAY_OWNS_STREAM it is
    // given back (released, never deleted) when the request ends.
    play->stream.reset(stream);
    play->completion.reset(completion);
    PostFileRequest(std::move(play));
}

void OVU_SOUND_GRAPH::PostFileRequest(std::shared_ptr<FILE_PLAY> play) {
    // With a thread the work is posted and not waited for, so opening the file does not hold up
    // the caller.
    if (soundThread_ == nullptr) {
        RunFileRequest(*play);
        return;
    }
    WORKER_THREAD::CallOnThread(soundThread_, WORKER_THREAD::CALL_ALWAYS_POST,
                                [this, play]() { RunFileRequest(*play); });
}

void OVU_SOUND_GRAPH::RunFileRequest(FILE_PLAY& play) {
    // The common end of a request that cannot play. A borrowed stream is let go without deleting
    // it, an owned one is deleted, and the completion is still notified.
    auto giveUp = [&play]() {
        if ((play.flags & PLAY_OWNS_STREAM) == 0) (void)play.stream.release();
        play.stream.reset();
        CompleteOnMainThread(std::move(play.completion));
    };
    // Tested here and not when posting, because the graph may have been shut down while the
    // request waited in the queue.
    if (!IsRunning() || !ValidType(play.type) || typeChannels_[play.type].empty()) {
        giveUp();
        return;
    }
    // No stream means that the request came by name. The kind already in the request is kept when
    // the file's extension says nothing.
    if (!play.stream) {
        int32_t kind = play.kind;
        if (play.flags & PLAY_FROM_CACHE) {
            play.stream = fileCache_->OpenCachedSoundFile(play.name, play.root, &kind);
        } else {
            play.stream = OpenSoundFile(play.name, play.root, &kind);
        }
        play.kind = kind;
        // A stream opened here has no other owner, so the request must delete it whatever the
        // caller's flags said.
        if (play.stream) play.flags |= PLAY_OWNS_STREAM;
    }
    if (!play.stream) {
        const CSTRING utf8 = Utf8(play.name);
        LOG(ttsmanager, 1, "CreateCachedIFile/CreateIFile (in PlayFile) failed with filename = \"%s\", flags: %d",
            utf8.GetText(), static_cast<int32_t>(play.flags));
        giveUp();
        return;
    }
    // Cannot be null: the type and its channel list were checked at the top of this method.
    SOUND_CHANNEL* channel = NextChannel(play.type);
    // The request takes over both the completion and the stream, which leaves the bundle empty.
    auto* request = new FILE_PLAY_REQUEST(play.flags, play.completion.release(), mainThread_, std::move(play.stream),
                                          play.kind);
    Enqueue(*channel, request);
}

// Channels of a type are used in turn. With two in its list the cursor goes 0, 1, 0, so
// consecutive requests land on different channels whether or not one is busy.
SOUND_CHANNEL* OVU_SOUND_GRAPH::NextChannel(int32_t type) {
    if (!ValidType(type) || typeChannels_[type].empty()) return nullptr;
    const std::vector<int32_t>& list = typeChannels_[type];
    int32_t& cursor = cursors_[type];
    if (cursor < 0 || cursor >= int32_t(list.size())) cursor = 0;
    SOUND_CHANNEL* channel = channels_[size_t(list[size_t(cursor)])].get();
    cursor = (cursor + 1) % int32_t(list.size());
    return channel;
}

void OVU_SOUND_GRAPH::Enqueue(SOUND_CHANNEL& channel, PLAY_REQUEST* request) {
    if (!OnGraphThread()) return RunLocked([&] { Enqueue(channel, request); });
    request->channel = &channel;
    // An idle channel plays at once. Both tests are needed, since a request may still wait when
    // none is current.
    if (channel.GetCurrentRequest() == nullptr && channel.GetPendingCount() == 0) {
        PlayRequest(channel, request);
        return;
    }
    // Without PLAY_QUEUE_BEHIND a new request replaces those waiting but not the one playing. With
    // A playing and B and C waiting, a new D drops B and C and follows A.
    if ((request->flags & PLAY_QUEUE_BEHIND) == 0) DropPending(channel);
    channel.AddPendingRequest(request);
}

void OVU_SOUND_GRAPH::DropPending(SOUND_CHANNEL& channel) {
    // The requests are taken off the channel before they are completed, so none of them can still
    // be started.
    for (SOUND_REQUEST* pending : channel.TakePending()) pending->Complete(DROPPED_TAG);
}

void OVU_SOUND_GRAPH::PlayRequest(SOUND_CHANNEL& channel, SOUND_REQUEST* request) {
    auto* play = static_cast<PLAY_REQUEST*>(request);
    channel.AddReference();
    SOUND_NODE_CHAIN chain;
    // For a type that cannot be heard no chain is built at all: its file is not decoded and the
    // request ends at once.
    if (IsTypeAudible(channel.GetType())) {
        PLAY_CHAIN_CONTEXT context;
        context.parts = Parts();
        context.deviceFormat = deviceFormat_;
        context.blockSize = configuration_.blockSize;
        play->BuildChain(context, chain);
    }
    // The head is also empty when BuildChain added no node; both cases are treated alike.
    if (chain.GetHead() == nullptr) {
        // Nothing to hear: the request ends now and the next one may play.
        play->Finish();
        // Posting lets this call return before the next request is looked at. Without a sound
        // thread PlayNext is called directly.
        PostPlayNext(channel);
        return;
    }
    // A new request lifts a pause that was left on the channel.
    channel.paused = false;
    if (SOUND_NODE* terminal = channel.GetTerminal()) terminal->Start();
    channel.InstallRequest(request, chain);
}

void OVU_SOUND_GRAPH::PostPlayNext(SOUND_CHANNEL& channel) {
    SOUND_CHANNEL* target = &channel;
    if (soundThread_ == nullptr) {
        target->PlayNext();
        return;
    }
    WORKER_THREAD::CallOnThread(soundThread_, WORKER_THREAD::CALL_ALWAYS_POST, [target]() { target->PlayNext(); });
}

void OVU_SOUND_GRAPH::EnqueueOnChannel(int32_t channel, PLAY_REQUEST* request) {
    if (request == nullptr) return;
    if (!OnGraphThread()) return RunLocked([&] { EnqueueOnChannel(channel, request); });
    // A request that cannot be placed is finished here, because the caller has already given it
    // away.
    if (!IsRunning() || channel < 0 || channel >= int32_t(channels_.size())) {
        request->Finish();
        return;
    }
    Enqueue(*channels_[size_t(channel)], request);
}

// Passed by reference, the completion can be taken over by the effect server. On an answer of 0
// whatever is left in it is notified here, and an emptied pointer is ignored.
int32_t OVU_SOUND_GRAPH::PlayEffect(int32_t id, const char* name, SOUND_DONE_CALLBACK* completion) {
    std::unique_ptr<SOUND_DONE_CALLBACK> done(completion);
    if (IsRunning() && name != nullptr) {
        EFFECT_REFERENCE effect;
        effect.id = id;
        effect.name = CSTRING::ConstructCopy(name);
        const int32_t answer = effects_->PlayEffect(effect, done);
        if (answer != 0) return answer;
    }
    CompleteOnMainThread(std::move(done));
    return 0;
}

void OVU_SOUND_GRAPH::PlayTone(int32_t type, const TONE& tone) {
    // One tone at a time: while one is recorded, further tones are ignored without going to the
    // sound thread.
    if (currentTone_.load() != nullptr) return;
    if (!OnGraphThread()) return RunLocked([&] { PlayTone(type, tone); });
    if (!IsRunning()) return;
    SOUND_CHANNEL* channel = NextChannel(type);
    if (channel == nullptr) return;
    auto* request = new TONE_PLAY_REQUEST(tone, mainThread_);
    // Recorded before Enqueue, which may start the request immediately.
    currentTone_ = request;
    Enqueue(*channel, request);
}

void OVU_SOUND_GRAPH::StopTone() {
    // The exchange gives the pointer to just one of several simultaneous callers and makes room
    // for the next tone.
    PLAY_REQUEST* tone = currentTone_.exchange(nullptr);
    if (tone == nullptr) return;
    RunLocked([&] { StopToneOf(tone); });
}

void OVU_SOUND_GRAPH::StopToneOf(PLAY_REQUEST* tone) {
    // The tone's source exists while its channel still plays it.
    for (auto& channel : channels_) {
        // The pointer is compared and not followed, so a request that has already ended does no
        // harm. The stop flag is set only while the tone is current on a channel.
        if (!channel || channel->GetCurrentRequest() != tone) continue;
        if (auto* source = dynamic_cast<TONE_SOURCE*>(channel->GetSource())) source->SetStopFlag();
    }
}

// --- volumes and mutes ---

SOUND_CHANNEL* OVU_SOUND_GRAPH::Channel(int32_t index) const {
    return index >= 0 && index < int32_t(channels_.size()) ? channels_[size_t(index)].get() : nullptr;
}

// The first channel answers for its whole type in the queries, as the volume, pause and mute
// setters treat all channels of a type alike.
SOUND_CHANNEL* OVU_SOUND_GRAPH::FirstChannel(int32_t type) const {
    if (!ValidType(type) || typeChannels_[type].empty()) return nullptr;
    return Channel(typeChannels_[type].front());
}

const std::vector<int32_t>& OVU_SOUND_GRAPH::ChannelsOf(int32_t type) const {
    // An invalid type gets a reference to this lasting empty list, so the result can be iterated
    // without a check.
    static const std::vector<int32_t> none;
    return ValidType(type) ? typeChannels_[type] : none;
}

const VOLUME_CHANNEL_ADAPTER* OVU_SOUND_GRAPH::Adapter(int32_t type) const {
    return type >= 0 && type < int32_t(adapters_.size()) ? adapters_[size_t(type)].get() : nullptr;
}

void OVU_SOUND_GRAPH::RecomputeGains(int32_t channel) {
    // The gains are derived from the stored volume and offset, so this has to follow every change
    // to either.
    ComputeInputGains(mixer_->Input(channel), mixer_->GetVolumeMode(), mixer_->GetVolumeCurve());
}

int32_t OVU_SOUND_GRAPH::SetVolume(int32_t type, uint16_t volume) {
    if (!IsRunning() || !ValidType(type)) return 0;
    // Spreads 0 to 255 over the full 16 bits: 255 becomes 65535 and 128 becomes 32896. GetVolume
    // shifts right by 8 and gets 128 back exactly.
    const uint16_t stored = static_cast<uint16_t>(std::min<uint32_t>(volume, 255) * 257);
    for (int32_t index : typeChannels_[type]) {
        mixer_->Input(index).volume = stored;
        RecomputeGains(index);
    }
    return 0;
}

int32_t OVU_SOUND_GRAPH::GetVolume(int32_t type) const {
    SOUND_CHANNEL* first = IsRunning() ? FirstChannel(type) : nullptr;
    return first ? mixer_->Input(first->GetIndex()).volume >> 8 : 0;
}

void OVU_SOUND_GRAPH::SetVolumeOffset(int32_t type, uint16_t offset) {
    if (!IsRunning() || !ValidType(type)) return;
    for (int32_t index : typeChannels_[type]) {
        // Stored as given, without the scaling that SetVolume applies.
        mixer_->Input(index).offset = offset;
        RecomputeGains(index);
    }
}

void OVU_SOUND_GRAPH::SetPaused(int32_t type, bool paused) {
    if (!IsRunning() || !ValidType(type)) return;
    if (!OnGraphThread()) return RunLocked([&] { SetPaused(type, paused); });
    for (int32_t index : typeChannels_[type]) {
        SOUND_CHANNEL& channel = *channels_[size_t(index)];
        if (paused) {
            // The flag is set before the queue pauses and cleared after it resumes, so it covers
            // the whole time in which the queue stands still.
            channel.paused = true;
            if (SOUND_NODE* queue = channel.GetTerminal()) queue->Pause();
        } else {
            if (SOUND_NODE* queue = channel.GetTerminal()) queue->Resume();
            channel.paused = false;
        }
    }
}

int32_t OVU_SOUND_GRAPH::IsPaused(int32_t type) const {
    // A stopped system counts as paused, whereas a type without a channel counts as not paused.
    // IsMuted follows the same rule.
    if (!IsRunning()) return 1;
    SOUND_CHANNEL* first = FirstChannel(type);
    return first && first->paused ? 1 : 0;
}

void OVU_SOUND_GRAPH::SetMuted(int32_t type, bool muted) {
    if (!IsRunning() || !ValidType(type)) return;
    // Muting sets the flag on the mixer inputs and leaves the volume alone, so unmuting brings
    // back the old level.
    for (int32_t index : typeChannels_[type]) mixer_->Input(index).muted = muted;
    if (!muted || !discardOnMute_) return;
    auto discard = [this, type]() {
        // Checked again because the graph may have gone by the time this runs on the sound thread.
        if (!IsRunning()) return;
        std::vector<SOUND_CHANNEL*> channels;
        for (auto& channel : channels_) channels.push_back(channel.get());
        DiscardTypeAudio(channels, type);
    };
    WORKER_THREAD::CallOnThread(soundThread_, 0, discard);
}

int32_t OVU_SOUND_GRAPH::IsMuted(int32_t type) const {
    if (!IsRunning()) return 1;
    SOUND_CHANNEL* first = FirstChannel(type);
    return first && mixer_->Input(first->GetIndex()).muted ? 1 : 0;
}

void OVU_SOUND_GRAPH::MuteAll(bool mute) {
    if (mute) {
        // Mutes are counted and only the step from 0 to 1 acts. After two mutes a single unmute
        // leaves the sound off.
        if (muteCount_.fetch_add(1) + 1 != 1) return;
        ShowNotification(u"Volume muted.", NOTIFICATION_MS);
        if (mixer_) mixer_->SetAllMuted(true);
        return;
    }
    int32_t count = muteCount_.load();
    // Lowers the count without letting it fall below 0. A failed exchange reloads the count, so
    // the test is repeated with the current value.
    while (count > 0 && !muteCount_.compare_exchange_weak(count, count - 1)) {
    }
    if (muteCount_.load() != 0) return;
    ShowNotification(u"Volume unmuted.", NOTIFICATION_MS);
    if (mixer_) mixer_->SetAllMuted(false);
}

bool OVU_SOUND_GRAPH::IsTypeAudible(int32_t type) const {
    // Silence has nothing to hear but still takes time, so its requests must run even when
    // everything is muted.
    if (type == SOUND_TYPE_SILENCE) return true;
    if (!started_) return false;
    // A muted or zero system volume makes the other types inaudible. Without the service only the
    // type's own settings count.
    if (osVolume_ && (osVolume_->IsMuted() == 1 || osVolume_->GetVolume() == 0)) return false;
    return IsMuted(type) != 1 && GetVolume(type) != 0;
}

// --- stopping ---

void OVU_SOUND_GRAPH::StopType(int32_t type) {
    if (!IsRunning() || !ValidType(type)) return;
    if (!OnGraphThread()) return RunLocked([&] { StopType(type); });
    for (int32_t index : typeChannels_[type]) {
        SOUND_CHANNEL& channel = *channels_[size_t(index)];
        // The waiting requests go first, so that stopping the current one cannot bring up the
        // next.
        DropPending(channel);
        channel.Stop(0);
    }
}

void OVU_SOUND_GRAPH::StopTypeAndFlush(int32_t type) {
    if (!IsRunning() || !ValidType(type)) return;
    if (!OnGraphThread()) return RunLocked([&] { StopTypeAndFlush(type); });
    StopType(type);
    // StopType has already emptied the lists; this takes what was added while the channels were
    // stopping.
    for (int32_t index : typeChannels_[type]) DropPending(*channels_[size_t(index)]);
}

void OVU_SOUND_GRAPH::DetachCallbacks(int32_t type, const void* owner) {
    if (!IsRunning() || !ValidType(type)) return;
    // The caller waits until the owner's callbacks are detached, so that it can go away
    // afterwards.
    if (!OnGraphThread()) return RunLocked([&] { DetachCallbacks(type, owner); });
    PLAY_REQUEST::DetachListed(owner);
    for (int32_t index : typeChannels_[type]) {
        SOUND_CHANNEL& channel = *channels_[size_t(index)];
        // Looks at the waiting requests without removing them: they still play, but no longer
        // report to this owner.
        for (SOUND_REQUEST* pending : channel.GetPending()) static_cast<PLAY_REQUEST*>(pending)->DetachIfOwnedBy(owner);
        if (SOUND_REQUEST* current = channel.GetCurrentRequest())
            static_cast<PLAY_REQUEST*>(current)->DetachIfOwnedBy(owner);
    }
}

void OVU_SOUND_GRAPH::StartOutput() {
    if (speaker_) speaker_->Start();
}

void OVU_SOUND_GRAPH::StopOutput() {
    if (speaker_) speaker_->Stop();
}

// --- queries ---

bool OVU_SOUND_GRAPH::IsDevicePlaying() const {
    // The device may not exist although the speaker does, so both are tested before asking.
    return speaker_ && speaker_->GetDevice() != nullptr && speaker_->GetDevice()->IsPlaying();
}

bool OVU_SOUND_GRAPH::IsOutputBusy() const { return IsRunning() && speaker_ && speaker_->GetBuffersAtDevice() > 0; }

int32_t OVU_SOUND_GRAPH::GetPlayedBufferCount() const {
    return IsRunning() && speaker_ ? speaker_->GetBuffersHanded() : 0;
}

int32_t OVU_SOUND_GRAPH::GetBufferDuration() const {
    // The device plays 16-bit samples whatever "dev_bits" asked for.
    const int64_t divisor = int64_t(DEVICE_BITS / 8) * configuration_.channels * configuration_.sampleRate;
    // Computed in 64 bits to keep the product from overflowing. A buffer size of 4096 with 2
    // channels at 22050 gives 4096000 / 88200, cut to 46. The answer is 0 while the configuration
    // holds no format.
    return divisor > 0 ? static_cast<int32_t>(int64_t(configuration_.bufferSize) * 1000 / divisor) : 0;
}

int32_t OVU_SOUND_GRAPH::GetDuration(int32_t type) const {
    SOUND_CHANNEL* first = IsRunning() ? FirstChannel(type) : nullptr;
    return first ? first->Position().duration : 0;
}

int32_t OVU_SOUND_GRAPH::GetPosition(int32_t type) const {
    SOUND_CHANNEL* first = IsRunning() ? FirstChannel(type) : nullptr;
    return first ? first->Position().position : 0;
}

int32_t OVU_SOUND_GRAPH::Seek(int32_t type, int32_t position) {
    if (!OnGraphThread()) {
        RunLocked([&] { Seek(type, position); });
        return 0;
    }
    SOUND_CHANNEL* first = IsRunning() ? FirstChannel(type) : nullptr;
    if (first == nullptr) return 0;
    SOUND_NODE* queue = first->GetTerminal();
    // Everything already buffered is discarded, along the whole path, before any node moves.
    // Otherwise audio from the old position would still be heard after the jump.
    if (queue) queue->Discard(1);
    for (SOUND_NODE* node = first->GetSource(); node != nullptr; node = node->GetNextInChain()) node->Discard(1);
    // Converters hold audio but no position, so they are emptied here and left out of the seek
    // below.
    for (SOUND_NODE* node : first->GetConverterChain()) node->Discard(1);
    for (SOUND_NODE* node = first->GetSource(); node != nullptr; node = node->GetNextInChain()) node->Seek(position, 0);
    if (queue) queue->Seek(position, 0);
    return 0;
}

int32_t OVU_SOUND_GRAPH::GetSoundDuration(const WSTRING& name) {
    return GetSoundDurationInRoot(CSTRING::ConstructLiteral("root"), name);
}

int32_t OVU_SOUND_GRAPH::GetSoundDurationInRoot(const CSTRING& root, const WSTRING& name) {
    if (!IsRunning()) return 0;
    int32_t kind = 0;
    std::unique_ptr<FILE_STREAM> stream = OpenSoundFile(name, root, &kind);
    // GetStreamDuration deletes the stream it is given, so ownership is released to it.
    return stream ? GetStreamDuration(stream.release(), kind) : 0;
}

int32_t OVU_SOUND_GRAPH::GetStreamDuration(FILE_STREAM* stream, int32_t) {
    // The sources learn a duration only when they open; nothing reads it
    // ahead, so the answer is 0 for every kind.
    delete stream;
    return 0;
}

WSTRING OVU_SOUND_GRAPH::GetEffectPath(const CSTRING& name) {
    // Held during the file probe as well, so that two threads asking for the same name do not both
    // search for it.
    std::lock_guard<std::mutex> guard(effectPathLock_);
    const std::string key(name.GetText(), size_t(name.GetLength()));
    auto found = effectPaths_.find(key);
    if (found != effectPaths_.end()) return found->second;
    // "ding" becomes "audio\ding.wav". With a skin of "skins\a" the path "skins\a\audio\ding.wav"
    // is preferred if that file opens.
    std::u16string relative = u"audio\\";
    const WSTRING wideName = Utf8ToWString(name.GetText(), name.GetLength());
    relative += U16(wideName);
    relative += u".wav";
    const WSTRING skin = GetConfigStringW(u"interface", u"skin", u"");
    WSTRING path = WStringOf(relative);
    if (skin.GetLength() > 0) {
        std::u16string joined = U16(skin);
        // Reading the last character is valid because the skin text was just found not to be
        // empty.
        if (!IsSeparator(joined.back())) joined += u'\\';
        joined += relative;
        int32_t kind = 0;
        std::unique_ptr<FILE_STREAM> probe = OpenSoundFile(WStringOf(joined), CSTRING::ConstructLiteral("root"), &kind);
        if (probe) path = WStringOf(joined);
    }
    // The plain path is remembered too, so a change of skin or a file added later is not noticed
    // for a name already asked for.
    effectPaths_.emplace(key, path);
    return path;
}

void OVU_SOUND_GRAPH::AddSpeakerKeepAlive() {
    // The keep-alives are changed on the sound thread, and a call on a system that is not running
    // is ignored. ReleaseSpeakerKeepAlive works the same way.
    if (!OnGraphThread()) return RunLocked([&] { AddSpeakerKeepAlive(); });
    if (IsRunning()) speaker_->AddKeepAlive();
}

void OVU_SOUND_GRAPH::ReleaseSpeakerKeepAlive() {
    if (!OnGraphThread()) return RunLocked([&] { ReleaseSpeakerKeepAlive(); });
    if (IsRunning()) speaker_->ReleaseKeepAlive();
}

void OVU_SOUND_GRAPH::StartChannelRecording(int32_t, const WSTRING&) {
    // No channel has a recording tap of its own.
}

void OVU_SOUND_GRAPH::StopChannelRecording(int32_t) {}

// --- workers for clients ---

SOUND_GRAPH_PARTS OVU_SOUND_GRAPH::Parts() {
    // The parts point into this object, so whatever is created from them must not outlive it. The
    // thread is null as long as none has been acquired.
    SOUND_GRAPH_PARTS parts;
    parts.pool = &pool_;
    parts.formats = &formats_;
    parts.thread = soundThread_;
    return parts;
}

std::unique_ptr<SPEEX_STREAM_DECODER> OVU_SOUND_GRAPH::CreateSpeexStreamDecoder() {
    return std::make_unique<SPEEX_STREAM_DECODER>(Parts());
}

std::unique_ptr<WAV_FILE_WRITER> OVU_SOUND_GRAPH::CreateWavFileWriter(std::unique_ptr<FILE_STREAM> stream,
                                                                      bool noHeader) {
    // This form hands the stream over to the writer, while the one below passes a reference, so
    // there the caller has to keep the stream alive.
    return std::make_unique<WAV_FILE_WRITER>(std::move(stream), noHeader);
}

std::unique_ptr<WAV_FILE_WRITER> OVU_SOUND_GRAPH::CreateWavFileWriter(FILE_STREAM& stream, bool noHeader) {
    return std::make_unique<WAV_FILE_WRITER>(stream, noHeader);
}

std::unique_ptr<SOUND_RESAMPLER> OVU_SOUND_GRAPH::CreateResampler(const SOUND_FORMAT* format) {
    if (format == nullptr) return nullptr;
    return std::make_unique<SOUND_RESAMPLER>(Parts(), format->Rate());
}

// --- compressors ---

void OVU_SOUND_GRAPH::SetCompressorSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings) {
    compressors_.SetSettings(index, settings);
}

void OVU_SOUND_GRAPH::SetCompressorEnabled(int32_t index, bool enabled) {
    compressors_.SetVoiceEnabled(index, enabled);
    // The switch is stored first and then applied to the nodes together with the two model values.
    ApplyCompressors();
}

void OVU_SOUND_GRAPH::ApplyCompressors() {
    // Also reached from the change hooks of the models, which can fire when sound is switched off
    // and no compressor node exists.
    if (!working_) return;
    compressors_.SetUiSwitch(0, ttsCompressor_.Get());
    compressors_.SetUiSwitch(1, guidanceCompressor_.Get());
    compressors_.Apply();
}

// --- files ---

std::unique_ptr<FILE_STREAM> OVU_SOUND_GRAPH::OpenSoundFile(const WSTRING& name, const CSTRING& root, int32_t* kind) {
    std::u16string path = U16(name);
    const bool inRoot = std::string(root.GetText(), size_t(root.GetLength())) == "root";
    // For the "root" root one leading separator means the root itself: "\audio\a.wav" is opened as
    // "audio\a.wav". NormalisePath would keep it.
    if (inRoot && !path.empty() && IsSeparator(path[0])) path.erase(0, 1);
    std::u16string normalised;
    std::unique_ptr<FILE_STREAM> stream;
    SERVICE_REF<IFILESYS> fileSystem;
    // A path with ".." or without any segment is refused before the file system is asked.
    if (NormalisePath(path, &normalised) && !normalised.empty() && fileSystem.Acquire()) {
        const WSTRING wide = WStringOf(normalised);
        stream.reset(OpenReadOnly(fileSystem->GetRoot(root), wide));
        // The caller's root is tried first. Only when that fails is the path taken as one that may
        // name its own root.
        if (!stream) {
            FILESYS_ROOT* resolved = nullptr;
            WSTRING relative;
            CSTRING rootName;
            if (fileSystem->ResolvePath(wide, &resolved, relative, &rootName)) {
                // A path that names no root falls back to "root", even if the caller asked for
                // another one.
                if (resolved == nullptr) resolved = fileSystem->GetRoot("root");
                // The remaining part is checked once more, because it is a new path produced by
                // the resolver.
                std::u16string inside;
                // The root a path names is as far as it may reach.
                if (NormalisePath(U16(relative), &inside)) stream.reset(OpenReadOnly(resolved, WStringOf(inside)));
            }
        }
    }
    if (!stream) {
        const CSTRING utf8 = Utf8(name);
        // Logs the name as it was given, not the normalised one. The caller's kind is left
        // unchanged on failure.
        LOG(ttsmanager, 3, "Cannot open file: %s", utf8.GetText());
        return nullptr;
    }
    // The incoming value is the fallback: it stays when the extension is neither OGG nor WAV.
    if (kind != nullptr) *kind = KindOfExtension(normalised, *kind);
    return stream;
}

}  // namespace SOUND_SYSTEM
