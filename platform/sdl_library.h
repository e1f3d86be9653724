// SDL2, loaded the first time a window or an audio device is opened, so a
// run that opens neither (headless, --help, the script runner) maps no
// display or audio library. Not for use above platform/.
#pragma once

#include <SDL.h>

#include <string>

namespace platform {

// The SDL2 functions the display and the wave output call.
#define MERGEBOX_SDL_FUNCTIONS(X)                                                                             \
    X(SDL_Init) X(SDL_Quit) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_SetHint)            \
    X(SDL_RegisterEvents) X(SDL_PushEvent) X(SDL_PollEvent) X(SDL_WaitEventTimeout) X(SDL_GetMouseState)       \
    X(SDL_ShowCursor) X(SDL_ShowMessageBox) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowID)        \
    X(SDL_GetWindowSize) X(SDL_SetWindowSize) X(SDL_SetWindowTitle) X(SDL_ShowWindow) X(SDL_HideWindow)        \
    X(SDL_MinimizeWindow) X(SDL_RestoreWindow) X(SDL_SetWindowAlwaysOnTop) X(SDL_RaiseWindow)                  \
    X(SDL_CreateRenderer) X(SDL_DestroyRenderer) X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent)     \
    X(SDL_CreateTexture) X(SDL_DestroyTexture) X(SDL_UpdateTexture) X(SDL_OpenAudioDevice)                     \
    X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) X(SDL_LockAudioDevice) X(SDL_UnlockAudioDevice)            \
    X(SDL_GetCurrentAudioDriver) X(SDL_GetNumAudioDevices) X(SDL_GetAudioDeviceName)

struct SDL_FUNCTIONS {
#define MERGEBOX_SDL_MEMBER(name) decltype(&::name) name = nullptr;
    MERGEBOX_SDL_FUNCTIONS(MERGEBOX_SDL_MEMBER)
#undef MERGEBOX_SDL_MEMBER
};

// Loads SDL2 on the first call and keeps it loaded; later calls answer the
// same table. Null, with the reason in `error` when given, when the library
// or one of its functions is missing (every call then answers null).
const SDL_FUNCTIONS* LoadSdl(std::string* error = nullptr);

}  // namespace platform
