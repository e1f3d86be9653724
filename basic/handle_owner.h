// HANDLE_OWNER: owns one platform handle and closes it exactly once, when
// the owner goes out of scope or is reset. Move-only; get() lends the
// handle, release() hands it on unclosed. A null handle is "none" and
// closes nothing.
//
//     HANDLE_OWNER event(platform::CreateEvent(false, false));
//     platform::WaitForSingleObject(event.get(), 100);
#pragma once

#include <memory>

#include "platform/handle.h"

struct CLOSE_HANDLE_CALL {
    void operator()(platform::HANDLE handle) const { platform::CloseHandle(handle); }
};

using HANDLE_OWNER = std::unique_ptr<platform::HANDLE_TAG, CLOSE_HANDLE_CALL>;
