// IPERFORMANCE_MANAGER: counted requests for a suspended main loop (mode 0)
// or for low-performance frame pacing (mode 1). The active mode is the
// lowest mode that somebody requests, else 2 (normal); every change fires
// PERFORMANCE_MODE_CHANGED {new mode, old mode}.
//
//     CALLBACK_HOLDER request;
//     performance->RequestLowPerformance(&request, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
//     ...
//     request.Reset(0);  // this request is withdrawn
//
// Requests and releases are made on the main thread.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

struct CALLBACK_HOLDER;

class IPERFORMANCE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    enum : int32_t { MODE_SUSPENDED = 0, MODE_LOW_PERFORMANCE = 1, MODE_NORMAL = 2 };
    // Request kinds. REQUEST_HOLDER (exactly 1) hands back a holder whose
    // reset withdraws the request. Any other kind hands back an empty
    // holder; with the bit REQUEST_UNTIL_FOCUS the request is withdrawn when
    // the application next gets the focus, without it it lasts as long as
    // the manager.
    enum : int32_t { REQUEST_HOLDER = 1, REQUEST_UNTIL_FOCUS = 2 };

    virtual void RequestSuspend(CALLBACK_HOLDER* holder, int32_t kind) = 0;
    virtual void RequestLowPerformance(CALLBACK_HOLDER* holder, int32_t kind) = 0;
};
