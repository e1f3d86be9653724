// Wave output over SDL2 audio: each stream is an SDL audio device whose
// callback copies from the written header, looping as its flags say.
#include "platform/wave_output.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/sdl_library.h"

namespace platform {

struct WAVE_OUT_TAG {
    SDL_AudioDeviceID device = 0;
    uint8_t silence = 0;
    // Read by SDL's audio thread, changed with the device locked.
    WAVE_HEADER* header = nullptr;
    uint32_t position = 0;
    uint32_t loopsLeft = 0;
};

namespace {

bool FormatIsValid(const WAVE_FORMAT& format) {
    return format.formatTag == WAVE_FORMAT_PCM && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.samplesPerSec > 0 &&
           format.blockAlign == format.channels * format.bitsPerSample / 8;
}

// SDL's audio thread: the header's bytes, looped, then silence.
void FillFromHeader(void* user, Uint8* out, int length) {
    auto* stream = static_cast<WAVE_OUT_TAG*>(user);
    int filled = 0;
    while (filled < length) {
        WAVE_HEADER* header = stream->header;
        if (header == nullptr || header->bufferLength == 0) break;
        const uint32_t available = header->bufferLength - stream->position;
        const uint32_t take = std::min<uint32_t>(available, static_cast<uint32_t>(length - filled));
        std::memcpy(out + filled, static_cast<const uint8_t*>(header->data) + stream->position, take);
        filled += static_cast<int>(take);
        stream->position += take;
        if (stream->position < header->bufferLength) continue;
        stream->position = 0;
        const bool looped = (header->flags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
        if (looped && stream->loopsLeft == 0xFFFFFFFFu) continue;
        if (looped && stream->loopsLeft > 1) {
            --stream->loopsLeft;
            continue;
        }
        header->flags |= WHDR_DONE;
        stream->header = nullptr;
    }
    if (filled < length) std::memset(out + filled, stream->silence, static_cast<size_t>(length - filled));
}

// SDL2 once a stream has opened (LoadSdl answered it then).
const SDL_FUNCTIONS& Sdl() { return *LoadSdl(); }

class SDL_WAVE_OUTPUT : public WAVE_OUTPUT_BACKEND {
public:
    uint32_t Open(HWAVEOUT* result, uint32_t device, const WAVE_FORMAT& format) override {
        if (device != WAVE_MAPPER && device != 0) return MMSYSERR_BADDEVICEID;
        if (!FormatIsValid(format)) return WAVERR_BADFORMAT;
        if (LoadSdl() == nullptr || Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return MMSYSERR_ERROR;
        auto* stream = new WAVE_OUT_TAG();
        SDL_AudioSpec wanted;
        std::memset(&wanted, 0, sizeof(wanted));
        wanted.freq = static_cast<int>(format.samplesPerSec);
        wanted.format = format.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
        wanted.channels = static_cast<Uint8>(format.channels);
        wanted.samples = 512;
        wanted.callback = &FillFromHeader;
        wanted.userdata = stream;
        SDL_AudioSpec obtained;
        // SDL converts to what the device takes; the callback sees our format.
        stream->device = Sdl().SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (stream->device == 0) {
            delete stream;
            Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return MMSYSERR_ERROR;
        }
        stream->silence = obtained.silence;
        *result = stream;
        return MMSYSERR_NOERROR;
    }
    uint32_t Prepare(HWAVEOUT, WAVE_HEADER* header) override {
        header->flags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    uint32_t Unprepare(HWAVEOUT, WAVE_HEADER* header) override {
        header->flags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }
    uint32_t Write(HWAVEOUT stream, WAVE_HEADER* header) override {
        Sdl().SDL_LockAudioDevice(stream->device);
        header->flags &= ~WHDR_DONE;
        stream->header = header;
        stream->position = 0;
        stream->loopsLeft = header->loops;
        Sdl().SDL_UnlockAudioDevice(stream->device);
        Sdl().SDL_PauseAudioDevice(stream->device, 0);
        return MMSYSERR_NOERROR;
    }
    uint32_t Reset(HWAVEOUT stream) override {
        Sdl().SDL_LockAudioDevice(stream->device);
        if (stream->header != nullptr) stream->header->flags |= WHDR_DONE;
        stream->header = nullptr;
        Sdl().SDL_UnlockAudioDevice(stream->device);
        Sdl().SDL_PauseAudioDevice(stream->device, 1);
        return MMSYSERR_NOERROR;
    }
    uint32_t Close(HWAVEOUT stream) override {
        Sdl().SDL_CloseAudioDevice(stream->device);
        delete stream;
        Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_NOERROR;
    }
};

SDL_WAVE_OUTPUT g_sdlOutput;
std::atomic<WAVE_OUTPUT_BACKEND*> g_backend{nullptr};

WAVE_OUTPUT_BACKEND& Backend() {
    WAVE_OUTPUT_BACKEND* installed = g_backend.load();
    return installed != nullptr ? *installed : g_sdlOutput;
}

bool HeaderIsUsable(HWAVEOUT stream, const WAVE_HEADER* header, uint32_t headerSize) {
    return stream != nullptr && header != nullptr && headerSize >= sizeof(WAVE_HEADER);
}

}  // namespace

uint32_t waveOutOpen(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT* format) {
    if (stream == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
    return Backend().Open(stream, device, *format);
}

uint32_t waveOutPrepareHeader(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize) {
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

WAVE_OUTPUT_BACKEND* SetWaveOutputBackend(WAVE_OUTPUT_BACKEND* backend) {
    return g_backend.exchange(backend);
}

}  // namespace platform
