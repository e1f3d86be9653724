// MARKUP_NODE: a handle to one node of a parsed markup tree (an element, or
// the nameless document node), with its attributes, child elements, texts
// and raw sections in document order.
//
// Handles are counted by hand: every handle a caller holds stands for one
// reference, taken by ParseMarkup, GetChild, GetItem or AddRef and given
// back with Release (or Destroy). Copying a MARKUP_NODE value does not count.
// A parent's list of children holds one reference on each child. Trees are
// not locked: one thread uses a tree at a time.
#pragma once

#include <cstdint>

struct MARKUP_NODE_DATA;

// An attribute as stored in its node; value is null for an attribute
// written without "=". The texts belong to the node.
struct MARKUP_ATTRIBUTE {
    char16_t* name;
    char16_t* value;
};

// A section kept as written ("<![CDATA[", "<!DOCTYPE", "<!--", "<PRE>",
// "<Script>"): its content (null when empty) and the constant texts of its
// markers. The content belongs to the node.
struct MARKUP_RAW_SECTION {
    char16_t* content;
    const char16_t* openMarker;
    const char16_t* closeMarker;
};

struct MARKUP_ITEM;

// Kinds of MARKUP_ITEM and of the node's document-order list.
enum MARKUP_ITEM_KIND : int32_t {
    MARKUP_ITEM_CHILD = 0,
    MARKUP_ITEM_ATTRIBUTE = 1,
    MARKUP_ITEM_TEXT = 2,
    MARKUP_ITEM_RAW_SECTION = 3,
    MARKUP_ITEM_NONE = 4,
};

class MARKUP_NODE {
public:
    MARKUP_NODE() : data_(nullptr) {}
    explicit MARKUP_NODE(MARKUP_NODE_DATA* data) : data_(data) {}

    bool IsEmpty() const { return data_ == nullptr; }
    MARKUP_NODE_DATA* GetData() const { return data_; }

    // --- Readers (the empty node gives 0, null or the empty node) ---
    // Null for the document node.
    const char16_t* GetName() const;
    int32_t GetChildCount() const;
    // The child with one more reference; the empty node when out of range.
    MARKUP_NODE GetChild(int32_t index) const;
    int32_t GetAttributeCount() const;
    // {null, null} when out of range.
    MARKUP_ATTRIBUTE GetAttribute(int32_t index) const;
    // The value of the first attribute at or after *position (0 without a
    // position) named name, compared without regard to case; null when there
    // is none. On a match *position becomes the index after it.
    const char16_t* FindAttribute(const char16_t* name, int32_t* position = nullptr) const;
    // The value of the (n+1)-th attribute named name, or null.
    const char16_t* FindNthAttribute(const char16_t* name, int32_t n) const;
    // Attributes + children + texts + raw sections.
    int32_t GetItemCount() const;
    // Indices below the attribute count are the attributes, then the
    // children, texts and raw sections in document order; others give kind
    // MARKUP_ITEM_NONE. A child item carries its own reference.
    MARKUP_ITEM GetItem(int32_t index) const;

    // --- References ---
    // A handle with one more reference.
    MARKUP_NODE AddRef() const;
    // One reference less; this handle becomes empty. At 0 the node is
    // detached from its parent and freed, and its children lose the
    // reference it held on them (children that live on lose their parent).
    void Release();
    // Detaches the node from its parent and frees the content of its whole
    // subtree now, whatever other handles hold; then gives up this handle's
    // reference like Release. Other handles into the subtree stay valid and
    // see nodes without content.
    void Destroy();

private:
    MARKUP_NODE_DATA* data_;
};

// What MARKUP_NODE::GetItem returns; fields that do not belong to the kind
// are null. The texts belong to the node.
struct MARKUP_ITEM {
    int32_t kind;
    MARKUP_NODE child;
    const char16_t* attributeName;
    const char16_t* attributeValue;
    const char16_t* text;
    const char16_t* rawContent;
    const char16_t* openMarker;
    const char16_t* closeMarker;
};
