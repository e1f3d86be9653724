// Wave output: streams of PCM samples to the audio devices, in the shape
// the system's sound code was written for (open, prepare a header, write
// it, unprepare it, reset, close). Written headers play in order; the
// driver sets WHDR_DONE on each when it has played it and then notifies
// the opener: it sets the event given at open (CALLBACK_EVENT) or calls
// its function with WOM_DONE (CALLBACK_FUNCTION, from the driver's own
// thread). A header written with WHDR_BEGINLOOP and WHDR_ENDLOOP plays its
// buffer `loops` times (0xFFFFFFFF: until reset). A reset marks every
// written header done. The buffers stay the caller's and must live until
// their header is done.
//
// The streams play through SDL2's audio from SDL's own audio thread. Where
// the machine has no audio device, SDL's "dummy" driver (SDL_AUDIODRIVER)
// takes the samples. Tests install a backend of their own.
#pragma once

#include <cstdint>

#include "platform/slots.h"

namespace platform {

struct WAVE_OUT_TAG;
typedef WAVE_OUT_TAG* HWAVEOUT;

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE_TAG = 0xFFFE;  // a WAVE_FORMAT_EXTENSIBLE record
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE_EXTRA = 22;
constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;  // the default device

// How waveOutOpen notifies (its flags).
constexpr uint32_t CALLBACK_NULL = 0;
constexpr uint32_t CALLBACK_FUNCTION = 0x30000;  // callback: a WAVE_OUT_PROC
constexpr uint32_t CALLBACK_EVENT = 0x50000;     // callback: an event HANDLE
constexpr uint32_t CALLBACK_TYPE_MASK = 0x70000;

// Messages to a WAVE_OUT_PROC; WOM_DONE carries the header as param1.
constexpr uint32_t WOM_OPEN = 0x3BB;
constexpr uint32_t WOM_CLOSE = 0x3BC;
constexpr uint32_t WOM_DONE = 0x3BD;

// Results.
constexpr uint32_t MMSYSERR_NOERROR = 0;
constexpr uint32_t MMSYSERR_ERROR = 1;
constexpr uint32_t MMSYSERR_BADDEVICEID = 2;
constexpr uint32_t MMSYSERR_INVALHANDLE = 5;
constexpr uint32_t MMSYSERR_NOTSUPPORTED = 8;
constexpr uint32_t MMSYSERR_INVALPARAM = 11;
constexpr uint32_t WAVERR_BADFORMAT = 32;
constexpr uint32_t WAVERR_UNPREPARED = 34;

// Header flags.
constexpr uint32_t WHDR_DONE = 0x1;
constexpr uint32_t WHDR_PREPARED = 0x2;
constexpr uint32_t WHDR_BEGINLOOP = 0x4;
constexpr uint32_t WHDR_ENDLOOP = 0x8;

// The format records are packed as the API lays them out: 18 bytes, and
// 40 for the extensible record (no field is misaligned).
#pragma pack(push, 2)
struct WAVE_FORMAT {
    uint16_t formatTag;  // WAVE_FORMAT_PCM or WAVE_FORMAT_EXTENSIBLE_TAG
    uint16_t channels;   // 1 or 2
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;  // 8 or 16
    uint16_t extraSize;      // bytes that follow: WAVE_FORMAT_EXTENSIBLE_EXTRA for the extensible record
};

struct WAVE_FORMAT_EXTENSIBLE {
    WAVE_FORMAT format;
    uint16_t validBitsPerSample;
    uint32_t channelMask;
    uint8_t subFormat[16];  // all zero or the PCM sub-format: plain PCM
};
#pragma pack(pop)
static_assert(sizeof(WAVE_FORMAT) == 18, "the PCM record is 18 bytes");
static_assert(sizeof(WAVE_FORMAT_EXTENSIBLE) == 40, "the extensible record is 40 bytes");

// A device's capabilities: the API's 84-byte record.
struct WAVE_OUT_CAPS {
    uint16_t manufacturerId;
    uint16_t productId;
    uint32_t driverVersion;
    char16_t productName[32];  // at offset 8, terminated
    uint32_t formats;
    uint16_t channels;
    uint16_t reserved;
    uint32_t support;
};
static_assert(sizeof(WAVE_OUT_CAPS) == 84, "the capabilities record is 84 bytes");

typedef void (*WAVE_OUT_PROC)(HWAVEOUT stream, uint32_t message, uintptr_t instance, uintptr_t param1,
                              uintptr_t param2);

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

// Opens a stream on `device` (WAVE_MAPPER, or an index below
// waveOutGetNumDevs; 0 is the default device when the driver lists none).
// `flags` says what `callback` is (CALLBACK_EVENT: an event handle;
// CALLBACK_FUNCTION: a WAVE_OUT_PROC called with `instance`; CALLBACK_NULL:
// nothing). WAVERR_BADFORMAT for a format that is not 8- or 16-bit PCM
// (plain or extensible) of 1 or 2 channels with a consistent block
// alignment; MMSYSERR_INVALPARAM for a callback missing for its flags;
// MMSYSERR_ERROR when the audio cannot be opened.
uint32_t waveOutOpen(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT* format, uintptr_t callback = 0,
                     uintptr_t instance = 0, uint32_t flags = CALLBACK_NULL);
// Marks the header prepared (MMSYSERR_INVALPARAM without a buffer).
uint32_t waveOutPrepareHeader(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize);
uint32_t waveOutUnprepareHeader(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize);
// Starts playing a prepared header (WAVERR_UNPREPARED otherwise).
uint32_t waveOutWrite(HWAVEOUT stream, WAVE_HEADER* header, uint32_t headerSize);
// Stops playing; the header is done and no longer read.
uint32_t waveOutReset(HWAVEOUT stream);
uint32_t waveOutClose(HWAVEOUT stream);

// The number of output devices.
uint32_t waveOutGetNumDevs();
// Fills the capabilities of a device (size: sizeof(WAVE_OUT_CAPS));
// MMSYSERR_BADDEVICEID for an index at or above the count.
uint32_t waveOutGetDevCaps(uint32_t device, WAVE_OUT_CAPS* caps, uint32_t size);
// The volume word of a stream, or of the platform's master volume for a
// null stream: left channel in the low 16 bits, right in the high (mono
// streams use the left). 0xFFFFFFFF is full volume; both scale the output.
uint32_t waveOutSetVolume(HWAVEOUT stream, uint32_t volume);
uint32_t waveOutGetVolume(HWAVEOUT stream, uint32_t* volume);

// True when the machine has a real audio device to play on.
bool HasAudioDevice();
// Whom a stream notifies of its finished headers.
struct WAVE_OUT_NOTIFY {
    uint32_t flags = CALLBACK_NULL;  // CALLBACK_NULL, CALLBACK_EVENT or CALLBACK_FUNCTION
    uintptr_t callback = 0;
    uintptr_t instance = 0;

