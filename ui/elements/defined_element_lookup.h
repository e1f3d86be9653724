// The property lookup of elements that the mark-up defines (DEFINE_ELEMENT
// instances): their own property table first, then what their definition
// declares, then the element base, then their element group.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class COMMON;
class IMODEL;
class VARIANT;

struct DEFINED_ELEMENT_SOURCES {
    // The instance's own properties: atom -> model, sorted by atom. May be
    // null.
    const std::vector<std::pair<uint32_t, IMODEL*>>* ownProperties = nullptr;
    // A copy of the value the definition declares for the atom; false when
    // it declares none. May be empty.
    std::function<bool(uint32_t atom, VARIANT& out)> declared;
    // The element group's answer; false when it has none. May be empty.
    std::function<bool(uint32_t atom, VARIANT& out)> group;
};

// True when one of the sources answered, in order: an own property (the
// model pointer, `out` left alone when it holds that model already), a
// declared value, COMMON::GetProperty, the group. False: not handled.
bool GetDefinedElementProperty(COMMON& element, const DEFINED_ELEMENT_SOURCES& sources, uint32_t atom,
                               VARIANT& out);
