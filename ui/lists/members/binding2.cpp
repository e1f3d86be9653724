/*
 * Gives an element a store of value models that grows as unknown names are written or called.
 * SetProperty and CallMethod both let BindingPropertyRoute decide whether a name goes to a user
 * model, to COMMON or to both, and UserModelFor then finds or makes the model. A group rebuild for
 * a new model comes last, after COMMON has handled the name. On a write, a value declared in the
 * group is tried before all of this.
 */
#include "ui/lists/members/binding2.h"

#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/parse_node.h"
#include "ui/elements/defined_element_lookup.h"
#include "ui/elements/layer/property_value.h"
#include "ui/lists/members/binding_property_route.h"

#include <algorithm>

namespace {

// The call's arguments as one value: a single one as it is, any other
// number as a list (none: the shared empty list).
void PackArguments(const CALL_ARGS& frame, VARIANT& out) {
    // A null stack counts as no arguments, whatever the count says.
    const int32_t count = frame.stack != nullptr ? frame.count : 0;
    if (count == 1) {
        out.Assign(frame.GetArg(0));
        return;
    }
    // Two arguments 5 and 7 become a list of two items; none gives a list of length 0. When the
    // allocation fails the result is nil.
    VARIANT_LIST* list = VARIANT_LIST::Allocate(uint32_t(count));
    if (list == nullptr) {
        out.SetNil();
        return;
    }
    VARIANT* items = list->GetItems();
    for (int32_t i = 0; i < count; ++i) items[i].Assign(frame.GetArg(i));
    // The owner is notified only after the payload is set, so that whoever reads the value then
    // finds the list in it.
    VALUE_OBJECT* owner = out.Reset(VT_LIST);
    out.SetPayload(reinterpret_cast<uintptr_t>(list));
    VARIANT::NotifyValueObject(owner);
}

}  // namespace

BINDING2::BINDING2(KVUI_LAYER* ownerLayer, const PARSE_NODE* definition)
    : BINDING(ownerLayer), definition_(definition) {}

BINDING2::~BINDING2() {
    // The cast back holds because UserModelFor alone fills the vector, and only with
    // PROPERTY_VALUE objects.
    for (auto& entry : userProperties_) delete static_cast<PROPERTY_VALUE*>(entry.second);
    userProperties_.clear();
}

PROPERTY_VALUE* BINDING2::FindUserProperty(uint32_t atom) const {
    // The search stops at the first atom not below the key, so equality must still be checked:
    // among 3, 7 and 9, a search for 5 lands on 7 and gives null.
    auto at = std::lower_bound(userProperties_.begin(), userProperties_.end(), atom,
                               [](const std::pair<uint32_t, IMODEL*>& entry, uint32_t key) { return entry.first < key; });
    return at != userProperties_.end() && at->first == atom ? static_cast<PROPERTY_VALUE*>(at->second) : nullptr;
}

// Asks the group's definition, not definition_. Without a group nothing counts as declared, so a
// shared name then makes no user property.
bool BINDING2::DefinitionDeclares(uint32_t atom) const {
    const ELEMENT_GROUP* group = GetGroup();
    const PARSE_NODE* definition = group != nullptr ? group->GetDefinition() : nullptr;
    return definition != nullptr && AttributeList_Find(definition->cells, int32_t(definition->cellCount), atom) != nullptr;
}

PROPERTY_VALUE* BINDING2::UserModelFor(uint32_t atom, bool passToCommon, const VARIANT& value, bool* created) {
    *created = false;
    if (PROPERTY_VALUE* model = FindUserProperty(atom)) {
        model->Assign(value);
        return model;
    }
    // A shared name becomes a user property only where the definition
    // declares it.
    if (passToCommon && !DefinitionDeclares(atom)) return nullptr;
    auto* model = new PROPERTY_VALUE(atom);
    // The first value is stored before the model enters the vector, where lookups could find it.
    model->StoreDirect(value);
    auto at = std::lower_bound(userProperties_.begin(), userProperties_.end(), atom,
                               [](const std::pair<uint32_t, IMODEL*>& entry, uint32_t key) { return entry.first < key; });
    // Inserting at the lower bound keeps the order the searches rely on. Entries may shift, but
    // the models stay in place, so pointers to them remain valid.
    userProperties_.insert(at, {atom, model});
    *created = true;
    return model;
}

void BINDING2::RebuildForNewProperty() {
    ELEMENT_GROUP* group = GetGroup();
    // A negative index means the group is not built, so there is nothing to rebuild.
    if (group != nullptr && group->GetIndex() >= 0) group->Rebuild(0, true, true);
}

bool BINDING2::GetProperty(uint32_t member, VARIANT& out) {
    DEFINED_ELEMENT_SOURCES sources;
    sources.ownProperties = &userProperties_;
    ELEMENT_GROUP* group = GetGroup();
    if (group != nullptr) {
        sources.declared = [group](uint32_t atom, VARIANT& value) {
            PROPERTY_VALUE* declared = group->FindDeclaredProperty(atom);
            if (declared == nullptr) return false;
            declared->GetValue(value);
            return true;
        };
    }
    return GetDefinedElementProperty(*this, sources, member, out);
}

bool BINDING2::SetProperty(uint32_t member, const VARIANT& value) {
    ELEMENT_GROUP* group = GetGroup();
    // A declared value ends the write here: neither a user model nor COMMON sees it.
    if (PROPERTY_VALUE* declared = group != nullptr ? group->FindDeclaredProperty(member) : nullptr) {
        declared->Assign(value);
        return true;
    }
    bool passToCommon = false;
    PROPERTY_VALUE* model = nullptr;
    bool created = false;
    if (BindingPropertyRoute(member, &passToCommon)) model = UserModelFor(member, passToCommon, value, &created);
    // COMMON gets a shared name whether or not a model took it. For an undeclared "X" without a
    // model, its answer alone is the result.
    const bool handledByBase = passToCommon && COMMON::SetProperty(member, value);
    if (created) RebuildForNewProperty();
    return model != nullptr || handledByBase;
}

int32_t BINDING2::CallMethod(uint32_t member, CALL_ARGS& frame) {
    bool passToCommon = false;
    PROPERTY_VALUE* model = nullptr;
    bool created = false;
    if (BindingPropertyRoute(member, &passToCommon)) {
        VARIANT arguments;
        PackArguments(frame, arguments);
        model = UserModelFor(member, passToCommon, arguments, &created);
        arguments.Clear();
    }
    int32_t result = NO_SUCH_METHOD;
    if (passToCommon) result = COMMON::CallMethod(member, frame);
    if (created) RebuildForNewProperty();
    // With a model the call counts as handled: a result of -1 or 0 comes back as 0, while 3 stays
    // 3. Without a model the result is returned unchanged.
    if (model != nullptr && result < 1) return 0;
    return result;
}
