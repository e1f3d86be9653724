// Which properties a mark-up-defined element (BINDING2) keeps for itself as
// user properties, and which the element base handles. Main thread only.
#pragma once

#include <cstdint>

// True when the element keeps the property as a user property (always for
// a name the element base does not know; for a shared one only when the
// definition declares it). *passToCommon tells whether the element base
// handles it as well.
bool BindingPropertyRoute(uint32_t property, bool* passToCommon);
