/*
 * Resolves a property's value to a model, directly from a reference or by looking up a text path,
 * as far as the caller's form bits permit.
 */
#include "ui/elements/model_property.h"

#include "basic/kvstring.h"
#include "basic/variant.h"
#include "databind/model_path.h"

IMODEL* ModelOfPropertyValue(const VARIANT& value, uint8_t forms, int32_t kind) {
    const uint32_t type = value.GetType();
    if ((type == VT_MODEL || type == VT_MODEL_PATH) && (forms & MODEL_BY_REFERENCE) != 0) return value.GetModel();
    // Declared out here because it owns the converted characters, which text points to until the
    // lookup.
    CSTRING path;
    const char* text = nullptr;
    if (type == VT_TEXT && (forms & MODEL_BY_NARROW_PATH) != 0) {
        text = value.GetText();
    } else if (type == VT_WTEXT && (forms & MODEL_BY_WIDE_PATH) != 0) {
        if (!value.ToString(path)) return nullptr;
        text = path.GetText();
    } else {
        return nullptr;
    }
    if (text == nullptr) return nullptr;
    if (text[0] == '\0' && (forms & MODEL_EMPTY_PATH_NONE) != 0) return nullptr;
    return FindModelByPath(text, kind, 1);
}
