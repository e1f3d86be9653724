// CACHE_MAP: one provider's ordered map from id (signed 64-bit) to object,
// a red-black tree whose nodes live inside the objects, so that entering
// an object never allocates. It takes no lock: the cache's lock guards it.
#pragma once

#include <cstdint>

#include "kvcore/implementation/cacheobj.h"

class CACHE_MAP {
public:
    CACHE_MAP() = default;
    CACHE_MAP(const CACHE_MAP&) = delete;
    CACHE_MAP& operator=(const CACHE_MAP&) = delete;

    // Enters the object under its id; when the id is taken already the map
    // is unchanged and the present object is returned, else null.
    CACHEOBJ* Insert(CACHEOBJ* object);
    // The object with that id, or null.
    CACHEOBJ* Find(int64_t id) const;
    // True when this very object is in the map.
    bool Holds(const CACHEOBJ* object) const;
    // Takes an object of the map out of it.
    void Remove(CACHEOBJ* object);
    // The object with the smallest id / the next larger id; null at the end.
    CACHEOBJ* First() const;
    CACHEOBJ* Next(const CACHEOBJ* object) const;
    uint32_t GetCount() const { return count_; }
    // Forgets every node (the objects stay as they are otherwise).
    void Clear();

    // Checks the tree's order, colours and links; for tests.
    bool IsValid() const;

private:
    typedef CACHE_MAP_NODE NODE;

    static int64_t Key(const NODE* node) { return node->object->GetId(); }
    static bool IsRed(const NODE* node) { return node && node->red; }
    static NODE* Minimum(NODE* node);
    void RotateLeft(NODE* x);
    void RotateRight(NODE* x);
    void Transplant(NODE* u, NODE* v);
    void InsertFixup(NODE* z);
    void RemoveFixup(NODE* x, NODE* parent);
    int CheckedBlackHeight(const NODE* node, const NODE* parent, bool* ok) const;

    NODE* root_ = nullptr;
    uint32_t count_ = 0;
};