    // Sets the event, or calls the function with the message.
    void Send(HWAVEOUT stream, uint32_t message, WAVE_HEADER* header) const;
};

// What the functions above run on. The default plays through SDL2.
class WAVE_OUTPUT_BACKEND {
public:
    virtual ~WAVE_OUTPUT_BACKEND() = default;
    // Opens without notification.
    virtual uint32_t Open(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT& format) = 0;
    // Opens with notification; `format` is followed by its extra bytes. A
    // backend that cannot notify opens only without (MMSYSERR_NOTSUPPORTED).
    virtual uint32_t OpenNotifying(HWAVEOUT* stream, uint32_t device, const WAVE_FORMAT& format,
                                   const WAVE_OUT_NOTIFY& notify);
    virtual uint32_t Prepare(HWAVEOUT stream, WAVE_HEADER* header) = 0;
    virtual uint32_t Unprepare(HWAVEOUT stream, WAVE_HEADER* header) = 0;
    virtual uint32_t Write(HWAVEOUT stream, WAVE_HEADER* header) = 0;
    virtual uint32_t Reset(HWAVEOUT stream) = 0;
    virtual uint32_t Close(HWAVEOUT stream) = 0;
    // One device without a name unless a backend lists its own.
    virtual uint32_t DeviceCount();
    virtual uint32_t GetCaps(uint32_t device, WAVE_OUT_CAPS* caps);
    // A stream's volume word; MMSYSERR_NOTSUPPORTED unless a backend keeps one.
    virtual uint32_t SetVolume(HWAVEOUT stream, uint32_t volume);
    virtual uint32_t GetVolume(HWAVEOUT stream, uint32_t* volume);
    // False unless a backend knows of a real device.
    virtual bool HasAudioDevice();
};

// The master volume word (waveOutSetVolume with a null stream), for the
// backends that scale their output.
uint32_t WaveOutMasterVolume();

}  // namespace platform
