// USERLIST_VIEW_OBJECT: the script object of a view. It holds the view's
// list by reference count. A number n reads as the row object of the
// view's row n (negative n counts from the end; outside: nothing);
// "__len" and "size" give the number of the view's rows; "refresh"()
// rebuilds the view. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

class USERLIST;
class USERLIST_VIEW;

class USERLIST_VIEW_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // The view belongs to the list; one reference held by the caller.
    USERLIST_VIEW_OBJECT(USERLIST& list, USERLIST_VIEW& view);

    USERLIST_VIEW& GetView() const { return view_; }

    bool GetProperty(uint32_t member, VARIANT& out) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

private:
    DYNAMIC_OBJECT_REF list_;
    USERLIST_VIEW& view_;
};
