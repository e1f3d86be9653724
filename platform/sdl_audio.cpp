#include "platform/sdl_audio.h"

#include <atomic>
#include <mutex>

#include "platform/sdl_library.h"

namespace platform {

namespace {

std::atomic<const SDL_AUDIO_CALLS*> g_standIn{nullptr};

const SDL_AUDIO_CALLS* LoadedCalls() {
    static SDL_AUDIO_CALLS calls;
    static const SDL_AUDIO_CALLS* answer = nullptr;
    static std::once_flag once;
    // Runs once even when several threads ask together; after a failed load the answer stays null
    // and the load is not tried again.
    std::call_once(once, [] {
        const SDL_FUNCTIONS* sdl = LoadSdl();
        if (sdl == nullptr) return;
        // Filled by position, so the order here must follow the members of SDL_AUDIO_CALLS.
        calls = SDL_AUDIO_CALLS{sdl->SDL_InitSubSystem,      sdl->SDL_QuitSubSystem,
                                sdl->SDL_GetCurrentAudioDriver, sdl->SDL_GetNumAudioDevices,
                                sdl->SDL_GetAudioDeviceName, sdl->SDL_OpenAudioDevice,
                                sdl->SDL_CloseAudioDevice,   sdl->SDL_PauseAudioDevice,
                                sdl->SDL_LockAudioDevice,    sdl->SDL_UnlockAudioDevice};
        answer = &calls;
    });
    return answer;
}

}  // namespace

const SDL_AUDIO_CALLS* SdlAudio() {
    const SDL_AUDIO_CALLS* standIn = g_standIn.load(std::memory_order_acquire);
    return standIn != nullptr ? standIn : LoadedCalls();
}

bool HasSdlAudioStandIn() { return g_standIn.load(std::memory_order_acquire) != nullptr; }

const SDL_AUDIO_CALLS* SetSdlAudioCalls(const SDL_AUDIO_CALLS* calls) {
    return g_standIn.exchange(calls, std::memory_order_acq_rel);
}

}  // namespace platform
