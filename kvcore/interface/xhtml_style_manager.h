// XHTML::STYLE_MANAGER: the per-tag style store of the markup text. Each
// tag keeps a list of (property, value) pairs written as CSS-like
// declarations ("name:value;"). It starts with the default look of the tag
// "a" (a link).
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

namespace XHTML {

class STYLE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Kinds of a tag style.
    enum : int32_t { KIND_DEFAULT = 1, KIND_MERGING = 2 };

    // A tag met for the first time gets the declarations as a new style of
    // `kind`; for a known tag each declared property replaces the value of
    // the same name or is appended.
    virtual void AddStyle(const WSTRING& tag, const WSTRING& declarations, int32_t kind) = 0;
};

}  // namespace XHTML
