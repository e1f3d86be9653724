// The update guard of LIST2's handlers (list2.*.cpp only).
#pragma once

#include "ui/lists/rows/list2.h"

// Sets the guard for a handler and gives the old code back when it ends.
class LIST2::GUARD_SCOPE {
public:
    GUARD_SCOPE(LIST2& list, int32_t code) : list_(list), saved_(list.guard_) { list.guard_ = code; }
    ~GUARD_SCOPE() { list_.guard_ = saved_; }
    GUARD_SCOPE(const GUARD_SCOPE&) = delete;
    GUARD_SCOPE& operator=(const GUARD_SCOPE&) = delete;
    // The code in force when the handler began.
    int32_t Entry() const { return saved_; }

private:
    LIST2& list_;
    int32_t saved_;
};
