/*
 * Collects the screen values into a map keyed by atom, passing each through one helper that writes
 * only on a change. One local variant carries them all in turn, which works because the helper
 * clears it after each store.
 */
#include "ui/description/css_media_values.h"

#include "basic/atom_table.h"
#include "kvcore/interface/igui.h"

namespace {

// The length must match the literal, as 11 does for "orientation".
uint32_t NamedAtom(const char* name, int32_t length) { return GetGlobalAtomTable()->GetId(name, length, true, false); }

void Store(VARIANT_MAP& values, uint32_t atom, VARIANT& value) {
    VARIANT* stored = values.GetValue(atom);
    // Types are compared first, so an entry that changes from a model to a plain number is
    // rewritten.
    if (stored == nullptr || stored->GetType() != value.GetType() || VARIANT::Compare(*stored, value) != 0) {
        values.Set(atom, value);
    }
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
        value.SetInt(sources.gui != nullptr ? sources.gui->GetCurrentOrientationMode() : 0);
    }
    Store(values, NamedAtom("MODE", 4), value);
    value.SetInt(sources.gui != nullptr ? sources.gui->GetGuiWidth() : 0);
    Store(values, NamedAtom("width", 5), value);
    value.SetInt(sources.gui != nullptr ? sources.gui->GetGuiHeight() : 0);
    Store(values, NamedAtom("height", 6), value);
}
