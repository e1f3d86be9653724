// The group as one row of its owner: its origin follows the owner and
// moves the members with it, and property writes to a member are kept in
// the member's cells where the next rebuild must apply them.
#include "ui/lists/groups/element_group.h"

#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/pixel_scale.h"
#include "ui/description/markup/attribute_applier.h"

#include <vector>

namespace {

// The model attributes of the element (VISIBLEMODEL, ENABLEDMODEL, ...).
constexpr uint32_t FIRST_MODEL_ATTRIBUTE = 567;
constexpr uint32_t LAST_MODEL_ATTRIBUTE = 618;

// A bindable value, the visible attribute, or an atom from 567 through 618 goes to the cells
// whatever its type; any other fixed value goes straight to the member.
bool KeptInRowCells(uint32_t atom, const VARIANT& value) {
    if (IsBindableValue(value)) return true;
    return atom == ATOM_EL_VISIBLE || (atom >= FIRST_MODEL_ATTRIBUTE && atom <= LAST_MODEL_ATTRIBUTE);
}

}  // namespace

void ELEMENT_GROUP::MoveOrigin(int32_t newX, int32_t newY, int32_t newZ) {
    // The deltas use the new position cut to 16 bits and must be taken before SetPosition, or the
    // distance the members have to travel would be lost.
    const int32_t dx = int16_t(newX) - x_;
    const int32_t dy = int16_t(newY) - y_;
    const int32_t dz = int16_t(newZ) - z_;
    SetPosition(newX, newY, newZ);
    if (dx == 0 && dy == 0 && dz == 0) return;
    // Walk a copy: a moved member may reach the group.
    const std::vector<CHILD> children = children_;
    for (const CHILD& child : children) {
        if (COMMON* element = AsElement(child.object)) element->MoveBy(dx, dy, dz, true);
    }
}

int32_t ELEMENT_GROUP::FindChildIndex(const DYNAMIC_OBJECT* object) const {
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].object == object) return int32_t(i);
    }
    return -1;
}

// The cells of all members lie in one run in child order, so a member's first cell is the sum of
// the counts before it: with counts 2, 0 and 3, member 2 starts at cell 2.
int32_t ELEMENT_GROUP::FirstCellOf(int32_t index) const {
    int32_t first = 0;
    for (int32_t i = 0; i < index; ++i) first += children_[size_t(i)].attributeCount;
    return first;
}

const ATTRIBUTE_CELL* ELEMENT_GROUP::GetChildCells(int32_t index) const {
    if (index < 0 || size_t(index) >= children_.size() || children_[size_t(index)].attributeCount == 0) return nullptr;
    return cells_.GetCells() + FirstCellOf(index);
}

// Returns false for a null object or one that is not a child of the group. A value that is not
// kept is handed to the member at once, and the member's own answer is returned.
bool ELEMENT_GROUP::WriteRowAttribute(DYNAMIC_OBJECT* member, uint32_t atom, const VARIANT& value) {
    const int32_t index = member != nullptr ? FindChildIndex(member) : -1;
    if (index < 0) return false;
    if (!KeptInRowCells(atom, value)) {
        if (value.GetType() == VT_INT && (atom == ATOM_EL_X || atom == ATOM_EL_Y || atom == ATOM_EL_Z)) {
            int32_t placed = value.GetInt();
            // Integer x and y are halved at double size, cutting toward zero, while z never is.
            // The group's origin is then added, as members hold positions that include it: x 7
            // with the origin at 100 becomes 3, then 103.
            if (atom != ATOM_EL_Z && IsUiDoubleSize()) placed /= 2;
            placed += atom == ATOM_EL_X ? x_ : atom == ATOM_EL_Y ? y_ : z_;
            VARIANT moved;
            moved.SetInt(placed);
            return member->SetProperty(atom, moved);
        }
        return member->SetProperty(atom, value);
    }
    CHILD& child = children_[size_t(index)];
    const int32_t first = FirstCellOf(index);
    const int32_t end = first + child.attributeCount;
    int32_t equal = first;
    while (equal < end && cells_.Get(equal).atom != atom) ++equal;
    if (equal < end) {
        cells_.ReplaceValue(equal, value);
    } else {
        // Refused before the insert, as a count that wrapped to 0 would shift the first cell of
        // every later member.
        if (child.attributeCount == UINT16_MAX) return false;
        // The new cell goes before the first larger atom, which keeps each member's cells
        // ascending: 20 put into 10, 30 lands between them.
        int32_t at = first;
        while (at < end && cells_.Get(at).atom < atom) ++at;
        cells_.InsertCopy(at, value, atom);
        ++child.attributeCount;
    }
    state_ = uint16_t(state_ | REBUILD_NEEDED);
    if (atom == ATOM_EL_VISIBLE || atom == ATOM_EL_VISIBLEMODEL) {
        child.flags = uint16_t(child.flags | CHILD_KEEPS_VISIBILITY);
    }
    return true;
}

bool ELEMENT_GROUP::RemoveRowAttribute(DYNAMIC_OBJECT* member, uint32_t atom) {
    const int32_t index = member != nullptr ? FindChildIndex(member) : -1;
    if (index < 0) return false;
    CHILD& child = children_[size_t(index)];
    const int32_t first = FirstCellOf(index);
    for (int32_t at = first; at < first + child.attributeCount; ++at) {
        if (cells_.Get(at).atom != atom) continue;
        // The cell and the count must go together, because FirstCellOf finds the later members by
        // these counts.
        cells_.RemoveAt(at);
        --child.attributeCount;
        return true;
    }
    return false;
}
