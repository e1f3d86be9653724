// KVUI_NAMESPACE: the scriptable container of the UI's named objects
// (states, layers, variables, font types, observers, nested namespaces).
// The screen owns the global namespace; a UI file imported under a name
// gets a nested one. Names resolve in a fixed order: the active scope
// frames, the namespace's children, its parent's.
//
// NAMESPACE_OWNER is the screen as the namespaces see it; a namespace's
// NAMESPACE_ENVIRONMENT is its script environment, which makes children for
// names the namespace does not know yet and runs the script functions that
// expressions call by name. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class IMODEL;
class KVUI_NAMESPACE;
class MODEL_NODE;
class VARIANT;
struct NAMESPACE_DEFINITIONS;
class UI_PARSER;
struct CALL_ARGS;

class NAMESPACE_OWNER {
public:
    // The screen's global namespace, or null.
    virtual KVUI_NAMESPACE* GetGlobalNamespace() = 0;
    // The screen's current state object (borrowed), or null.
    virtual DYNAMIC_OBJECT* GetCurrentState() = 0;
    // A method called on the global namespace, which the screen answers
    // (as DYNAMIC_OBJECT::CallMethod); none by default.
    virtual int32_t CallScreenMethod(uint32_t member, CALL_ARGS& frame);
    // Builds the definition filed under the name in the namespace when a
    // lookup first reaches it: the object now named so (borrowed), or
    // null. None by default.
    virtual DYNAMIC_OBJECT* LoadPendingDefinition(KVUI_NAMESPACE& space, uint32_t atom);
    // The UI objects that scripts make: a new state (one reference) with
    // the base state's settings when one is given, a new observer (one
    // reference); null by default.
    virtual DYNAMIC_OBJECT* NewState(DYNAMIC_OBJECT* base);
    virtual DYNAMIC_OBJECT* NewObserver();
    // Merges the source state's settings into the target state.
    virtual void MergeState(DYNAMIC_OBJECT* target, DYNAMIC_OBJECT* source);
    // The first named state that reaches the screen becomes its default.
    virtual void NoteDefaultState(uint32_t state);

protected:
    ~NAMESPACE_OWNER() = default;
};

class NAMESPACE_ENVIRONMENT {
public:
    virtual ~NAMESPACE_ENVIRONMENT() = default;
    // A new object for a name that is not a child yet (the caller takes its
    // one reference), or null.
    virtual DYNAMIC_OBJECT* CreateObject(const char* name) = 0;
    // The environment of a namespace nested in this one, or null.
    virtual std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE& child) = 0;
    // Calls the script function of that name over the frame's arguments:
    // the number of results appended to the frame's stack, or
    // DYNAMIC_OBJECT::NO_SUCH_METHOD when there is no such function.
    virtual int32_t CallFunction(uint32_t name, CALL_ARGS& frame) = 0;
};

