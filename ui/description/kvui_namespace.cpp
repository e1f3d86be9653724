/*
 * Keeps a namespace's named objects in a sorted list and turns names and dotted paths into
 * objects. Lookups through Resolve or ResolveValue try fixed words and the scope frames, then
 * FindChild, which asks the list, then FindHook, then the environment, and after that the same on
 * the parent. New children come in through CreateChild or SetProperty, both ending in AddChild,
 * which keeps the order that the binary search in LowerBound relies on. One process-wide flag
 * keeps child creation from nesting, and one process-wide pointer holds the global UI namespace.
 */
#include "ui/description/kvui_namespace.h"

#include "basic/atom_table.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "ui/description/namespace_model_view.h"
#include "ui/description/definition_tables.h"
#include "ui/description/scope_frame.h"
#include "ui/description/slots.h"
#include "ui/description/ui_atoms.h"

#include <string>
#include <utility>

namespace {

constexpr uint32_t VARIABLE_KIND = 3;

// Set while an environment makes a child, anywhere in the process.
bool g_creatingChild = false;

// These names depend on the caller's current object, which a namespace does not know, so the
// lookups hand them back instead of searching for or making a child.
bool IsContextName(uint32_t atom) {
    return atom == ATOM_UI_LAYER || atom == ATOM_UI_PARENT || atom == ATOM_UI_SUBLAYER || atom == ATOM_UI_SELF ||
           atom == ATOM_UI_OWNER;
}

}  // namespace

int32_t NAMESPACE_OWNER::CallScreenMethod(uint32_t, CALL_ARGS&) { return DYNAMIC_OBJECT::NO_SUCH_METHOD; }

DYNAMIC_OBJECT* NAMESPACE_OWNER::LoadPendingDefinition(KVUI_NAMESPACE&, uint32_t) { return nullptr; }

DYNAMIC_OBJECT* NAMESPACE_OWNER::NewState(DYNAMIC_OBJECT*) { return nullptr; }

DYNAMIC_OBJECT* NAMESPACE_OWNER::NewObserver() { return nullptr; }

void NAMESPACE_OWNER::MergeState(DYNAMIC_OBJECT*, DYNAMIC_OBJECT*) {}

void NAMESPACE_OWNER::NoteDefaultState(uint32_t) {}

KVUI_NAMESPACE::KVUI_NAMESPACE(NAMESPACE_OWNER* owner) : DYNAMIC_OBJECT(KIND), owner_(owner), parent_(nullptr) {}

KVUI_NAMESPACE::KVUI_NAMESPACE(KVUI_NAMESPACE& outer, uint32_t name)
    : DYNAMIC_OBJECT(KIND), owner_(outer.owner_), parent_(&outer), path_(outer.path_) {
    SetNameAtom(name);
    path_.push_back(name);
    // The environment is made last, when the name and path are already set on the namespace it
    // receives. This still runs inside the base constructor, so a virtual call made on the
    // namespace meanwhile reaches this class's version, not a derived one's.
    if (outer.environment_ != nullptr) environment_ = outer.environment_->CreateChildEnvironment(*this);
}

KVUI_NAMESPACE::~KVUI_NAMESPACE() {
    ReleaseChildren();
    modelView_.reset();
}

IMODEL* KVUI_NAMESPACE::ResolveModelPath(int32_t kind, const char* text, int32_t length, MODEL_NODE* ownChildren) {
    return ResolveNamespaceModelPath(*this, kind, text, length, ownChildren);
}

IMODEL* KVUI_NAMESPACE::GetModel() {
    if (modelView_ == nullptr) modelView_ = std::make_unique<NAMESPACE_MODEL_VIEW>(*this);
    return modelView_.get();
}

void KVUI_NAMESPACE::SetEnvironment(std::unique_ptr<NAMESPACE_ENVIRONMENT> environment) {
    environment_ = std::move(environment);
}

CSTRING KVUI_NAMESPACE::GetPathName() const {
    if (path_.empty()) return CSTRING::ConstructLiteral("global");
    std::string text;
    const ATOM_TABLE* atoms = GetGlobalAtomTable();
    for (size_t i = 0; i < path_.size(); ++i) {
        if (i != 0) text += '.';
        text += atoms->GetName(path_[i]);
    }
    return CSTRING::ConstructFromChars(text.data(), int32_t(text.size()));
}

