// INTERFACE_NAME: the static holder that names an interface in the
// repository. Each interface has one, returned by its NAME() function:
//
//     const INTERFACE_NAME& IPOWER_MANAGER::NAME() {
//         static const INTERFACE_NAME holder("IPOWER_MANAGER::NAME()");
//         return holder;
//     }
//
// DEFINE_INTERFACE_NAME(IPOWER_MANAGER) writes exactly that. The text is
// the interface name followed by "::NAME()", namespace prefix included.
#pragma once

#include <cstdint>

struct INTERFACE_NAME {
    constexpr explicit INTERFACE_NAME(const char* nameText) : index(0), text(nameText) {}

    // 0 until the repository resolves the holder, then the 1-based index of
    // the interface's descriptor. Written and read only under the
    // repository's lock; reset when the repository goes.
    mutable int32_t index;
    const char* text;
};

#define DEFINE_INTERFACE_NAME(INTERFACE)                              \
    const INTERFACE_NAME& INTERFACE::NAME() {                         \
        static const INTERFACE_NAME holder(#INTERFACE "::NAME()");    \
        return holder;                                                \
    }
