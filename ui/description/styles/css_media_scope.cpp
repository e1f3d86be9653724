/*
 * Answers names from the media values and the params values for style conditions and expressions.
 * CSS_MEDIA_SCOPE looks names up in the media map, CssCollectParams copies the params cells of a
 * group tree into a map, and CSS_PARAM_OBJECT shows such a map as CSS.Param through an inner
 * object. That object only refers to the map, so the map must outlive it and later changes show
 * through.
 */
#include "ui/description/styles/css_media_scope.h"

#include "basic/atom_table.h"
#include "ui/description/styles/css_rule_group.h"

namespace {

constexpr uint32_t PARAM_OBJECT_KIND = 6;

uint32_t NamedAtom(const char* name, int32_t length) { return GetGlobalAtomTable()->GetId(name, length, true, false); }

// The members of "CSS.Param".
class CSS_PARAM_VALUES final : public DYNAMIC_OBJECT {
public:
    explicit CSS_PARAM_VALUES(const VARIANT_MAP& params) : DYNAMIC_OBJECT(PARAM_OBJECT_KIND), params_(params) {}
    bool GetProperty(uint32_t member, VARIANT& out) override {
        // Checked before the map, so a param named "__len" is hidden by the count.
        if (member == NamedAtom("__len", 5)) return out.SetInt(params_.GetCount()), true;
        return params_.GetCopy(member, out);
    }
    uint32_t QueryCapability(uint32_t member) override {
        return member == NamedAtom("__len", 5) || params_.Find(member).found ? CAN_READ : 0;
    }

private:
    const VARIANT_MAP& params_;
};

}  // namespace

bool CSS_MEDIA_SCOPE::GetValue(uint32_t atom, VARIANT& out) {
    if (atom == 0) return false;
    // This name is answered with nil and true, which ends the search and hides a media value of
    // the same name.
    if (atom == extraAtom_) return out.SetNil(), true;
    return values_.GetCopy(atom, out);
}

void CssCollectParams(const CSS_RULE_GROUP& group, VARIANT_MAP& params) {
    const std::vector<CSS_CELL_MARKER>& markers = group.GetMarkers();
    for (size_t i = 0; i + 1 < markers.size(); ++i) {
        if (markers[i].kind != CSS_CELL_MARKER::BLOCK_START) continue;
        // A block runs up to the next marker: a start at 4 followed by a marker at 7 gives cells
        // 4, 5 and 6.
        for (uint32_t cell = markers[i].position; cell < markers[i + 1].position; ++cell) {
            if (int32_t(cell) >= group.GetCellCount()) break;
            params.Set(group.GetCell(int32_t(cell)).atom, group.GetCell(int32_t(cell)).value);
        }
    }
    for (int32_t i = 0; i < group.GetChildCount(); ++i) CssCollectParams(group.GetChild(i), params);
}

CSS_PARAM_OBJECT::CSS_PARAM_OBJECT(const VARIANT_MAP& params)
    : DYNAMIC_OBJECT(PARAM_OBJECT_KIND), inner_(new CSS_PARAM_VALUES(params)) {
    SetNameAtom(NamedAtom("CSS", 3));
}

CSS_PARAM_OBJECT::~CSS_PARAM_OBJECT() { inner_->Release(); }

bool CSS_PARAM_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    if (member != NamedAtom("Param", 5)) return false;
    out.SetObject(inner_);
    return true;
}

uint32_t CSS_PARAM_OBJECT::QueryCapability(uint32_t member) {
    return member == NamedAtom("Param", 5) ? CAN_READ : NOT_DECLARED;
}
