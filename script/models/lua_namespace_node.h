// LUA_NAMESPACE_NODE: a node of the "lua" model namespace, where scripts
// publish their models. It owns every child it holds (whatever an entry's
// ownership bit says) and destroys them with itself.
//
// A walk splits a dotted path into the node that holds a model and the
// model's name, descending only into namespace nodes; below any other
// model (a script MULTI model, a list, a value) it asks the model's own
// member lookup.
//
//     LUA_NAMESPACE_WALK walk = root.Walk("player.volume", 13, true);
//     // walk.holder: node "player", walk.path "player", walk.leaf "volume"
#pragma once

#include "databind/model_node.h"

#include <cstdint>
#include <utility>

class LUA_NAMESPACE_NODE;

// What a walk found: the holding node (null below a non-namespace model or
// when nothing was found), the holder's path below the walk's start, the
// model (null when absent) and its name.
struct LUA_NAMESPACE_WALK {
    LUA_NAMESPACE_NODE* holder = nullptr;
    CSTRING path;
    IMODEL* model = nullptr;
    CSTRING leaf;
};

class LUA_NAMESPACE_NODE : public MODEL_NODE {
public:
    LUA_NAMESPACE_NODE() = default;
    // Destroys every child, then the node tells its viewers it is gone.
    ~LUA_NAMESPACE_NODE() override;
    LUA_NAMESPACE_NODE(const LUA_NAMESPACE_NODE&) = delete;
    LUA_NAMESPACE_NODE& operator=(const LUA_NAMESPACE_NODE&) = delete;

    // True for nodes of the namespace; a script MULTI model answers false.
    virtual bool IsScriptNamespace() const { return true; }

    // Walks the dotted text from this node; with create, missing nodes on
    // the way are made. Without create a missing node gives empty results.
    LUA_NAMESPACE_WALK Walk(const char* text, int32_t length, bool create);

    // The entry of the name: found (left unchanged) or inserted holding the
    // model word; {entry's word, inserted}.
    std::pair<uintptr_t*, bool> FindOrInsertChild(const char* name, int32_t length, uintptr_t modelWord);

    // Erases the name's entry and destroys its model, owned or not; an
    // absent name changes nothing. A model whose script function is running
    // is destroyed when that call returns.
    void RemoveChild(const char* name);
    // Empties the node, then destroys every model it held, as RemoveChild.
    void DestroyChildren();
};

// A model made from a MULTI description: a node of named members that the
// walk treats as a leaf.
class LUA_SCRIPT_MULTI_MODEL : public LUA_NAMESPACE_NODE {
public:
    bool IsScriptNamespace() const override { return false; }
};
