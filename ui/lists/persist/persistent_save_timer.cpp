/*
 * Connects the save timer to the store: each firing runs Save(false) on the bound storage, which
 * writes only after a change, and the timer itself is registered with the main thread.
 */
#include "ui/lists/persist/persistent_save_timer.h"

#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "ui/lists/persist/persistent_storage.h"

void PERSISTENT_SAVE_CALLBACK::SaveUnforced(PERSISTENT_STORAGE& target) { target.Save(false); }

void PERSISTENT_SAVE_CALLBACK::Invoke(const TIMER_PAYLOAD*) { SaveUnforced(target_); }

void PERSISTENT_SAVE_CALLBACK::GetTarget(CALLBACK_TARGET* target) const {
    void (*function)(PERSISTENT_STORAGE&) = &SaveUnforced;
    callback_detail::StoreFunction(target, function);
    target->object = &target_;
}

CALLBACK_HOLDER MAIN_THREAD_TIMER_HOST::AddTimer(std::unique_ptr<TIMER_CALLBACK> callback, uint32_t periodMs,
                                                 uint32_t flags) {
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server != nullptr ? server->GetMainThread() : nullptr;
    // Without a server or a main thread the callback is still owned here and is destroyed on
    // return; past this point release() hands it to the thread.
    if (main == nullptr) return CALLBACK_HOLDER();
    TIMER_SPEC spec{periodMs, flags, nullptr};
    return main->AddTimer(callback.release(), &spec, 0, nullptr);
}
