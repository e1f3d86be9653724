// Wave output over SDL2 audio: each stream is an SDL audio device whose
// callback, on SDL's audio thread, copies from the queue of written headers
// in order, marks each done and notifies the opener.
#include "platform/wave_output.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/event.h"
#include "platform/sdl_audio.h"
#include "platform/utf8_text.h"

namespace platform {

// One open stream. The format and notify fields are set before the device opens and stay fixed, so
// the callback reads them without further care.
struct WAVE_OUT_TAG {
    SDL_AudioDeviceID device = 0;
    uint8_t silence = 0;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    WAVE_OUT_NOTIFY notify;
    // Atomic, so a volume change needs no device lock and applies from the next fill.
    std::atomic<uint32_t> volume{0xFFFFFFFFu};
    // Read by SDL's audio thread, changed with the device locked.
    std::deque<WAVE_HEADER*> queue;
    // Bytes already copied from the front header in its current pass.
    uint32_t position = 0;   // in the first header
    uint32_t loopsLeft = 0;  // of the first header
};

namespace {

constexpr uint32_t FULL_VOLUME = 0xFFFFFFFFu;

std::atomic<uint32_t> g_masterVolume{FULL_VOLUME};

// The block alignment must match exactly: 16-bit stereo needs 2 * 16 / 8 = 4.
bool FormatIsValid(const WAVE_FORMAT& format) {
    const bool plain = format.formatTag == WAVE_FORMAT_PCM;
    const bool extensible =
        format.formatTag == WAVE_FORMAT_EXTENSIBLE_TAG && format.extraSize == WAVE_FORMAT_EXTENSIBLE_EXTRA;
    return (plain || extensible) && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.samplesPerSec > 0 &&
           format.blockAlign == format.channels * format.bitsPerSample / 8;
}

// The product of two volume words, channel by channel.
uint32_t CombineVolumes(uint32_t a, uint32_t b) {
    // Each half is a fraction of 0xFFFF. Two volumes of 0x8000 give 0x8000 * 0x8000 / 0xFFFF =
    // 0x4000. The largest product, 0xFFFF * 0xFFFF, still fits 32 bits unsigned.
    const uint32_t left = (a & 0xFFFF) * (b & 0xFFFF) / 0xFFFF;
    const uint32_t right = (a >> 16) * (b >> 16) / 0xFFFF;
    return left | (right << 16);
}

// Scales `length` bytes of samples in place by the volume word.
void ScaleSamples(Uint8* out, int length, uint16_t channels, uint16_t bits, uint32_t volume) {
    // Stereo samples alternate left and right from the start of the buffer, so an even index uses
    // the left factor; mono uses the left one throughout.
    const uint32_t factor[2] = {volume & 0xFFFF, volume >> 16};
    if (bits == 16) {
        const int count = length / 2;
        for (int i = 0; i < count; ++i) {
            int16_t sample;
            // Copied through a local, so the byte buffer is not accessed as int16_t.
            std::memcpy(&sample, out + 2 * i, 2);
            sample = static_cast<int16_t>(int32_t(sample) * int32_t(factor[channels == 2 ? i % 2 : 0]) / 0xFFFF);
            std::memcpy(out + 2 * i, &sample, 2);
        }
        return;
    }
    for (int i = 0; i < length; ++i) {
        // Unsigned 8-bit samples rest at 128, so they are scaled around that value: 228 at volume
        // 0x8000 becomes 100 * 0x8000 / 0xFFFF + 128 = 178.
        const int32_t centred = int32_t(out[i]) - 128;
        out[i] = static_cast<Uint8>(centred * int32_t(factor[channels == 2 ? i % 2 : 0]) / 0xFFFF + 128);
    }
}

// Makes the next header (if any) the one playing.
void StartFirst(WAVE_OUT_TAG* stream) {
    // Must run whenever the front of the queue changes, or the new header would inherit the old
    // one's offset and loop count.
    stream->position = 0;
    stream->loopsLeft = stream->queue.empty() ? 0 : stream->queue.front()->loops;
}

// SDL's audio thread: the queued headers in order, each looped as its
// flags say, then silence.
void FillFromQueue(void* user, Uint8* out, int length) {
    auto* stream = static_cast<WAVE_OUT_TAG*>(user);
    int filled = 0;
    // Each pass copies what the front header can still give. With 2048 bytes asked and 500 left in
    // the first header, it copies 500, finishes that header and takes 1548 from the next, whose
    // position is then 1548.
    while (filled < length && !stream->queue.empty()) {
        WAVE_HEADER* header = stream->queue.front();
        // The min keeps the subtraction from wrapping below zero.
        const uint32_t available = header->bufferLength - std::min(stream->position, header->bufferLength);
        const uint32_t take = std::min<uint32_t>(available, static_cast<uint32_t>(length - filled));
        if (take > 0) {
            std::memcpy(out + filled, static_cast<const uint8_t*>(header->data) + stream->position, take);
        }
        filled += static_cast<int>(take);
        stream->position += take;
        // Still unfinished means the output is full, and the next callback goes on from this
        // position.
        if (stream->position < header->bufferLength) continue;
        stream->position = 0;
        const bool looped = (header->flags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
        // The length test matters in both loop checks: an empty buffer adds no bytes, so repeating
        // it forever would never leave this loop.
        if (looped && header->bufferLength > 0 && stream->loopsLeft == 0xFFFFFFFFu) continue;
        // With `loops` at 3 the count goes 3, 2, 1 and the buffer plays three times. Both 0 and 1
        // play it once.
        if (looped && header->bufferLength > 0 && stream->loopsLeft > 1) {
            --stream->loopsLeft;
            continue;
        }
        // The header leaves the queue and is marked done before the notification, and is not
        // touched afterwards, so the receiver may reuse it at once. Done means its last byte was
        // copied out, which comes before it is heard.
        stream->queue.pop_front();
        StartFirst(stream);
        header->flags |= WHDR_DONE;
        stream->notify.Send(stream, WOM_DONE, header);
    }
    if (filled < length) std::memset(out + filled, stream->silence, static_cast<size_t>(length - filled));
    // The stream and master volumes are read once per callback, so one fill uses one volume. Only
    // the `filled` bytes are scaled, as the silence after them needs no scaling.
    const uint32_t volume = CombineVolumes(stream->volume.load(), g_masterVolume.load());
    if (volume != FULL_VOLUME) ScaleSamples(out, filled, stream->channels, stream->bitsPerSample, volume);
}

// A UTF-8 device name to the capabilities' UTF-16 field, cut to fit
// without splitting a surrogate pair.
void CopyName(const char* name, char16_t* field, size_t capacity) {
    const std::u16string wide = Utf8ToUtf16(name);
    // One unit is kept for the terminator, so the capacity must be at least 1. With 32, a longer
    // name is cut to 31 units, or to 30 if the 31st is the first half of a surrogate pair.
    size_t length = std::min(wide.size(), capacity - 1);
    if (length > 0 && length < wide.size() && wide[length - 1] >= 0xD800 && wide[length - 1] < 0xDC00) --length;
    std::copy_n(wide.begin(), length, field);
    field[length] = 0;
}

// The audio subsystem while it exists.
class AUDIO_SUBSYSTEM {
public:
    // SDL counts subsystem initialisations, so each successful one here needs exactly one quit,
    // from the destructor or, after Keep, from the stream's Close.
    explicit AUDIO_SUBSYSTEM(const SDL_AUDIO_CALLS* sdl)
        : sdl_(sdl), up_(sdl != nullptr && sdl->InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~AUDIO_SUBSYSTEM() {
        if (up_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    }
    AUDIO_SUBSYSTEM(const AUDIO_SUBSYSTEM&) = delete;
    AUDIO_SUBSYSTEM& operator=(const AUDIO_SUBSYSTEM&) = delete;
    bool IsUp() const { return up_; }
    // Keeps the subsystem initialised (an open stream holds it).
    void Keep() { up_ = false; }

private:
    const SDL_AUDIO_CALLS* sdl_;
    bool up_;
};

// The default backend. It has no state of its own: whatever belongs to a stream sits in its
// WAVE_OUT_TAG, which OpenNotifying creates and Close deletes.
class SDL_WAVE_OUTPUT : public WAVE_OUTPUT_BACKEND {
public:
    uint32_t Open(HWAVEOUT* result, uint32_t device, const WAVE_FORMAT& format) override {
        // The default notify has CALLBACK_NULL flags, for which Send does nothing.
        return OpenNotifying(result, device, format, WAVE_OUT_NOTIFY());
    }
    uint32_t OpenNotifying(HWAVEOUT* result, uint32_t device, const WAVE_FORMAT& format,
                           const WAVE_OUT_NOTIFY& notify) override {
        if (!FormatIsValid(format)) return WAVERR_BADFORMAT;
        const SDL_AUDIO_CALLS* sdl = SdlAudio();
        AUDIO_SUBSYSTEM audio(sdl);
        if (!audio.IsUp()) return MMSYSERR_ERROR;
        // Device 0 is the default one when the driver lists no devices.
        const int count = sdl->GetNumAudioDevices(0);
        // A null name asks SDL for its default device. It stays null for WAVE_MAPPER, and for
        // device 0 when the count is zero or negative; device 1 would then be refused.
        const char* name = nullptr;
        if (device != WAVE_MAPPER) {
            if (count > 0 && device < uint32_t(count)) {
                name = sdl->GetAudioDeviceName(int(device), 0);
            } else if (device != 0) {
                return MMSYSERR_BADDEVICEID;
            }
        }
        auto* stream = new WAVE_OUT_TAG();
        stream->notify = notify;
        stream->channels = format.channels;
        stream->bitsPerSample = format.bitsPerSample;
        SDL_AudioSpec wanted;
        std::memset(&wanted, 0, sizeof(wanted));
        wanted.freq = static_cast<int>(format.samplesPerSec);
        wanted.format = format.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
        wanted.channels = static_cast<Uint8>(format.channels);
        // The buffer size in sample frames: 512 last about 11.6 ms at 44100 Hz.
        wanted.samples = 512;
        wanted.callback = &FillFromQueue;
        wanted.userdata = stream;
        SDL_AudioSpec obtained;
        std::memset(&obtained, 0, sizeof(obtained));
        // SDL converts to what the device takes; the callback sees our format.
        stream->device = sdl->OpenAudioDevice(name, 0, &wanted, &obtained, 0);
        // SDL returns 0 on failure. `audio` has not been kept yet, so its destructor undoes the
        // initialisation.
        if (stream->device == 0) {
            delete stream;
            return MMSYSERR_ERROR;
        }
        // From here the open stream owns the initialisation.
        audio.Keep();
        // SDL opens devices paused, so this is set before the callback first runs, which is after
        // a Write. It is the byte for silence in the stream's format, 0x80 for unsigned 8-bit.
        stream->silence = obtained.silence;
        *result = stream;
        // Sent after the handle is stored, so a receiver can already find it in the caller's
        // variable.
        notify.Send(stream, WOM_OPEN, nullptr);
        return MMSYSERR_NOERROR;
    }
    uint32_t Prepare(HWAVEOUT, WAVE_HEADER* header) override {
        // Preparing only sets this flag, which waveOutWrite checks.
        header->flags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    uint32_t Unprepare(HWAVEOUT, WAVE_HEADER* header) override {
        header->flags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    uint32_t Write(HWAVEOUT stream, WAVE_HEADER* header) override {
        const SDL_AUDIO_CALLS* sdl = SdlAudio();
        // The lock keeps the callback out while the flag and the queue change together.
        sdl->LockAudioDevice(stream->device);
        header->flags &= ~WHDR_DONE;
        stream->queue.push_back(header);
        // A size of 1 means the queue was empty, so this header plays next. Otherwise the front
        // header is partly played and its position must stay.
        if (stream->queue.size() == 1) StartFirst(stream);
        sdl->UnlockAudioDevice(stream->device);
        // Starts the device on the first write or after a reset, and changes nothing if it is
        // already running.
        sdl->PauseAudioDevice(stream->device, 0);
        return MMSYSERR_NOERROR;
    }
    uint32_t Reset(HWAVEOUT stream) override {
        const SDL_AUDIO_CALLS* sdl = SdlAudio();
        sdl->LockAudioDevice(stream->device);
        std::deque<WAVE_HEADER*> returned;
        // Emptied in one step under the lock, so the callback finds no header once the lock is
        // released.
        returned.swap(stream->queue);
        StartFirst(stream);
        for (WAVE_HEADER* header : returned) header->flags |= WHDR_DONE;
        sdl->UnlockAudioDevice(stream->device);
        sdl->PauseAudioDevice(stream->device, 1);
        // Sent after the unlock and after the pause. A receiver that writes a new header starts
        // the device again, and a later pause would stop it.
        for (WAVE_HEADER* header : returned) stream->notify.Send(stream, WOM_DONE, header);
        return MMSYSERR_NOERROR;
    }
    uint32_t Close(HWAVEOUT stream) override {
        const SDL_AUDIO_CALLS* sdl = SdlAudio();
        // Has to come first, since the callback uses the queue and the stream freed below.
        sdl->CloseAudioDevice(stream->device);  // the callback no longer runs
        // Headers still queued get the flag but no WOM_DONE; the one message sent here is
        // WOM_CLOSE.
        for (WAVE_HEADER* header : stream->queue) header->flags |= WHDR_DONE;
        stream->notify.Send(stream, WOM_CLOSE, nullptr);
        delete stream;
        // Balances the initialisation that OpenNotifying kept.
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_NOERROR;
    }
    uint32_t DeviceCount() override {
        AUDIO_SUBSYSTEM audio(SdlAudio());
        if (!audio.IsUp()) return 0;
        const int count = SdlAudio()->GetNumAudioDevices(0);
        // SDL may report zero or a negative count when it cannot list devices. One is reported
        // then, matching the device 0 that OpenNotifying accepts.
        return count > 0 ? uint32_t(count) : 1;
    }
    uint32_t GetCaps(uint32_t device, WAVE_OUT_CAPS* caps) override {
        const SDL_AUDIO_CALLS* sdl = SdlAudio();
        AUDIO_SUBSYSTEM audio(sdl);
        if (!audio.IsUp()) return MMSYSERR_BADDEVICEID;
        const int count = sdl->GetNumAudioDevices(0);
        // WAVE_MAPPER is not translated here; as a very large index it fails this test.
        if (device >= (count > 0 ? uint32_t(count) : 1u)) return MMSYSERR_BADDEVICEID;
        // Fields not set below, such as the ids and formats, read as zero.
        std::memset(caps, 0, sizeof(*caps));
        CopyName(count > 0 ? sdl->GetAudioDeviceName(int(device), 0) : "", caps->productName, 32);
        caps->channels = 2;
        return MMSYSERR_NOERROR;
    }
    uint32_t SetVolume(HWAVEOUT stream, uint32_t volume) override {
        stream->volume.store(volume);
        return MMSYSERR_NOERROR;
    }
    uint32_t GetVolume(HWAVEOUT stream, uint32_t* volume) override {
        *volume = stream->volume.load();
        return MMSYSERR_NOERROR;
    }
    bool HasAudioDevice() override {
        // A headless run plays on the null device without loading SDL.
        if (IsHeadlessAsked() && !HasSdlAudioStandIn()) return false;
        const SDL_AUDIO_CALLS* sdl = SdlAudio();
        AUDIO_SUBSYSTEM audio(sdl);
        if (!audio.IsUp()) return false;
        const char* driver = sdl->GetCurrentAudioDriver();
        // SDL's dummy driver takes samples without playing them, so it does not count as a device.
        return driver != nullptr && std::strcmp(driver, "dummy") != 0 && sdl->GetNumAudioDevices(0) > 0;
    }
};

SDL_WAVE_OUTPUT g_sdlOutput;
// Null selects g_sdlOutput. An installed backend is not owned and must outlive its use here.
std::atomic<WAVE_OUTPUT_BACKEND*> g_backend{nullptr};

// Looked up on every call, so a stream should be closed before the backend is changed; its handle
// would otherwise go to a backend that did not open it.
WAVE_OUTPUT_BACKEND& Backend() {
    WAVE_OUTPUT_BACKEND* installed = g_backend.load();
    return installed != nullptr ? *installed : g_sdlOutput;
}

bool HeaderIsUsable(HWAVEOUT stream, const WAVE_HEADER* header, uint32_t headerSize) {
    // A larger size is accepted; a smaller one means the caller's record lacks fields used here.
    return stream != nullptr && header != nullptr && headerSize >= sizeof(WAVE_HEADER);
}

}  // namespace

void WAVE_OUT_NOTIFY::Send(HWAVEOUT stream, uint32_t message, WAVE_HEADER* header) const {
    // The event is set for each message alike, WOM_OPEN and WOM_CLOSE included, so a waiting
    // thread must look at the header flags to learn what finished.
    if (flags == CALLBACK_EVENT) {
        SetEvent(reinterpret_cast<HANDLE>(callback));
    } else if (flags == CALLBACK_FUNCTION) {
        reinterpret_cast<WAVE_OUT_PROC>(callback)(stream, message, instance, reinterpret_cast<uintptr_t>(header), 0);
    }
}

uint32_t WAVE_OUTPUT_BACKEND::OpenNotifying(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT& format,
                                            const WAVE_OUT_NOTIFY& notify) {
    // Refusing is better than opening a stream whose caller would wait for messages that never
    // come.
    if (notify.flags != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;
    return Open(stream, device, format);
}

uint32_t WAVE_OUTPUT_BACKEND::DeviceCount() { return 1; }

uint32_t WAVE_OUTPUT_BACKEND::GetCaps(uint32_t device, WAVE_OUT_CAPS* caps) {
    // DeviceCount is virtual, so a backend that overrides it alone also changes the range accepted
    // here.
    if (device >= DeviceCount()) return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof(*caps));
    return MMSYSERR_NOERROR;
}

uint32_t WAVE_OUTPUT_BACKEND::SetVolume(HWAVEOUT, uint32_t) { return MMSYSERR_NOTSUPPORTED; }

uint32_t WAVE_OUTPUT_BACKEND::GetVolume(HWAVEOUT, uint32_t*) { return MMSYSERR_NOTSUPPORTED; }

bool WAVE_OUTPUT_BACKEND::HasAudioDevice() { return false; }

uint32_t waveOutOpen(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT* format, uintptr_t callback,
                     uintptr_t instance, uint32_t flags) {
    if (stream == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    // Flag bits outside the mask are ignored; a type within it other than the three known ones is
    // refused.
    const uint32_t type = flags & CALLBACK_TYPE_MASK;
    if (type != CALLBACK_NULL && type != CALLBACK_EVENT && type != CALLBACK_FUNCTION) return MMSYSERR_INVALPARAM;
    if (type != CALLBACK_NULL && callback == 0) return MMSYSERR_INVALPARAM;
    // Uses plain Open, so a backend that implements no notification still serves these callers.
    if (type == CALLBACK_NULL) return Backend().Open(stream, device, *format);
    WAVE_OUT_NOTIFY notify;
    notify.flags = type;
    notify.callback = callback;
    notify.instance = instance;
    return Backend().OpenNotifying(stream, device, *format, notify);
}

uint32_t waveOutPrepareHeader(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize) {
    // Unlike the other header calls this one also requires a buffer. Write relies on the flag set
    // here instead of checking again.
    if (!HeaderIsUsable(stream, header, headerSize) || header->data == nullptr) return MMSYSERR_INVALPARAM;
    return Backend().Prepare(stream, header);
}

uint32_t waveOutUnprepareHeader(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize) {
    if (!HeaderIsUsable(stream, header, headerSize)) return MMSYSERR_INVALPARAM;
    return Backend().Unprepare(stream, header);
}

uint32_t waveOutWrite(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize) {
    if (!HeaderIsUsable(stream, header, headerSize)) return MMSYSERR_INVALPARAM;
    if ((header->flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    return Backend().Write(stream, header);
}

uint32_t waveOutReset(HWAVEOUT stream) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    return Backend().Reset(stream);
}

uint32_t waveOutClose(HWAVEOUT stream) {
    if (stream == nullptr) return MMSYSERR_INVALHANDLE;
    return Backend().Close(stream);
}

uint32_t waveOutGetNumDevs() { return Backend().DeviceCount(); }

uint32_t waveOutGetDevCaps(uint32_t device, WAVE_OUT_CAPS* caps, uint32_t size) {
    if (caps == nullptr || size < sizeof(WAVE_OUT_CAPS)) return MMSYSERR_INVALPARAM;
    return Backend().GetCaps(device, caps);
}

uint32_t waveOutSetVolume(HWAVEOUT stream, uint32_t volume) {
    // The master volume is kept here and not in a backend, so setting it succeeds even where
    // SetVolume is unsupported.
    if (stream == nullptr) {
        g_masterVolume.store(volume);
        return MMSYSERR_NOERROR;
    }
    return Backend().SetVolume(stream, volume);
}

uint32_t waveOutGetVolume(HWAVEOUT stream, uint32_t* volume) {
    if (volume == nullptr) return MMSYSERR_INVALPARAM;
    if (stream == nullptr) {
        *volume = g_masterVolume.load();
        return MMSYSERR_NOERROR;
    }
    return Backend().GetVolume(stream, volume);
}

bool HasAudioDevice() { return Backend().HasAudioDevice(); }

uint32_t WaveOutMasterVolume() { return g_masterVolume.load(); }

// Returns the previous pointer, null for the default, so a caller can put it back later.
WAVE_OUTPUT_BACKEND* SetWaveOutputBackend(WAVE_OUTPUT_BACKEND* backend) {
    return g_backend.exchange(backend);
}

}  // namespace platform
