/*
 * Keeps one counter per requestable mode and derives the active mode from the counters. Requests
 * and withdrawals both change a counter and then call UpdateMode, which does the switching when
 * the result differs. A request ends in one of two ways: the caller's holder is released, or an
 * entry in pending_ is withdrawn when the application gets the focus.
 */
#include "kvcore/implementation/performance_manager.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/icache.h"
#include "kvcore/interface/ievent_server.h"

DEFINE_INTERFACE_NAME(IPERFORMANCE_MANAGER)

namespace {

class PERFORMANCE_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new PERFORMANCE_MANAGER(); }
};

PERFORMANCE_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPERFORMANCE_MANAGER::NAME(), "PERFORMANCE_MANAGER", 2);

}  // namespace

PERFORMANCE_MANAGER::PERFORMANCE_MANAGER() {
    THREAD_SERVER* server = GetThreadServer();
    mainThread_ = server ? static_cast<MAIN_THREAD*>(server->GetMainThread()) : nullptr;
    CALLBACK_HOLDER holder;
    APPLICATION_FOCUSED_EVENT::Connect(GetGlobalEventServer(), &holder,
                                       NewCallback(this, &PERFORMANCE_MANAGER::OnApplicationFocused), &connections_,
                                       100);
}

// Disconnects through the event server while it exists; once it is gone, the list only forgets its
// connections.
PERFORMANCE_MANAGER::~PERFORMANCE_MANAGER() {
    if (GetGlobalEventServer()) {
        connections_.Clear(0);
    } else {
        connections_.Forget();
    }
}

void PERFORMANCE_MANAGER::RequestSuspend(CALLBACK_HOLDER* holder, int32_t kind) {
    Request(holder, MODE_SUSPENDED, kind);
}

void PERFORMANCE_MANAGER::RequestLowPerformance(CALLBACK_HOLDER* holder, int32_t kind) {
    Request(holder, MODE_LOW_PERFORMANCE, kind);
}

// The count is raised before the kind is looked at, so the mode has already been switched when the
// caller gets its holder. The cookie is the mode number itself, so a null cookie is valid and
// means mode 0.
void PERFORMANCE_MANAGER::Request(CALLBACK_HOLDER* holder, int32_t mode, int32_t kind) {
    ++counts_[mode];
    UpdateMode();
    if (kind == REQUEST_HOLDER) {
        if (holder) *holder = CALLBACK_HOLDER(this, reinterpret_cast<void*>(static_cast<intptr_t>(mode)));
        return;
    }
    if (holder) *holder = CALLBACK_HOLDER();
    pending_.push_back(PENDING{mode, kind});
}

void PERFORMANCE_MANAGER::ReleaseHolder(CALLBACK_HOLDER* holder, int code) {
    (void)code;
    ReleaseRequest(holder);
}

void PERFORMANCE_MANAGER::ReleaseRequest(CALLBACK_HOLDER* holder) {
    const intptr_t mode = reinterpret_cast<intptr_t>(holder->cookie);
    if (mode == MODE_SUSPENDED || mode == MODE_LOW_PERFORMANCE) Withdraw(static_cast<int32_t>(mode));
}

void PERFORMANCE_MANAGER::Withdraw(int32_t mode) {
    if (counts_[mode] > 0) --counts_[mode];
    UpdateMode();
}

// The suspend count is tested first, so it wins. With counts {1, 1} the mode is 0; withdrawing the
// suspend request gives {0, 1}, which leaves mode 0, enters mode 1 and fires {1, 0}.
void PERFORMANCE_MANAGER::UpdateMode() {
    const int32_t mode = counts_[MODE_SUSPENDED] != 0          ? MODE_SUSPENDED
                         : counts_[MODE_LOW_PERFORMANCE] != 0 ? MODE_LOW_PERFORMANCE
                                                              : MODE_NORMAL;
    if (mode == mode_) return;
    const int32_t old = mode_;
    LOG(scheduler, 3, "LeaveMode %d", old);
    if (old == MODE_SUSPENDED) MAIN_LOOP_SUSPEND_FLAG.store(0);
    if (old == MODE_LOW_PERFORMANCE && mainThread_) mainThread_->LeaveLowPerformance();
    // Set before the purge and the event, so a listener that calls GetMode or makes a request
    // meets the new mode.
    mode_ = mode;
    LOG(scheduler, 3, "EnterMode %d", mode);
    if (mode == MODE_SUSPENDED) {
        MAIN_LOOP_SUSPEND_FLAG.store(1);
        PurgeGlobalCache(ICACHE::PURGE_ALL, 0);
    }
    if (mode == MODE_LOW_PERFORMANCE && mainThread_) mainThread_->EnterLowPerformance();
    const PERFORMANCE_MODE_CHANGED_PAYLOAD payload{mode, old};
    PERFORMANCE_MODE_CHANGED::Fire(PERFORMANCE_MODE_CHANGED::GetSignal(GetGlobalEventServer()), &payload);
}

void PERFORMANCE_MANAGER::OnApplicationFocused(PERFORMANCE_MANAGER* manager, const APPLICATION_WINDOW_EVENT*) {
    LOG(scheduler, 3, "OnApplicationFocused");
    std::vector<PENDING>& pending = manager->pending_;
    for (size_t i = 0; i < pending.size();) {
        if (pending[i].kind & REQUEST_UNTIL_FOCUS) {
            const int32_t mode = pending[i].mode;
            // Erased before Withdraw, which may fire the mode event: a listener can then append to
            // pending_ without disturbing this entry. The index stays, because the next entry has
            // moved into its place.
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            manager->Withdraw(mode);
        } else {
            ++i;
        }
    }
}
