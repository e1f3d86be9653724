// HCONFIG_VARIABLE: a "model" declaration inside a group of a hierarchical
// configuration. It ties one key of the group to a named model: the group
// always holds the model's current value as text, and a model that the
// declaration creates (a configuration-bound model published under its
// path) starts from the group's value or the configured one.
//
// Kinds: integer (written "%d"), boolean ("1"/"0") and text (unchanged).
// Main thread only.
#pragma once

#include "basic/kvstring.h"

class HCONFIG_LAYER;
class IMODEL;
class MARKUP_NODE;
class SETTINGS_STORE;

class HCONFIG_VARIABLE {
public:
    virtual ~HCONFIG_VARIABLE();
    HCONFIG_VARIABLE(const HCONFIG_VARIABLE&) = delete;
    HCONFIG_VARIABLE& operator=(const HCONFIG_VARIABLE&) = delete;

    // Destroys the watcher: the group no longer follows the model.
    virtual void Detach() = 0;
    virtual IMODEL* GetModel() = 0;

    const WSTRING& GetKey() const { return key_; }
    SETTINGS_STORE* GetGroup() const { return group_; }
    HCONFIG_LAYER* GetLayer() const { return layer_; }

    // Reads the declaration element (attributes "name", "type",
    // "variable"; "is_saved" has no effect) of a group of the layer. Null
    // when it makes no variable: "name" or "variable" missing, a type that
    // does not name the kind of the model found at the path, or a new
    // model whose path has no '.'. A declaration without a known type
    // counts as "string".
    static HCONFIG_VARIABLE* Create(const MARKUP_NODE& element, SETTINGS_STORE* group, HCONFIG_LAYER* layer);

protected:
    HCONFIG_VARIABLE(const WSTRING& key, SETTINGS_STORE* group, HCONFIG_LAYER* layer)
        : key_(key), group_(group), layer_(layer) {}

    WSTRING key_;
    SETTINGS_STORE* group_;
    HCONFIG_LAYER* layer_;
};
