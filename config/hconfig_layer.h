// HCONFIG_LAYER: one named layer of a hierarchical configuration, with its
// sub-layers by name and, once a group was read into it, a store whose
// sections are the layer's groups (case-sensitive, in memory only).
// HCONFIG_HANDLE: what callers hold to address a layer.
#pragma once

#include "basic/kvstring.h"

#include <map>
#include <memory>

class CONFIG_FILE;
class HCONFIG_LAYER;
class SETTINGS_STORE;

class HCONFIG_LAYER {
public:
    using CHILDREN = std::map<CSTRING, std::unique_ptr<HCONFIG_LAYER>, CStringLess>;

    explicit HCONFIG_LAYER(HCONFIG_LAYER* parent);
    ~HCONFIG_LAYER();
    HCONFIG_LAYER(const HCONFIG_LAYER&) = delete;
    HCONFIG_LAYER& operator=(const HCONFIG_LAYER&) = delete;

    HCONFIG_LAYER* GetParent() const { return parent_; }
    const CHILDREN& GetChildren() const { return children_; }
    // The sub-layer of that name, or null.
    HCONFIG_LAYER* FindChild(const CSTRING& name) const;
    // The sub-layer of that name, made when missing.
    HCONFIG_LAYER* GetOrAddChild(const CSTRING& name);
    // Destroys every sub-layer with its sub-layers and stores.
    void ClearChildren();
    // True when the layer is this one or lies below it.
    bool Contains(const HCONFIG_LAYER* layer) const;

    // The store, or null before the first group.
    SETTINGS_STORE* GetStore() const;
    // The store, made when missing.
    SETTINGS_STORE* GetOrMakeStore();

private:
    CHILDREN children_;
    HCONFIG_LAYER* parent_;
    std::unique_ptr<CONFIG_FILE> store_;
};

struct HCONFIG_HANDLE {
    HCONFIG_LAYER* layer = nullptr;
    CSTRING path;
};

// One entry of HIERARCHICAL_CONFIG::GetChildren.
struct HCONFIG_CHILD {
    HCONFIG_LAYER* layer;
    CSTRING name;
};
