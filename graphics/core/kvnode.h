// KVNODE: the base of every node of the scene tree: its parent, whether the
// parent owns it, its kind by name and the operations the renderer and the
// layers use. KVNODE_WITH_CHILDREN holds its children sorted by
// (z order, address), so that a walk meets them back to front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RENDER_CONTEXT;

// A constant kind-name record: the length and the text.
struct KIND_NAME {
    int32_t length;
    const char* text;
};

struct NODE_POSITION {
    int32_t x;
    int32_t y;
    int32_t z;
};

struct NODE_SIZE {
    int32_t width;
    int32_t height;
};

class KVNODE;
typedef std::vector<KVNODE*> NODE_VECTOR;

// True when both records are the same one, or have the same length and text.
bool KindNamesMatch(const KIND_NAME& own, const KIND_NAME& asked);

class KVNODE {
public:
    static const KIND_NAME KIND;

    KVNODE() = default;
    KVNODE(const KVNODE&) = delete;
    KVNODE& operator=(const KVNODE&) = delete;
    // Takes the node out of its parent's child vector (no hooks).
    virtual ~KVNODE();

    virtual const KIND_NAME& GetTypeName() const;
    virtual bool IsKindOf(const KIND_NAME& kind) const;
    // Only owned == 1 sets the child's owned flag.
    virtual void AddChild(KVNODE* child, int32_t owned);
    virtual void RemoveChild(KVNODE* child);
    virtual void DeleteChildren();
    virtual void ReSortChild(KVNODE* child);
    // The children, sorted; plain nodes share one empty vector.
    virtual const NODE_VECTOR& GetChildren() const;
    virtual void OnAttach(KVNODE* parent, int32_t z);
    virtual void OnDetach(KVNODE* parent);
    virtual void OnZOrderChanged(int32_t z);
    virtual void Update();
    virtual void Draw(RENDER_CONTEXT* context);
    // Invalidates each child, in vector order.
    virtual void Invalidate();
    virtual int32_t GetZOrder() const;
    virtual bool IsVisible() const;
    // In screen pixels, not relative to the parent.
    virtual NODE_POSITION GetPosition() const;
    virtual NODE_SIZE GetSize() const;

    KVNODE* GetParent() const { return parent_; }
    bool IsOwned() const { return owned_ != 0; }

protected:
    friend class KVNODE_WITH_CHILDREN;
    // The parent's vector, for the destructor's removal.
    virtual NODE_VECTOR* MutableChildren();

    KVNODE* parent_ = nullptr;
    uint8_t owned_ = 0;
};

// Where a node stands or would stand in a sorted child vector.
struct Z_POSITION {
    size_t index;
    bool found;
};
// Binary search by (z order, address): the node's index when it is there,
// else the insertion point.
Z_POSITION FindZPosition(const NODE_VECTOR& children, const KVNODE* node);
// The first index after every element whose key is equal to or before the
// node's key.
size_t FindZUpperBound(const NODE_VECTOR& children, const KVNODE* node);

class KVNODE_WITH_CHILDREN : public KVNODE {
public:
    static const KIND_NAME KIND;

    KVNODE_WITH_CHILDREN() = default;
    // Deletes the owned children, then leaves its own parent.
    ~KVNODE_WITH_CHILDREN() override;

    const KIND_NAME& GetTypeName() const override;
    bool IsKindOf(const KIND_NAME& kind) const override;
    // A child held by another parent is moved: that parent lets it go
    // without deleting it, and the child keeps its owned flag.
    void AddChild(KVNODE* child, int32_t owned) override;
    // Deletes the child when it is owned.
    void RemoveChild(KVNODE* child) override;
    // Deletes the owned children without OnDetach and empties the vector.
    void DeleteChildren() override;
    void ReSortChild(KVNODE* child) override;
    const NODE_VECTOR& GetChildren() const override { return children_; }

protected:
    NODE_VECTOR* MutableChildren() override { return &children_; }

private:
    // Erases the child from the vector and clears its parent; true when it
    // was there.
    bool Detach(KVNODE* child);

    NODE_VECTOR children_;
};
