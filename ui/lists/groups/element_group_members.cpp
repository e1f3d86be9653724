// What an element group answers and takes for the elements generated into
// it: their properties on the group's behalf, new members, the container
// of the members and the application of definition cells.
#include "ui/lists/groups/element_group.h"

#include "basic/dynamic_object.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/slots.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/layer/property_value.h"
#include "ui/description/markup/attribute_applier.h"

namespace {

// Property names that GetProperty compares against in addition to the ATOM_EL_ constants. They are
// kept as atoms, so each test is an integer comparison.
struct GROUP_ATOMS {
    uint32_t index;
    uint32_t left;
    uint32_t top;
    uint32_t bottom;
    uint32_t right;
    uint32_t elementTemplate;
};

// The atoms are interned on the first call and reused afterwards. The initializers are matched to
// the fields by position, and all fields have the same type, so reordering one side alone would
// still compile and make "left" answer as "top".
const GROUP_ATOMS& GroupAtoms() {
    static const GROUP_ATOMS atoms{InternStatic("index"),  InternStatic("left"),  InternStatic("top"),
                                   InternStatic("bottom"), InternStatic("right"), InternStatic("ELEMENT_TEMPLATE")};
    return atoms;
}

void PutInt(VARIANT& out, int32_t value) { out.SetInt(value); }

}  // namespace

// The tests run from fixed names to parameters, declared values, member elements, the owner and
// last the definition's cells, and the first match ends the search. A parameter called "index" is
// therefore never reached through here. False leaves the name to the caller.
bool ELEMENT_GROUP::GetProperty(uint32_t atom, VARIANT& out) {
    const GROUP_ATOMS& atoms = GroupAtoms();
    if (atom == atoms.index) {
        // Row 0 is a real index and is answered as 0; only a negative index reads as nil.
        if (index_ < 0) {
            out.SetNil();
        } else {
            PutInt(out, index_);
        }
        return true;
    }
    if (atom == ATOM_EL_ISVISIBLE) {
        PutInt(out, (state_ & SHOWN) != 0 ? 1 : 0);
        return true;
    }
    if (atom == ATOM_EL_ISFOCUSED) {
        // Only the low four bits are handed out, so a state of 0x13 reads as 3; the answer is not
        // limited to 0 and 1.
        PutInt(out, focusState_ & 0xF);
        return true;
    }
    if (atom == ATOM_EL_X || atom == atoms.left) {
        PutInt(out, ToLogicalPixels(x_));
        return true;
    }
    if (atom == ATOM_EL_Y || atom == atoms.top) {
        PutInt(out, ToLogicalPixels(y_));
        return true;
    }
    if (atom == ATOM_EL_Z) {
        // Unlike X and Y, Z is not converted to logical pixels.
        PutInt(out, z_);
        return true;
    }
    if (atom == ATOM_EL_W || atom == ATOM_EL_H || atom == atoms.bottom || atom == atoms.right) {
        // The size is the owner's to tell; without one the caller decides.
        if (owner_ == nullptr) return false;
        const ELEMENT_GROUP_OWNER::SIZE size = owner_->GetGroupSize(*this);
        int32_t value = 0;
        if (atom == ATOM_EL_W) {
            value = size.width;
        } else if (atom == ATOM_EL_H) {
            value = size.height;
        } else if (atom == atoms.bottom) {
            // The edge is summed in stored pixels and converted once at the end. On a double-size
            // display 11 + 21 = 32 gives 16, while halving both parts first would round twice.
            value = y_ + size.height;
        } else {
            value = x_ + size.width;
        }
        PutInt(out, ToLogicalPixels(value));
        return true;
    }
    if (atom == atoms.elementTemplate) {
        // A missing definition or a name of 0 still counts as answered, with nil, so the later
        // lookups are not tried.
        const uint32_t name = definition_ != nullptr ? definition_->name : 0;
        const char* text = name != 0 ? GetGlobalAtomTable()->GetName(name) : nullptr;
        if (text != nullptr) {
            out.SetString(text);
        } else {
            out.SetNil();
        }
        return true;
    }
    if (atom == ATOM_EL_SCREENX || atom == ATOM_EL_SCREENY) {
        // Converted by the layer of the first element member, as that
        // element converts its own position; a group without one has no
        // layer to convert with and leaves the answer to the caller.
        COMMON* first = FirstElement();
        if (first == nullptr || first->GetOwnerLayer() == nullptr) return false;
        int32_t rect[4];
        first->GetScreenRect(rect);
        // The element's screen position minus its drawn position is the offset of its layer on the
        // screen, which is then added to the group's origin. With x_ 40, rect[0] 130 and drawX 50
        // the result is 120.
        const int32_t value = atom == ATOM_EL_SCREENX ? x_ + rect[0] - first->drawX : y_ + rect[1] - first->drawY;
        PutInt(out, ToLogicalPixels(value));
        return true;
    }
    // The parameter object itself is handed out, not its current value, and it stays owned by the
    // group.
    if (GROUP_PARAMETER* parameter = FindParameter(atom)) {
        out.SetPointer(parameter);
        return true;
    }
    if (PROPERTY_VALUE* declared = FindDeclaredProperty(atom)) {
        out.SetPointer(declared);
        return true;
    }
    if (DYNAMIC_OBJECT* member = FindGenerated(atom)) {
        out.SetObject(member);
        return true;
    }
    // The owner is asked before the listpos fallback, so it can supply a real value for that name.
    if (owner_ != nullptr && owner_->GetExtraProperty(*this, atom, out)) return true;
    if (atom == ATOM_EL_LISTPOS) {
        out.SetNil();
        return true;
    }
    if (definition_ != nullptr) {
        for (uint32_t i = 0; i < definition_->cellCount; ++i) {
            const ATTRIBUTE_CELL& cell = definition_->cells[i];
            // With duplicate cells for one atom, the first in the definition wins.
            if (cell.atom != atom) continue;
            // The cell as it stands, bound mark included: an expression is
            // handed on, not run.
            out.Clear();
            out.InitCopy(cell.value);
            out.SetMark(cell.value.IsMarked());
            return true;
        }
    }
    return false;
}

