#include "kvcore/implementation/close_main_window.h"

#include <atomic>

#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/thread_server.h"

namespace {

std::atomic<MAIN_WINDOW_CLOSER> g_closer{nullptr};

}  // namespace

void SetMainWindowCloser(MAIN_WINDOW_CLOSER closer) {
    g_closer.store(closer);
}

void CloseMainWindow() {
    const MAIN_WINDOW_CLOSER closer = g_closer.load();
    if (closer && closer()) return;
    THREAD_SERVER* server = GetThreadServer();
    if (!server) return;
    MAIN_THREAD* main = static_cast<MAIN_THREAD*>(server->GetMainThread());
    // The quit message: queued behind what is already posted, so the loop
    // still serves those calls before it ends.
    WORKER_THREAD::CallOnThread(main, WORKER_THREAD::CALL_ALWAYS_POST, [main]() { main->StopMainLoop(); });
}
