/*
 * Asks up to four sources in a fixed order and stops at the first that answers, so an earlier
 * source hides the same atom in a later one.
 */
#include "ui/elements/defined_element_lookup.h"

#include "basic/variant.h"
#include "ui/elements/common.h"

#include <algorithm>

namespace {

// Binary search that relies on the atom order. lower_bound may stop at a larger atom, hence the
// equality test: with atoms 3 and 7, a search for 5 stops at 7 and gives null.
IMODEL* FindOwnProperty(const std::vector<std::pair<uint32_t, IMODEL*>>& table, uint32_t atom) {
    const auto at = std::lower_bound(table.begin(), table.end(), atom,
                                     [](const std::pair<uint32_t, IMODEL*>& entry, uint32_t key) {
                                         return entry.first < key;
                                     });
    return at != table.end() && at->first == atom ? at->second : nullptr;
}

}  // namespace

bool GetDefinedElementProperty(COMMON& element, const DEFINED_ELEMENT_SOURCES& sources, uint32_t atom,
                               VARIANT& out) {
    if (sources.ownProperties != nullptr) {
        if (IMODEL* model = FindOwnProperty(*sources.ownProperties, atom)) {
            if (out.GetType() != VT_MODEL || out.GetModel() != model) out.SetPointer(model);
            return true;
        }
    }
    if (sources.declared && sources.declared(atom, out)) return true;
    // The qualified name keeps this call on the base version, so an override that calls this
    // function can't recurse through here.
    if (element.COMMON::GetProperty(atom, out)) return true;
    return sources.group && sources.group(atom, out);
}
