// A stand-in for the navigation program, for the skin's tests (never
// installed): publishes a window and records what it is asked.
//
//     navi_standin FOLDER CLASS TITLE RECORD CLOSE_DELAY_MS FOCUS [ARGS...]
//
// FOLDER is the shared window folder, RECORD a file that gets one line per
// event: "args" with the arguments after FOCUS, "ready" once the window is
// published, "close" at WM_CLOSE, "call <kind> <argument>" for each call of
// another program. CLOSE_DELAY_MS -1 never ends on WM_CLOSE; FOCUS 1
// activates the window.
//
// Started with fewer arguments (as the program under test starts the
// navigation program again), it appends a line "start" with its arguments
// to the file that $NAVI_STANDIN_STARTS names and ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/messages.h"
#include "platform/published_windows.h"
#include "platform/window.h"

namespace {

FILE* g_record = nullptr;
int g_closeDelayMs = 0;
constexpr uintptr_t END_TIMER = 1;

void Record(const std::string& line) {
    std::fprintf(g_record, "%s\n", line.c_str());
    std::fflush(g_record);
}

platform::LRESULT Procedure(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                            platform::LPARAM lParam) {
    switch (message) {
    case platform::WM_CLOSE:
        Record("close");
        if (g_closeDelayMs >= 0) platform::SetTimer(window, END_TIMER, uint32_t(g_closeDelayMs), nullptr);
        return 0;
    case platform::WM_TIMER:
        platform::PostQuitMessage(0);
        return 0;
    case platform::WM_PEER_CALL:
        Record("call " + std::to_string(wParam) + " " + std::to_string(lParam));
        break;
    default:
        break;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

std::u16string Wide(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        const char* starts = std::getenv("NAVI_STANDIN_STARTS");
        FILE* file = starts != nullptr ? std::fopen(starts, "a") : nullptr;
        if (file == nullptr) return 2;
        std::string line = "start";
        for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
        return 0;
    }
    g_record = std::fopen(argv[4], "a");
    if (!g_record) return 2;
    g_closeDelayMs = std::atoi(argv[5]);
    std::string args = "args";
    for (int i = 7; i < argc; ++i) args += std::string(" ") + argv[i];
    Record(args);
    platform::SetPublishedWindowFolder(argv[1]);
    const std::u16string className = Wide(argv[2]);
    const std::u16string title = Wide(argv[3]);
    platform::WNDCLASS windowClass;
    windowClass.wndProc = &Procedure;
    windowClass.className = className.c_str();
    if (!platform::RegisterClass(&windowClass)) return 3;
    const platform::HWND window = platform::CreateWindowEx(0, className.c_str(), title.c_str(),
                                                           platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 80, 60,
                                                           nullptr, nullptr);
    if (!window) return 3;
    if (std::atoi(argv[6]) == 1) platform::SetForegroundWindow(window);
    Record("ready");
    platform::MSG msg;
    while (platform::GetMessage(&msg, nullptr, 0, 0) > 0) platform::DispatchMessage(&msg);
    Record("end");
    return 0;
}
