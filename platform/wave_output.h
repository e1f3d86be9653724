// Wave output: one stream of PCM samples to the default audio device, in
// the shape the system's sound code was written for (open, prepare a
// header, write it, reset, close). A header written with WHDR_BEGINLOOP and
// WHDR_ENDLOOP plays its buffer `loops` times (0xFFFFFFFF: until reset);
// otherwise once, then the stream is silent. The buffer stays the caller's
// and must live until the stream is reset or closed.
//
// The stream plays through SDL2's audio from SDL's own audio thread. Where
// the machine has no audio device, SDL's "dummy" driver (SDL_AUDIODRIVER)
// takes the samples. Tests install a backend of their own.
#pragma once

#include <cstdint>

#include "platform/slots.h"

namespace platform {

struct WAVE_OUT_TAG;
typedef WAVE_OUT_TAG* HWAVEOUT;

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;  // the default device

// Results.
constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_ERROR = 1;
constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
constexpr uint32_t WAVERR_BADFORMAT = 32;
constexpr uint32_t WAVERR_UNPREPARED = 34;

// Header flags.
constexpr uint32_t WHDR_DONE = 0x1;
constexpr uint32_t WHDR_PREPARED = 0x2;
constexpr uint32_t WHDR_BEGINLOOP = 0x4;
constexpr uint32_t WHDR_ENDLOOP = 0x8;

struct WAVE_FORMAT {
    uint16_t formatTag;  // WAVE_FORMAT_PCM
    uint16_t channels;   // 1 or 2
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;  // 8 or 16
    uint16_t extraSize;
};

struct WAVE_HEADER {
    void* data;
    uint32_t bufferLength;  // bytes
    uint32_t bytesRecorded;
    uintptr_t user;
    uint32_t flags;
    uint32_t loops;
    WAVE_HEADER* next;
    uintptr_t reserved;
};

// Opens a stream on `device` (WAVE_MAPPER or 0). WAVERR_BADFORMAT for a
// format that is not 8- or 16-bit PCM of 1 or 2 channels with a consistent
// block alignment; MMSYSERR_ERROR when the audio cannot be opened.
uint32_t waveOutOpen(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT* format);
// Marks the header prepared (MMSYSERR_INVALPARAM without a buffer).
uint32_t waveOutPrepareHeader(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize);
uint32_t waveOutUnprepareHeader(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize);
// Starts playing a prepared header (WAVERR_UNPREPARED otherwise).
uint32_t waveOutWrite(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize);
// Stops playing; the header is done and no longer read.
uint32_t waveOutReset(HWAVEOUT stream);
uint32_t waveOutClose(HWAVEOUT stream);

// What the functions above run on. The default plays through SDL2.
class WAVE_OUTPUT_BACKEND {
public:
    virtual ~WAVE_OUTPUT_BACKEND() = default;
    virtual uint32_t Open(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT& format) = 0;
    virtual uint32_t Prepare(HWAVEOUT stream, WAVE_HEADER* header) = 0;
    virtual uint32_t Unprepare(HWAVEOUT stream, WAVE_HEADER* header) = 0;
    virtual uint32_t Write(HWAVEOUT stream, WAVE_HEADER* header) = 0;
    virtual uint32_t Reset(HWAVEOUT stream) = 0;
    virtual uint32_t Close(HWAVEOUT stream) = 0;
};

}  // namespace platform
