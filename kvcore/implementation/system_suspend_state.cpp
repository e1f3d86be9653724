/*
 * Turns suspend and resume notifications into a paired change of the main loop suspend flag. In
 * both directions the application is told before the flag changes and the power manager after it.
 */
#include "kvcore/implementation/system_suspend_state.h"

#include "basic/debug_logger.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/interface/iapplication.h"
#include "kvcore/interface/ipower_manager.h"
#include "kvcore/interface/service_ref.h"

void SYSTEM_SUSPEND_STATE::Suspend(uint32_t value) {
    // Without this return a second Suspend would save the 1 stored by the first, and Resume would
    // then leave the flag set.
    if (suspended_) {
        LOG(main, 2, "EventSystemSuspend received. Already suspended, ignoring event");
        return;
    }
    LOG(main, 3, "EventSystemSuspend received. Suspending... StopTimer: %d",
        static_cast<int>(MAIN_LOOP_SUSPEND_FLAG.load()));
    SERVICE_REF<IAPPLICATION> application;
    if (application.Acquire()) application->OnSystemSuspend();
    // Read before the store below, so a flag that was already 1 is still 1 after Resume.
    savedStopTimer_ = MAIN_LOOP_SUSPEND_FLAG.load();
    MAIN_LOOP_SUSPEND_FLAG.store(1);
    SERVICE_REF<IPOWER_MANAGER> power;
    if (power.Acquire()) power->OnSystemSuspend(value, 0);
    // Set last: IsSuspended still answers false while the two services are being told.
    suspended_ = true;
}

void SYSTEM_SUSPEND_STATE::Resume(uint32_t value) {
    if (!suspended_) {
        LOG(main, 2, "EventSystemResume received. Not suspended, ignoring event");
        return;
    }
    LOG(main, 3, "EventSystemResume received. Restoring StopTimer to %d", static_cast<int>(savedStopTimer_));
    SERVICE_REF<IAPPLICATION> application;
    if (application.Acquire()) application->OnSystemResume();
    MAIN_LOOP_SUSPEND_FLAG.store(savedStopTimer_);
    SERVICE_REF<IPOWER_MANAGER> power;
    if (power.Acquire()) power->OnSystemResume(value, 0);
    suspended_ = false;
}
