// HELD_OBJECT: one reference of a scriptable object, held for the owner's
// lifetime. Others (scripts) may hold more; the object lives until the last
// reference goes.
#pragma once

#include "basic/dynamic_object.h"

#include <memory>
#include <utility>

// Drops the holder's reference.
struct DYNAMIC_OBJECT_RELEASER {
    void operator()(DYNAMIC_OBJECT* object) const { object->Release(); }
};

template <typename T>
using HELD_OBJECT = std::unique_ptr<T, DYNAMIC_OBJECT_RELEASER>;

// A new object with the reference it is born with.
template <typename T, typename... ARGS>
HELD_OBJECT<T> MakeHeld(ARGS&&... args) {
    return HELD_OBJECT<T>(new T(std::forward<ARGS>(args)...));
}
