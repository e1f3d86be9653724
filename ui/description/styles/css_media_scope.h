// The values style-sheet conditions and scripts read: the media scope, a
// scope frame over the media values map while conditions are evaluated,
// and the "CSS" object whose "Param" member shows the params blocks.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant_map.h"
#include "ui/description/scope_frame.h"

#include <cstdint>

class CSS_RULE_GROUP;

// Answers names found in the map (borrowed; it outlives the frame) with
// the stored value, the extra atom with nil; other names are not answered.
class CSS_MEDIA_SCOPE final : public SCOPE_FRAME {
public:
    explicit CSS_MEDIA_SCOPE(const VARIANT_MAP& values, uint32_t extraAtom = 0)
        : values_(values), extraAtom_(extraAtom) {}
    bool GetValue(uint32_t atom, VARIANT& out) override;

private:
    const VARIANT_MAP& values_;
    uint32_t extraAtom_;
};

// Every params-block cell of the group and its nested groups into the map
// (a later value of a name replaces an earlier one).
void CssCollectParams(const CSS_RULE_GROUP& group, VARIANT_MAP& params);

// "CSS": its member "Param" is an object whose members are the entries of
// the params map (borrowed; it outlives the object) and "__len" their
// number.
class CSS_PARAM_OBJECT final : public DYNAMIC_OBJECT {
public:
    explicit CSS_PARAM_OBJECT(const VARIANT_MAP& params);
    ~CSS_PARAM_OBJECT() override;
    bool GetProperty(uint32_t member, VARIANT& out) override;
    uint32_t QueryCapability(uint32_t member) override;

private:
    DYNAMIC_OBJECT* inner_;   // one reference
};
