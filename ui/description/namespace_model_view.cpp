/*
 * Resolves dotted paths that start in a namespace to models, and enumerates a namespace's children
 * as model members. A path is walked through objects, one property per part, until a model turns
 * up; that model then resolves whatever is left by itself. The enumerator lists the namespace's
 * children first, then extra name and model pairs given by its creator.
 */
#include "ui/description/namespace_model_view.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/model_node.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/scope_frame.h"

namespace {

// The end of the first part of a dotted span.
const char* PartEnd(const char* at, const char* end) {
    while (at < end && *at != '.') ++at;
    return at;
}

// Kind 0 on either side matches anything; otherwise a model of kind 3 requested as kind 2 gives
// null.
IMODEL* OfKind(IMODEL* model, int32_t kind) {
    if (model == nullptr) return nullptr;
    if (kind != 0 && model->GetKind() != 0 && model->GetKind() != kind) return nullptr;
    return model;
}

}  // namespace

// For "a.b.c" where "a" is an object without a model and its property "b" is a model, the loop
// stops at "b", which is asked for its member "c". The first part is searched in `ownChildren`,
// then in the namespace, then in the scope frames, and the first hit wins.
IMODEL* ResolveNamespaceModelPath(KVUI_NAMESPACE& space, int32_t kind, const char* text, int32_t length,
                                  MODEL_NODE* ownChildren) {
    if (text == nullptr || length <= 0) return nullptr;
    const char* end = text + length;
    const char* headEnd = PartEnd(text, end);
    // Text that starts with a dot has no first part.
    if (headEnd == text) return nullptr;
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    IMODEL* model = nullptr;
    DYNAMIC_OBJECT_REF current;
    if (ownChildren != nullptr) model = ownChildren->FindChild(text, int32_t(headEnd - text));
    if (model == nullptr) {
        const uint32_t atom = atoms->GetId(text, int32_t(headEnd - text), false, false);
        if (atom != 0) {
            current.Assign(space.Resolve(atom, false));
            // The object may have no model; it is kept in `current` so that the next part can be
            // read as its property.
            if (current.Get() != nullptr) model = current.Get()->GetModel();
        }
        // Scope frames are a last resort, reached only when the caller passed own children and the
        // namespace has no such name. Only a value that is a model counts.
        if (current.Get() == nullptr && ownChildren != nullptr && atom != 0) {
            VARIANT value;
            if (ResolveValueInScopeFrames(space.GetOwner(), atom, value) && value.GetType() == VT_MODEL) {
                model = value.GetModel();
            }
            value.Clear();
        }
        if (model == nullptr && current.Get() == nullptr) return nullptr;
    }
    const char* rest = headEnd;   // at the '.' before the next part, or the end
    // While `model` is null, `current` holds an object: the check above ensures it for the first
    // round, and a round that ends without a model has just assigned one.
    while (model == nullptr && rest < end) {
        const char* part = rest + 1;
        const char* partEnd = PartEnd(part, end);
        // An empty part fails, as in "a..b" or "a." after an object.
        if (partEnd == part) return nullptr;
        VARIANT value;
        const uint32_t atom = atoms->GetId(part, int32_t(partEnd - part), true, false);
        if (!current.Get()->GetProperty(atom, value)) {
            value.Clear();
            return nullptr;
        }
        if (value.GetType() == VT_MODEL) {
            model = value.GetModel();
        } else if (value.GetType() == VT_OBJECT && value.GetObject() != nullptr) {
            // `current` takes over the object before `value` is cleared, so it stays held for the
            // next round.
            current.Assign(value.GetObject());
            model = current.Get()->GetModel();
        } else {
            value.Clear();
            return nullptr;
        }
        value.Clear();
        rest = partEnd;
    }
    // The path ended on an object that has no model.
    if (model == nullptr) return nullptr;
    // The kind is checked here only when the path is used up; otherwise it goes to GetMember with
    // the rest.
    if (rest >= end) return OfKind(model, kind);
    // The rest (past the '.') is the model's own member path.
    const char* member = rest + 1;
    if (member >= end) return nullptr;
    return model->GetMember(kind, member, int32_t(end - member));
}

IMODEL* NAMESPACE_MODEL_VIEW::GetMember(int32_t kind, const char* name, int32_t length) {
    // Null own children also switch off the scope frame lookup, so only the namespace is searched.
    return ResolveNamespaceModelPath(space_, kind, name, length, nullptr);
}

MEMBER_ENUMERATOR* NAMESPACE_MODEL_VIEW::CreateMemberEnumerator() {
    return new NAMESPACE_ENUMERATOR(space_, {});
}

// Children are copied with a reference each, so the walk doesn't depend on later changes to the
// namespace. The models in `pairs` are plain pointers and must outlive the enumerator.
NAMESPACE_ENUMERATOR::NAMESPACE_ENUMERATOR(const KVUI_NAMESPACE& space,
                                           std::vector<std::pair<CSTRING, IMODEL*>> pairs)
    : pairs_(std::move(pairs)) {
    children_.reserve(size_t(space.GetChildCount()));
    for (int32_t i = 0; i < space.GetChildCount(); ++i) children_.emplace_back(space.GetChild(i));
}

bool NAMESPACE_ENUMERATOR::HasCurrent() { return child_ < children_.size() || pair_ < pairs_.size(); }

void NAMESPACE_ENUMERATOR::GetName(CSTRING& out) {
    if (child_ < children_.size()) {
        out = CSTRING::ConstructCopy(children_[child_].Get()->GetName());
    } else if (pair_ < pairs_.size()) {
        out = pairs_[pair_].first;
    } else {
        out = CSTRING();
    }
}

// A child without a model gives null in the middle of the walk, so the end is told by HasCurrent,
// not by this result.
IMODEL* NAMESPACE_ENUMERATOR::GetModel() {
    if (child_ < children_.size()) return children_[child_].Get()->GetModel();
    return pair_ < pairs_.size() ? pairs_[pair_].second : nullptr;
}

// `pair_` moves only once the children are used up; past the end nothing changes.
void NAMESPACE_ENUMERATOR::Next() {
    if (child_ < children_.size()) {
        ++child_;
    } else if (pair_ < pairs_.size()) {
        ++pair_;
    }
}