class KVUI_NAMESPACE : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // What a name lookup may do and what it found out.
    struct RESOLVE_OPTIONS {
        // Out: the name is a context name (LAYER, PARENT, SUBLAYER, SELF,
        // OWNER) that the caller resolves relative to its current object.
        bool contextual = false;
        // The parent namespace is searched (one level) when this one has no
        // such child.
        bool searchParent = true;
        // Missing children are made by the environment.
        bool create = true;
    };

    // A global namespace: no parent, empty path. `owner` (may be null) is
    // borrowed and outlives the namespace.
    explicit KVUI_NAMESPACE(NAMESPACE_OWNER* owner);
    // A namespace nested in `outer` under `name`: the outer's owner, the
    // outer's path followed by the name, and an environment made by the
    // outer's. The outer namespace outlives it.
    KVUI_NAMESPACE(KVUI_NAMESPACE& outer, uint32_t name);
    // Releases the children, last first, then the environment.
    ~KVUI_NAMESPACE() override;

    NAMESPACE_OWNER* GetOwner() const { return owner_; }
    KVUI_NAMESPACE* GetParent() const { return parent_; }
    NAMESPACE_ENVIRONMENT* GetEnvironment() const { return environment_.get(); }
    // Installs the child factory (replacing and deleting the previous one).
    void SetEnvironment(std::unique_ptr<NAMESPACE_ENVIRONMENT> environment);
    // The name atoms from the outermost nested namespace down to this one;
    // empty for a global namespace.
    const std::vector<uint32_t>& GetPath() const { return path_; }
    // The path's names joined with "."; "global" for an empty path.
    CSTRING GetPathName() const;

    // --- Children, sorted by name atom (unsigned), then by address ---
    // Takes over one reference. The very same object again only drops that
    // reference; another object of the same name goes beside the first.
    void AddChild(DYNAMIC_OBJECT* object);
    // 0 gives null. A child of that name (binary search), else FindHook,
    // else, when create is set and the atom is not a reserved word, a new
    // child from the environment (CreateChild).
    DYNAMIC_OBJECT* FindChild(uint32_t atom, bool create);
    // 0 gives null. The first child of that name (binary search), or null:
    // no FindHook, nothing made.
    DYNAMIC_OBJECT* FindOwnChild(uint32_t atom) const;
    // A new child from the environment for the name, named with the atom
    // (or the text, interned, when the atom is 0). Null without an
    // environment, when it makes nothing, or while another CreateChild runs
    // anywhere (an environment that creates from inside gets no recursion).
    DYNAMIC_OBJECT* CreateChild(const char* name, uint32_t atom);
    int32_t GetChildCount() const { return int32_t(children_.size()); }
    DYNAMIC_OBJECT* GetChild(int32_t index) const { return children_[size_t(index)].Get(); }
    // Releases every child from the last to the first, then the
    // environment.
    void ReleaseChildren();
    // Takes the object out of the children and drops the namespace's
    // reference; false when it is not a child.
    bool RemoveChild(DYNAMIC_OBJECT* object);

    // The expression language's name lookup; true when the name was
    // resolved into `result` (a live variant), which is unchanged otherwise.
    // In order: "global" (the owner's global namespace; nil without an
    // owner), "OUTER" (the parent), "INNER" (this namespace), the active
    // scope frames, the context names (false, options->contextual set),
    // "_NAMESPACE_" (the path text), a child of this namespace, then, when
    // the options allow it or there are none, a child of the parent.
    bool ResolveValue(uint32_t atom, VARIANT& result, RESOLVE_OPTIONS* options = nullptr);

    // An object by name: 0 gives null; "global" the owner's global
    // namespace; then the active scope frames; the context names give null
    // with *contextual set (when given); then a child of this namespace and
    // of its parent (one level), made by the environments when create is
    // set.
    DYNAMIC_OBJECT* Resolve(uint32_t atom, bool create, bool* contextual = nullptr);

    // A dotted object path: the first part, when it is a known atom, is
    // resolved (Resolve); each further part must be non-empty and is read
    // as a property of the object so far, which must give an object. A
    // first part that is no atom becomes a new child (CreateChild) when
    // create is set and the path has no dot. Null on any failure.
    DYNAMIC_OBJECT* ResolvePath(const char* text, int32_t length, bool create);

    // A dotted model path in this namespace (namespace_model_view.h);
    // `ownChildren` (may be null) is searched first for the first part.
    IMODEL* ResolveModelPath(int32_t kind, const char* text, int32_t length, MODEL_NODE* ownChildren);
    // The namespace as a data model: its model view, made on first request
    // and deleted with the namespace.
    IMODEL* GetModel() override;

    // "_NAMESPACE_" gives the path text; any other atom the child of that
    // name (created when missing).
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // A child variable (object kind 3) takes the value by copy, unless the
    // value is itself a variable; without such a child an object value
    // takes the name and becomes a child (one more reference). Anything
    // else is refused and changes nothing.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // A walk over the children in the namespace's order: each child's name
    // atom and the child. It walks the children as they were when it was
    // made and holds them, so a child added or removed meanwhile neither
    // shows up nor dangles.
    MEMBER_ITERATOR* CreateIterator() override;

    // The definitions loaded into this namespace (made on first use).
    NAMESPACE_DEFINITIONS& GetDefinitions();

    // The reader of the file being read into the namespace (borrowed), or
    // null. While a file is read, a name that an attribute holds stays a
    // name: it may name an object defined further down, and the pass after
    // the file binds it.
    void SetLoader(UI_PARSER* loader) { loader_ = loader; }
    UI_PARSER* GetLoader() const { return loader_; }
    bool DefersNameResolution() const { return loader_ != nullptr; }

protected:
    // The namespace's own find for a name that is not a child (the global
    // kind loads a pending definition here): a borrowed object or null.
    virtual DYNAMIC_OBJECT* FindHook(uint32_t atom);

private:
    // Index of the first child whose name is not below the atom.
    size_t LowerBound(uint32_t atom) const;

    NAMESPACE_OWNER* owner_;
    KVUI_NAMESPACE* parent_;
    std::unique_ptr<NAMESPACE_ENVIRONMENT> environment_;
    std::vector<DYNAMIC_OBJECT_REF> children_;
    std::vector<uint32_t> path_;
    std::unique_ptr<IMODEL> modelView_;
    std::unique_ptr<NAMESPACE_DEFINITIONS> definitions_;
    UI_PARSER* loader_ = nullptr;
};
