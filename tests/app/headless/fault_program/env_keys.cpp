// Built into the program variant that the end-to-end tests run: presses
// keys on the main window as its keyboard would, once the program runs.
//
//   MERGEBOX_TEST_KEYS_AT_RUNNING=0x27,0x28   at Running, once the first
//                                             state shows, a key down and a
//                                             key up of each virtual key
//                                             (hexadecimal or decimal), in
//                                             order, sent to the main window
//   MERGEBOX_TEST_CHARS_AT_RUNNING=abc        then a character message of
//                                             each byte, in order
// The keys are sent, not posted: a posted key could come after the first
// frame, and a screenshot run closes the program at that frame.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/interface/director_phase.h"
#include "platform/messages.h"
#include "platform/window_types.h"

namespace {

void PressKeysAtRunning(void*) {
    const char* keys = std::getenv("MERGEBOX_TEST_KEYS_AT_RUNNING");
    const platform::HWND window = GetMainWindowHandle();
    if (window == nullptr) return;
    const std::string list(keys != nullptr ? keys : "");
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const unsigned long key = std::strtoul(list.substr(start, end - start).c_str(), nullptr, 0);
        if (key != 0) {
            platform::SendMessage(window, platform::WM_KEYDOWN, key, 0);
            platform::SendMessage(window, platform::WM_KEYUP, key, 0);
        }
        start = end + 1;
    }
    const char* chars = std::getenv("MERGEBOX_TEST_CHARS_AT_RUNNING");
    for (const char* at = chars; at != nullptr && *at != 0; ++at) {
        platform::SendMessage(window, platform::WM_CHAR, static_cast<unsigned char>(*at), 0);
    }
}

HOOK_REGISTRATION g_pressKeys(PHASE_RUNNING, &PressKeysAtRunning, nullptr, 900);

}  // namespace
