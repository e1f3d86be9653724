// The shared data behind MARKUP_NODE handles and the operations the markup
// parser builds trees with. Only the parser and the node code use it.
#pragma once

#include "basic/markup_node.h"

#include <cstdint>

struct MARKUP_NODE_DATA {
    char16_t* name;  // null for the document node
    int32_t childCount;
    int32_t textCount;
    int32_t rawCount;
    int32_t attributeCount;
    int32_t orderCount;
    bool declaration;          // opened with "<?"
    MARKUP_NODE_DATA* parent;  // not a reference; null when detached
    MARKUP_NODE_DATA** children;
    char16_t** texts;
    MARKUP_RAW_SECTION* raws;
    MARKUP_ATTRIBUTE* attributes;
    // One entry per child, text and raw section in document order:
    // (index in its own array) * 4 + kind.
    uint32_t* order;
    uint32_t refCount;
    // Slots allocated while the node is being built.
    int32_t childCapacity;
    int32_t textCapacity;
    int32_t rawCapacity;
    int32_t attributeCapacity;
    int32_t orderCapacity;
};

namespace markup_detail {

// A new node with one reference and the given name (owned by the node from
// now on; null for the document node), or null when out of memory (the
// name is then freed).
MARKUP_NODE_DATA* NewNode(char16_t* name, bool declaration);

// Appends to the node's arrays, which grow by 50 slots at a time. The node
// takes over the texts (freed when they cannot be stored) and the child's
// reference. Any of them may be null. AppendChild answers false when the
// child could not be stored; it is then released.
bool AppendChild(MARKUP_NODE_DATA* node, MARKUP_NODE_DATA* child);
void AppendText(MARKUP_NODE_DATA* node, char16_t* text);
void AppendRawSection(MARKUP_NODE_DATA* node, char16_t* content, const char16_t* openMarker,
                      const char16_t* closeMarker);
void AppendAttribute(MARKUP_NODE_DATA* node, char16_t* name, char16_t* value);

// When the last two items in document order are a text and then a raw
// section opened with openMarker: removes that section and returns the
// text's slot; else null.
char16_t** TextBeforeTrailingSection(MARKUP_NODE_DATA* node, const char16_t* openMarker);

// Cuts the node's arrays to their exact sizes.
void ShrinkArrays(MARKUP_NODE_DATA* node);

}  // namespace markup_detail
