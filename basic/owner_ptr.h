// Owner pointers for objects that are freed by a call of their own instead
// of `delete`: DESTROY_PTR<T> calls T::Destroy() (services, factories and
// other objects whose creator frees them), RELEASE_PTR<T> calls T::Release()
// (reference-counted objects: the owner gives back the one reference it
// holds). Both are std::unique_ptr with a releasing deleter, so they are
// move-only and have get, release (hand the object on without freeing it)
// and reset (free the held object now, hold another or none). The call is
// made exactly once, by whichever owner holds the object last; a moved-from
// or released owner calls nothing.
//
//     DESTROY_PTR<SERVICE_OBJECT> service(factory->Create());
//     RELEASE_PTR<INPUT_STREAM> stream(AddedRef(source));
#pragma once

#include <memory>

// Frees an object with its Destroy().
struct DESTROY_CALL {
    template <typename T>
    void operator()(T* object) const {
        object->Destroy();
    }
};

// Gives back one reference with Release().
struct RELEASE_CALL {
    template <typename T>
    void operator()(T* object) const {
        object->Release();
    }
};

template <typename T>
using DESTROY_PTR = std::unique_ptr<T, DESTROY_CALL>;

template <typename T>
using RELEASE_PTR = std::unique_ptr<T, RELEASE_CALL>;
