/*
 * Opens SDL2 at run time and hands out one process-wide table of its functions. The first LoadSdl
 * call runs Load under a once flag, and the outcome, table or error text, stays fixed for later
 * calls, so a failed load is not tried again.
 */
#include "platform/sdl_library.h"

#include "platform/dynamic_library.h"

#include <mutex>

namespace platform {

namespace {

// The run-time name of SDL2's shared library (its soname).
constexpr const char* SDL_LIBRARY_NAME = "libSDL2-2.0.so.0";

struct SDL_LOAD {
    SDL_FUNCTIONS functions;
    bool loaded = false;
    std::string error;
};

void Load(SDL_LOAD* load) {
    // Never closed: SDL's threads and exit handlers may run until the end.
    std::string reason;
    MODULE_HANDLE library = LoadLibrary(SDL_LIBRARY_NAME, &reason);
    if (!library) {
        load->error = std::string("cannot load ") + SDL_LIBRARY_NAME + ": " + (reason.empty() ? "unknown reason" : reason);
        return;
    }
// The pointer type comes from SDL's own declaration, unevaluated, so no link-time reference
// arises. The first missing name returns early with `loaded` still false, which keeps LoadSdl from
// handing out a half-filled table.
#define MERGEBOX_SDL_RESOLVE(name)                                                                  \
    load->functions.name = reinterpret_cast<decltype(&::name)>(GetProcAddress(library, #name)); \
    if (!load->functions.name) {                                                                    \
        load->error = std::string(SDL_LIBRARY_NAME) + " has no " #name;                             \
        return;                                                                                     \
    }
    MERGEBOX_SDL_FUNCTIONS(MERGEBOX_SDL_RESOLVE)
#undef MERGEBOX_SDL_RESOLVE
    load->loaded = true;
}

}  // namespace

const SDL_FUNCTIONS* LoadSdl(std::string* error) {
    static SDL_LOAD* load = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        load = new SDL_LOAD;  // never destroyed, like the library
        Load(load);
    });
    if (!load->loaded) {
        if (error) *error = load->error;
        return nullptr;
    }
    return &load->functions;
}

}  // namespace platform