// Halves the range [low, high) until it is empty. With atoms 3, 5, 5, 9 and atom 5: middle 2 holds
// 5, high becomes 2; middle 1 holds 5, high becomes 1; middle 0 holds 3, low becomes 1. The result
// 1 is the first of the equal names; atom 10 would give 4, the end.
size_t KVUI_NAMESPACE::LowerBound(uint32_t atom) const {
    size_t low = 0;
    size_t high = children_.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (children_[middle].Get()->GetNameAtom() < atom) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void KVUI_NAMESPACE::AddChild(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return;
    const uint32_t atom = object->GetNameAtom();
    size_t position = LowerBound(atom);
    // Same-named children lie in address order, so the scan passes lower addresses and stops at a
    // higher one or another name; that is where the object goes in.
    for (; position < children_.size(); ++position) {
        DYNAMIC_OBJECT* child = children_[position].Get();
        if (child->GetNameAtom() != atom || child > object) break;
        if (child == object) {
            object->Release();   // already a child: the caller's reference goes
            return;
        }
    }
    children_.insert(children_.begin() + std::ptrdiff_t(position), DYNAMIC_OBJECT_REF(object));
    object->Release();   // the entry holds the reference handed over
}

DYNAMIC_OBJECT* KVUI_NAMESPACE::FindOwnChild(uint32_t atom) const {
    if (atom == 0) return nullptr;
    const size_t position = LowerBound(atom);
    if (position < children_.size() && children_[position].Get()->GetNameAtom() == atom) {
        return children_[position].Get();
    }
    return nullptr;
}

DYNAMIC_OBJECT* KVUI_NAMESPACE::FindChild(uint32_t atom, bool create) {
    if (atom == 0) return nullptr;
    if (DYNAMIC_OBJECT* child = FindOwnChild(atom)) return child;
    DYNAMIC_OBJECT* hooked = FindHook(atom);
    if (hooked != nullptr) return hooked;
    if (!create || IsReservedUiAtom(atom)) return nullptr;
    return CreateChild(GetGlobalAtomTable()->GetName(atom), atom);
}

DYNAMIC_OBJECT* KVUI_NAMESPACE::CreateChild(const char* name, uint32_t atom) {
    if (g_creatingChild || environment_ == nullptr || name == nullptr || name[0] == 0) return nullptr;
    // A lookup made by the environment from inside CreateObject can still find existing children
    // but makes no further ones. The flag is down again before AddChild.
    g_creatingChild = true;
    DYNAMIC_OBJECT* object = environment_->CreateObject(name);
    g_creatingChild = false;
    if (object == nullptr) return nullptr;
    if (atom != 0) {
        object->SetNameAtom(atom);
    } else {
        object->SetName(name);
    }
    AddChild(object);   // an object that already is a child keeps its entry
    return object;
}

void KVUI_NAMESPACE::ReleaseChildren() {
    // A child may take others out (or put new ones in) on its way: each
    // leaves the list before it is let go.
    while (!children_.empty()) {
        const DYNAMIC_OBJECT_REF last = children_.back();
        children_.pop_back();
    }
    environment_.reset();
}

bool KVUI_NAMESPACE::RemoveChild(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return false;
    // The search starts from the object's current name atom, so an object renamed after it was
    // listed may not be found here. Several children may share the name, hence the comparison by
    // pointer.
    for (size_t index = LowerBound(object->GetNameAtom()); index < children_.size(); ++index) {
        if (children_[index].Get()->GetNameAtom() != object->GetNameAtom()) break;
        if (children_[index].Get() == object) {
            // Unlist first: the release may destroy the object.
            DYNAMIC_OBJECT_REF gone = children_[index];
            children_.erase(children_.begin() + std::ptrdiff_t(index));
            return true;
        }
    }
    return false;
}

DYNAMIC_OBJECT* KVUI_NAMESPACE::FindHook(uint32_t /*atom*/) { return nullptr; }

bool KVUI_NAMESPACE::ResolveValue(uint32_t atom, VARIANT& result, RESOLVE_OPTIONS* options) {
    // These three words come before the scope frames, so no frame can shadow them. They count as
    // resolved even when the object is null, as with OUTER on a namespace without a parent.
    switch (atom) {
    case ATOM_UI_GLOBAL:
        result.SetObject(owner_ != nullptr ? owner_->GetGlobalNamespace() : nullptr);
        return true;
    case ATOM_UI_OUTER:
        result.SetObject(parent_);
        return true;
    case ATOM_UI_INNER:
        result.SetObject(this);
        return true;
    default:
        break;
    }
    if (ResolveValueInScopeFrames(owner_, atom, result)) return true;
    if (IsContextName(atom)) {
        if (options != nullptr) options->contextual = true;
        return false;
    }
    if (atom == ATOM_UI_NAMESPACE) {
        const CSTRING path = GetPathName();
        result.SetString(path.GetText());
        return true;
    }
    const bool create = options == nullptr || options->create;
    DYNAMIC_OBJECT* child = FindChild(atom, create);
    if (child == nullptr && parent_ != nullptr && (options == nullptr || options->searchParent)) {
        child = parent_->FindChild(atom, true);
    }
    if (child == nullptr) return false;
    result.SetObject(child);
    return true;
}

// Unlike ResolveValue it has no cases for OUTER, INNER and _NAMESPACE_: those go through the scope
// frames and the child lookup as ordinary names.
DYNAMIC_OBJECT* KVUI_NAMESPACE::Resolve(uint32_t atom, bool create, bool* contextual) {
    if (atom == 0) return nullptr;
    if (atom == ATOM_UI_GLOBAL) return owner_ != nullptr ? owner_->GetGlobalNamespace() : nullptr;
    if (DYNAMIC_OBJECT* object = ResolveInScopeFrames(owner_, atom)) return object;
    if (IsContextName(atom)) {
        if (contextual != nullptr) *contextual = true;
        return nullptr;
    }
    DYNAMIC_OBJECT* child = FindChild(atom, create);
    if (child == nullptr && parent_ != nullptr) child = parent_->FindChild(atom, create);
    return child;
}

// For "a.b.c", first is "a" and dot is 1; the loop then takes "b" (start 1, next 3) and "c" (start
// 3, no next dot) and ends. A leading, doubled or trailing dot gives an empty part and so null.
// The create flag governs only the first part: later ones are read through GetProperty, which on a
// namespace makes missing children itself.
DYNAMIC_OBJECT* KVUI_NAMESPACE::ResolvePath(const char* text, int32_t length, bool create) {
    if (text == nullptr || length <= 0) return nullptr;
    const std::string path(text, size_t(length));
    const size_t dot = path.find('.');
    const std::string first = path.substr(0, dot);
    if (first.empty()) return nullptr;
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    const uint32_t firstAtom = atoms->Find(first.c_str());
    // Text that is not an atom yet cannot be in the list, which is keyed by atoms; passing 0 makes
    // CreateChild name the object from the text.
    if (firstAtom == 0) {
        if (!create || dot != std::string::npos) return nullptr;
        return CreateChild(first.c_str(), 0);
    }
    DYNAMIC_OBJECT* current = Resolve(firstAtom, create);
    size_t start = dot;
    while (current != nullptr && start != std::string::npos) {
        const size_t next = path.find('.', start + 1);
        const std::string part =
            path.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
        if (part.empty()) return nullptr;
        VARIANT value;
        DYNAMIC_OBJECT* found = nullptr;
        if (current->GetProperty(atoms->Intern(part.c_str(), true), value) && value.GetType() == VT_OBJECT) {
            found = value.GetObject();
        }
        // The property's holder keeps the object; the read's reference goes.
        value.Clear();
        current = found;
        start = next;
    }
    return current;
}

bool KVUI_NAMESPACE::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_UI_NAMESPACE) {
        const CSTRING path = GetPathName();
        out.SetString(path.GetText());
        return true;
    }
    DYNAMIC_OBJECT* child = FindChild(member, true);
    if (child == nullptr) return false;
    out.SetObject(child);
    return true;
}

