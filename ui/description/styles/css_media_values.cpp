/*
 * Reserves fixed atom ids for the media names while static objects are constructed, and copies the
 * screen's orientation, mode and size into a values map. GetCssMediaValues fills one local variant
 * per entry and passes it to Store, which writes the map only on a change and empties the variant
 * for the next entry.
 */
#include "ui/description/styles/css_media_values.h"

#include "basic/atom_table.h"
#include "kvcore/interface/igui.h"

namespace {

// The fixed ids of the media names: style sheets and compiled conditions
// name them.
STATIC_ATOM g_mediaAtoms[] = {
    {"MODE", ATOM_CSS_MODE},  {"m1", ATOM_CSS_M1},      {"m2", ATOM_CSS_M1 + 1}, {"m3", ATOM_CSS_M1 + 2},
    {"m4", ATOM_CSS_M1 + 3},  {"m5", ATOM_CSS_M1 + 4},  {"m6", ATOM_CSS_M1 + 5}, {"m7", ATOM_CSS_M1 + 6},
    {"m8", ATOM_CSS_M1 + 7},  {"m9", ATOM_CSS_M1 + 8},  {"m10", ATOM_CSS_M1 + 9},
    {"orientation", ATOM_CSS_ORIENTATION},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_mediaAtomList = {nullptr, g_mediaAtoms};

struct MEDIA_ATOM_REGISTRATION {
    MEDIA_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_mediaAtomList); }
} g_mediaAtomRegistration;

uint32_t NamedAtom(const char* name, int32_t length) { return GetGlobalAtomTable()->GetId(name, length, true, false); }

void Store(VARIANT_MAP& values, uint32_t atom, VARIANT& value) {
    VARIANT* stored = values.GetValue(atom);
    // Types are compared first, so an entry that turns from an int into a model is written anew
    // and Compare only meets values of one type.
    if (stored == nullptr || stored->GetType() != value.GetType() || VARIANT::Compare(*stored, value) != 0) {
        values.Set(atom, value);
    }
    // Emptied whether or not it was stored, because the caller loads its next value into the same
    // variant.
    value.Clear();
}

}  // namespace

void GetCssMediaValues(const CSS_MEDIA_SOURCES& sources, VARIANT_MAP& values) {
    VARIANT value;
    if (sources.orientation != nullptr) {
        if (sources.gui != nullptr && sources.gui->CanRotateDynamically()) {
            value.SetPointer(sources.orientation);
        } else {
            value.LoadFromValue(sources.orientation, false);
        }
        Store(values, NamedAtom("orientation", 11), value);
    }
    if (sources.mode != nullptr) {
        value.SetPointer(sources.mode);
    } else {
        // Without a GUI the mode is 0, which equals none of the modes 1 to 10.
        value.SetInt(sources.gui != nullptr ? sources.gui->GetCurrentOrientationMode() : 0);
    }
    Store(values, NamedAtom("MODE", 4), value);
    value.SetInt(sources.gui != nullptr ? sources.gui->GetGuiWidth() : 0);
    Store(values, NamedAtom("width", 5), value);
    value.SetInt(sources.gui != nullptr ? sources.gui->GetGuiHeight() : 0);
    Store(values, NamedAtom("height", 6), value);
}