// The entry is read after the child is appended: with three children already present, the new one
// gets entry 3. Flags of 0 leave its visibility to the rebuilds, and the row is -1 while no index
// is built.
void ELEMENT_GROUP::AddMember(ELEMENT_GROUP_MEMBER_CONTEXT& context, const PARSE_NODE* node, DYNAMIC_OBJECT* element) {
    AddChild(element, 0);
    context.node = node;
    context.group = this;
    context.entry = int32_t(children_.size()) - 1;
    context.row = index_;
}

void ELEMENT_GROUP::SetContainer(DYNAMIC_OBJECT* container) {
    for (const CHILD& child : children_) {
        if (COMMON* element = AsElement(child.object)) element->GetOrMakeAttachment().listOwner = container;
    }
}

// A null target or cell array returns `first` unchanged, meaning nothing was applied. Otherwise
// the result is `count`, even when some cells yielded no binding.
int32_t ELEMENT_GROUP::ApplyCells(DYNAMIC_OBJECT* target, const ATTRIBUTE_CELL* cells, int32_t count, int32_t first,
                                  bool subscribe) {
    if (target == nullptr || cells == nullptr) return first;
    KVUI_NAMESPACE* rootSpace = GetGlobalUiNamespace();
    for (int32_t i = first; i < count; ++i) {
        const ATTRIBUTE_CELL& cell = cells[i];
        if (!IsBindableValue(cell.value)) {
            target->SetProperty(cell.atom, cell.value);
            continue;
        }
        std::unique_ptr<VIEWER> binding = CreateBindingForValue(cell.value, target, cell.atom, rootSpace, false);
        VIEWER* raw = binding.get();
        // When no binding was made or the list refuses it, the unique_ptr still owns whatever
        // exists and deletes it, and the loop goes on with the next cell.
        if (raw == nullptr || bindings_.Push(raw) < 0) continue;
        // Ownership passes to the group only after the push succeeded. Without this release the
        // list would keep a pointer to a deleted binding.
        binding.release();
        // Attaching comes last, when the group already holds the binding; without `subscribe` it
        // stays unattached until SubscribeBindings.
        if (subscribe) raw->Attach();
    }
    return count;
}
