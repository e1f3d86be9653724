// The SDL2 audio calls the wave output makes, as one table: those of the
// loaded SDL2, or a test's stand-in, so the SDL backend runs without a
// real audio device. Not for use above platform/.
#pragma once

#include <SDL.h>

namespace platform {

struct SDL_AUDIO_CALLS {
    int (*InitSubSystem)(Uint32 flags);
    void (*QuitSubSystem)(Uint32 flags);
    const char* (*GetCurrentAudioDriver)();
    int (*GetNumAudioDevices)(int isCapture);
    const char* (*GetAudioDeviceName)(int index, int isCapture);
    SDL_AudioDeviceID (*OpenAudioDevice)(const char* device, int isCapture, const SDL_AudioSpec* desired,
                                         SDL_AudioSpec* obtained, int allowedChanges);
    void (*CloseAudioDevice)(SDL_AudioDeviceID device);
    void (*PauseAudioDevice)(SDL_AudioDeviceID device, int pause);
    void (*LockAudioDevice)(SDL_AudioDeviceID device);
    void (*UnlockAudioDevice)(SDL_AudioDeviceID device);
};

// The installed stand-in, else the calls of SDL2, loaded on the first call
// (null when it cannot be loaded).
const SDL_AUDIO_CALLS* SdlAudio();
// Installs `calls` (null: SDL2's own) and answers the previous stand-in.
const SDL_AUDIO_CALLS* SetSdlAudioCalls(const SDL_AUDIO_CALLS* calls);
// A stand-in is installed (nothing of SDL2 is loaded for the calls).
bool HasSdlAudioStandIn();

}  // namespace platform