bool KVUI_NAMESPACE::SetProperty(uint32_t member, const VARIANT& value) {
    if (member == 0) return false;
    // Nothing is made by the environment here, but FindHook still runs, so a definition waiting
    // under the name is built first and then counts as the existing child.
    DYNAMIC_OBJECT* child = FindChild(member, false);
    const bool valueIsObject = value.GetType() == VT_OBJECT && value.GetObject() != nullptr;
    if (child != nullptr && child->GetKind() == VARIABLE_KIND) {
        if (valueIsObject && value.GetObject()->GetKind() == VARIABLE_KIND) return false;
        VALUE_OBJECT* variable = dynamic_cast<VALUE_OBJECT*>(child);
        if (variable == nullptr) return false;
        variable->GetValue().Assign(value);
        return true;
    }
    if (child != nullptr || !valueIsObject) return false;
    DYNAMIC_OBJECT* object = value.GetObject();
    // The name must be set before AddChild, which sorts by it; the extra reference is the one
    // AddChild takes over.
    object->SetNameAtom(member);
    object->AddRef();
    AddChild(object);
    return true;
}

namespace {
KVUI_NAMESPACE* g_globalUiNamespace = nullptr;
}  // namespace

// The pointer is stored without a reference, so it must be replaced before the namespace goes; the
// returned previous one lets a caller put it back.
KVUI_NAMESPACE* SetGlobalUiNamespace(KVUI_NAMESPACE* nameSpace) {
    KVUI_NAMESPACE* previous = g_globalUiNamespace;
    g_globalUiNamespace = nameSpace;
    return previous;
}

KVUI_NAMESPACE* GetGlobalUiNamespace() { return g_globalUiNamespace; }

NAMESPACE_DEFINITIONS& KVUI_NAMESPACE::GetDefinitions() {
    if (definitions_ == nullptr) definitions_ = std::make_unique<NAMESPACE_DEFINITIONS>();
    return *definitions_;
}
