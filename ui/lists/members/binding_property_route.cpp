/*
 * Sorts property names into three classes by looking up their atoms in two fixed name tables. The
 * tables are turned into sorted atom vectors once, and each query is then a binary search or two.
 * A name in neither table belongs to the user properties alone.
 */
#include "ui/lists/members/binding_property_route.h"

#include "basic/static_atom.h"

#include <algorithm>
#include <vector>

namespace {

// Handled by the element base alone.
const char* const kElementOnly[] = {
    "SET", "GET", "ISVISIBLE", "VISIBLE", "SHOW", "HIDE", "ENABLE", "DISABLE", "ISFOCUSED", "WATCHSTATE",
    "DESIRED_W", "DESIRED_H", "MIN_W", "MAX_W", "MIN_H", "MAX_H", "FLEX", "BOX_ALIGN", "POSITION", "LEFT",
    "RIGHT", "TOP", "BOTTOM", "ON_SEPARATED_SAFETY_MODE_CLICK", "ONDRAG", "ONDRAGSTART", "ONDRAGEND",
    "ONDRAGOVER", "ONDRAGENTER", "ONDRAGLEAVE", "ONDROP", "PHASE", "REFRESH", "BLENDPOS", "BLENDW", "BLENDH",
    "BLENDY", "BLENDX", "BLENDRELY", "BLENDRELX", "BLENDFROMPOS", "BLENDZOOM", "BLENDZOOMX", "BLENDZOOMY",
    "BLENDPHASE", "REDRAW", "DROPMODEL", "R2L_INVERT", "ISENABLED", "VISIBLEMODEL", "ENABLEDMODEL",
    "USE_SEPARATED_SAFETY_MODE",
};

// Kept as user properties when declared, and handled by the base too.
const char* const kShared[] = {
    "SELECT", "DESELECT", "USEFOCUS", "NONCYCLICFOCUS", "SHOWFOCUS", "DONTSHOWFOCUS", "SETFOCUS", "DEFFOCUS",
    "FOCUSLEFT", "FOCUSRIGHT", "FOCUSUP", "FOCUSDOWN", "FOCUSINDEX", "X", "Y", "Z", "W", "H", "BX", "BY",
    "ONSELECT", "ONDESELECT", "ONFOCUSCHANGED", "DRAGABLE", "RAWKEY", "ENABLEKEYS", "SELECTABLE",
    "NONSELECTABLE", "OVERMAPLAYER", "NOSTRESS",
};

// N comes from the array itself, so a name added to a table needs no count changed. The order is
// by atom number, not spelling, as Contains needs it for its binary search.
template <size_t N>
std::vector<uint32_t> SortedAtoms(const char* const (&names)[N]) {
    std::vector<uint32_t> atoms;
    atoms.reserve(N);
    for (const char* name : names) atoms.push_back(InternStatic(name));
    std::sort(atoms.begin(), atoms.end());
    return atoms;
}

bool Contains(const std::vector<uint32_t>& atoms, uint32_t atom) {
    return std::binary_search(atoms.begin(), atoms.end(), atom);
}

}  // namespace

// "SHOW" returns false with *passToCommon true, "X" returns true with true, and a name in neither
// table returns true with false.
bool BindingPropertyRoute(uint32_t property, bool* passToCommon) {
    // Built on the first call rather than during static initialisation, then kept.
    static const std::vector<uint32_t> elementOnly = SortedAtoms(kElementOnly);
    static const std::vector<uint32_t> shared = SortedAtoms(kShared);
    if (Contains(elementOnly, property)) {
        *passToCommon = true;
        return false;
    }
    *passToCommon = Contains(shared, property);
    return true;
}
