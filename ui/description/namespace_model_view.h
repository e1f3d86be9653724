// The namespaces as data models: a namespace's model view, through which a
// dotted model path whose first part names a UI object reaches the models
// that object holds, and the enumerator that walks a namespace's children
// (and, for the screen's "ui" node, its own command models after them).
// Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "basic/member_enumerator.h"

#include <cstdint>
#include <utility>
#include <vector>

class KVUI_NAMESPACE;
class MODEL_NODE;

// Resolves a dotted model path in the namespace: the first part names a
// model of `ownChildren` (when given), else an object found by
// KVUI_NAMESPACE::Resolve (no creation) whose model view is the model, else
// (with `ownChildren`) a model reference an active frame gives. Further
// parts are read as properties of the object so far until a model is
// known; the rest of the path is asked of that model. A model of another,
// non-zero kind than a non-zero `kind` gives null. Null on any failure.
IMODEL* ResolveNamespaceModelPath(KVUI_NAMESPACE& space, int32_t kind, const char* text, int32_t length,
                                  MODEL_NODE* ownChildren);

// The model view of a namespace (made by KVUI_NAMESPACE::GetModel, deleted
// with the namespace): a node whose members are model paths resolved in
// the namespace and which enumerates the namespace's children.
class NAMESPACE_MODEL_VIEW : public IMODEL {
public:
    explicit NAMESPACE_MODEL_VIEW(KVUI_NAMESPACE& space) : space_(space) {}

    void NotifyViewers() override {}
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    int32_t GetKind() const override { return MODEL_KIND_NODE; }
    bool IsValid() override { return true; }
    void SetValid(bool) override {}
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;

private:
    KVUI_NAMESPACE& space_;
};

// Walks the children of a namespace (name, the child's model view), then
// the given {name, model} pairs. The children are held while it walks.
class NAMESPACE_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    NAMESPACE_ENUMERATOR(const KVUI_NAMESPACE& space, std::vector<std::pair<CSTRING, IMODEL*>> pairs);

    bool HasCurrent() override;
    void GetName(CSTRING& out) override;
    IMODEL* GetModel() override;
    void Next() override;

private:
    std::vector<DYNAMIC_OBJECT_REF> children_;
    size_t child_ = 0;
    std::vector<std::pair<CSTRING, IMODEL*>> pairs_;
    size_t pair_ = 0;
};
