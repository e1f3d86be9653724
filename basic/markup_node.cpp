/*
 * Stores a markup tree as reference-counted nodes and gives access to it through MARKUP_NODE
 * handles. The markup_detail functions build a node by appending to separate arrays for children,
 * texts, raw sections and attributes; except for attributes, each append also adds an entry to the
 * order array, which records the document order. GetItem reads through that array, so an element
 * and its order entry must be added and removed together. A parent holds one reference on each
 * child, while the child's pointer to its parent is not counted. Subtrees are freed through a
 * queue instead of recursion.
 */
#include "basic/markup_node.h"

#include "basic/markup_node_data.h"
#include "basic/memory.h"
#include "basic/text_convert.h"
#include "basic/wide_runtime.h"

#include <cstring>
#include <vector>

namespace {

// Per-node arrays grow by this many slots while the node is being built.
constexpr int32_t GROW_STEP = 50;

// Makes room for one more element; false (array unchanged) when out of
// memory.
bool EnsureSlot(void** array, int32_t count, int32_t* capacity, size_t elementSize) {
    if (count < *capacity) return true;
    const int32_t wanted = *capacity + GROW_STEP;
    void* grown = ReallocMemory(*array, static_cast<size_t>(wanted) * elementSize);
    if (!grown) return false;
    *array = grown;
    *capacity = wanted;
    return true;
}

template <typename T>
bool EnsureSlotOf(T** array, int32_t count, int32_t* capacity) {
    // The pointer goes through a void* copy because a T** cannot be passed as void**. It is stored
    // back since growing may move the block.
    void* raw = *array;
    const bool ok = EnsureSlot(&raw, count, capacity, sizeof(T));
    *array = static_cast<T*>(raw);
    return ok;
}

template <typename T>
void ShrinkTo(T** array, int32_t count, int32_t* capacity) {
    if (*capacity == count) return;
    // An empty array is freed outright, so ReallocMemory is never asked for zero bytes.
    if (count == 0) {
        FreeMemory(*array);
        *array = nullptr;
        *capacity = 0;
        return;
    }
    void* shrunk = ReallocMemory(*array, static_cast<size_t>(count) * sizeof(T));
    if (!shrunk) return;  // the larger block stays in use
    *array = static_cast<T*>(shrunk);
    *capacity = count;
}

// Adds the order entry; false when out of memory.
bool AppendOrder(MARKUP_NODE_DATA* node, int32_t index, int32_t kind) {
    if (!EnsureSlotOf(&node->order, node->orderCount, &node->orderCapacity)) return false;
    // The low two bits hold the kind and the rest the index, so the entry for element 5 is 20 plus
    // the kind. Kinds stored here must stay within 0 to 3.
    node->order[node->orderCount++] = (static_cast<uint32_t>(index) << 2) | static_cast<uint32_t>(kind);
    return true;
}

// Frees everything the node owns; its children lose their parent pointer
// and are queued in dropped for the reference the node held on each.
void FreeContent(MARKUP_NODE_DATA* node, std::vector<MARKUP_NODE_DATA*>& dropped) {
    FreeMemory(node->name);
    node->name = nullptr;
    for (int32_t i = 0; i < node->textCount; ++i) FreeMemory(node->texts[i]);
    FreeMemory(node->texts);
    node->texts = nullptr;
    node->textCount = node->textCapacity = 0;
    // Only the content is freed; the node does not own the two marker texts.
    for (int32_t i = 0; i < node->rawCount; ++i) FreeMemory(node->raws[i].content);
    FreeMemory(node->raws);
    node->raws = nullptr;
    node->rawCount = node->rawCapacity = 0;
    for (int32_t i = 0; i < node->attributeCount; ++i) {
        FreeMemory(node->attributes[i].name);
        FreeMemory(node->attributes[i].value);
    }
    FreeMemory(node->attributes);
    node->attributes = nullptr;
    node->attributeCount = node->attributeCapacity = 0;
    FreeMemory(node->order);
    node->order = nullptr;
    node->orderCount = node->orderCapacity = 0;
    for (int32_t i = 0; i < node->childCount; ++i) {
        MARKUP_NODE_DATA* child = node->children[i];
        if (!child) continue;
        // A child may outlive the node through another handle, so it must not keep a pointer to
        // freed memory.
        child->parent = nullptr;
        dropped.push_back(child);
    }
    FreeMemory(node->children);
    node->children = nullptr;
    node->childCount = node->childCapacity = 0;
}

// Takes one reference from every queued node, freeing those that reach 0,
// without recursion (trees may be nested very deeply). With destroyContent
// every queued node loses its content whatever its count.
void DropReferences(std::vector<MARKUP_NODE_DATA*>& dropped, bool destroyContent) {
    // Emptied nodes queue their own children here, so the vector takes the place of the call
    // stack.
    while (!dropped.empty()) {
        MARKUP_NODE_DATA* node = dropped.back();
        dropped.pop_back();
        // Done before the count is lowered, so a node that some handle still holds is left empty
        // but allocated.
        if (destroyContent) FreeContent(node, dropped);
        if (node->refCount > 0) --node->refCount;
        if (node->refCount == 0) {
            if (!destroyContent) FreeContent(node, dropped);
            FreeMemory(node);
        }
    }
}

// Removes the node from its parent's children and document order.
void Detach(MARKUP_NODE_DATA* node) {
    MARKUP_NODE_DATA* parent = node->parent;
    if (!parent) return;
    node->parent = nullptr;
    int32_t index = 0;
    while (index < parent->childCount && parent->children[index] != node) ++index;
    if (index == parent->childCount) return;
    std::memmove(parent->children + index, parent->children + index + 1,
                 static_cast<size_t>(parent->childCount - index - 1) * sizeof(MARKUP_NODE_DATA*));
    --parent->childCount;
    // The order array is compacted in place; text and raw section entries keep their indexes.
    int32_t kept = 0;
    for (int32_t i = 0; i < parent->orderCount; ++i) {
        uint32_t entry = parent->order[i];
        if ((entry & 3) == MARKUP_ITEM_CHILD) {
            const int32_t childIndex = static_cast<int32_t>(entry >> 2);
            if (childIndex == index) continue;
            // Later children moved down one slot. Subtracting 4 lowers the index above the two
            // kind bits by one: after child 1 goes, the entry for child 2 names slot 1.
            if (childIndex > index) entry -= 4;
        }
        parent->order[kept++] = entry;
    }
    parent->orderCount = kept;
}

}  // namespace

namespace markup_detail {

// Takes over the name and frees it on failure. The new node starts with one reference, which
// passes to the parent in AppendChild.
MARKUP_NODE_DATA* NewNode(char16_t* name, bool declaration) {
    auto* node = static_cast<MARKUP_NODE_DATA*>(AllocMemory(sizeof(MARKUP_NODE_DATA)));
    if (!node) {
        FreeMemory(name);
        return nullptr;
    }
    std::memset(node, 0, sizeof(*node));
    node->name = name;
    node->declaration = declaration;
    node->refCount = 1;
    return node;
}

bool AppendChild(MARKUP_NODE_DATA* node, MARKUP_NODE_DATA* child) {
    // AppendOrder is the last step that can fail, so no order entry is left pointing at a child
    // that was not stored.
    if (!node || !EnsureSlotOf(&node->children, node->childCount, &node->childCapacity) ||
        !AppendOrder(node, node->childCount, MARKUP_ITEM_CHILD)) {
        // The caller's reference was handed over, so a child that cannot be attached is released
        // here.
        MARKUP_NODE lost(child);
        lost.Release();
        return false;
    }
    // A child that could not be made leaves an empty handle in its place.
    if (child) child->parent = node;
    node->children[node->childCount++] = child;
    return true;
}

void AppendText(MARKUP_NODE_DATA* node, char16_t* text) {
    // The text belongs to the node from this call on, so it is freed when it cannot be stored.
    if (!node || !text || !EnsureSlotOf(&node->texts, node->textCount, &node->textCapacity) ||
        !AppendOrder(node, node->textCount, MARKUP_ITEM_TEXT)) {
        FreeMemory(text);
        return;
    }
    node->texts[node->textCount++] = text;
}

void AppendRawSection(MARKUP_NODE_DATA* node, char16_t* content, const char16_t* openMarker,
                      const char16_t* closeMarker) {
    if (!node || !EnsureSlotOf(&node->raws, node->rawCount, &node->rawCapacity) ||
        !AppendOrder(node, node->rawCount, MARKUP_ITEM_RAW_SECTION)) {
        FreeMemory(content);
        return;
    }
    node->raws[node->rawCount++] = MARKUP_RAW_SECTION{content, openMarker, closeMarker};
}

void AppendAttribute(MARKUP_NODE_DATA* node, char16_t* name, char16_t* value) {
    // Attributes get no order entry, since GetItem lists them ahead of the other items. The value
    // may be null, the name may not.
    if (!node || !name || !EnsureSlotOf(&node->attributes, node->attributeCount, &node->attributeCapacity)) {
        FreeMemory(name);
        FreeMemory(value);
        return;
    }
    node->attributes[node->attributeCount++] = MARKUP_ATTRIBUTE{name, value};
}

// Applies only when the last two items are a text followed by a raw section with this open marker.
// The section is removed and the address of the text's slot returned, so that the caller can
// replace the text. The address holds until the texts array is next resized.
char16_t** TextBeforeTrailingSection(MARKUP_NODE_DATA* node, const char16_t* openMarker) {
    if (!node || node->orderCount < 2) return nullptr;
    const uint32_t last = node->order[node->orderCount - 1];
    const uint32_t before = node->order[node->orderCount - 2];
    if ((last & 3) != MARKUP_ITEM_RAW_SECTION || (before & 3) != MARKUP_ITEM_TEXT) return nullptr;
    MARKUP_RAW_SECTION& raw = node->raws[last >> 2];
    if (wcscmp16(raw.openMarker, openMarker) != 0) return nullptr;
    // The last section in document order is the last of its array.
    FreeMemory(raw.content);
    --node->rawCount;
    --node->orderCount;
    return &node->texts[before >> 2];
}

// Gives back the slots left over from growing. Appending still works afterwards: an array cut to 7
// slots grows to 57.
void ShrinkArrays(MARKUP_NODE_DATA* node) {
    if (!node) return;
    ShrinkTo(&node->children, node->childCount, &node->childCapacity);
    ShrinkTo(&node->texts, node->textCount, &node->textCapacity);
    ShrinkTo(&node->raws, node->rawCount, &node->rawCapacity);
    ShrinkTo(&node->attributes, node->attributeCount, &node->attributeCapacity);
    ShrinkTo(&node->order, node->orderCount, &node->orderCapacity);
}

}  // namespace markup_detail

const char16_t* MARKUP_NODE::GetName() const { return data_ ? data_->name : nullptr; }

int32_t MARKUP_NODE::GetChildCount() const { return data_ ? data_->childCount : 0; }

// The returned handle carries its own reference, which the caller must release.
MARKUP_NODE MARKUP_NODE::GetChild(int32_t index) const {
    if (!data_ || index < 0 || index >= data_->childCount) return MARKUP_NODE();
    return MARKUP_NODE(data_->children[index]).AddRef();
}

int32_t MARKUP_NODE::GetAttributeCount() const { return data_ ? data_->attributeCount : 0; }

MARKUP_ATTRIBUTE MARKUP_NODE::GetAttribute(int32_t index) const {
    if (!data_ || index < 0 || index >= data_->attributeCount) return MARKUP_ATTRIBUTE{nullptr, nullptr};
    return data_->attributes[index];
}

// On a match *position moves just past it, so the next call continues there; without a match it
// stays unchanged. Names compare without regard to case.
const char16_t* MARKUP_NODE::FindAttribute(const char16_t* name, int32_t* position) const {
    if (!data_ || !name) return nullptr;
    int32_t index = position ? *position : 0;
    if (index < 0) index = 0;
    for (; index < data_->attributeCount; ++index) {
        const MARKUP_ATTRIBUTE& attribute = data_->attributes[index];
        if (WcsCompareNoCase(attribute.name, name) == 0) {
            if (position) *position = index + 1;
            return attribute.value;
        }
    }
    return nullptr;
}

const char16_t* MARKUP_NODE::FindNthAttribute(const char16_t* name, int32_t n) const {
    if (n < 0) return nullptr;
    int32_t position = 0;
    for (int32_t found = 0;; ++found) {
        const int32_t before = position;
        const char16_t* value = FindAttribute(name, &position);
        // The position and not the value shows that the search ended, because a matching attribute
        // can have a null value. Looking for "a" with n = 1 among a, b, A moves the position from
        // 0 to 1 and then to 3.
        if (position == before) return nullptr;  // no further match
        if (found == n) return value;
    }
}

int32_t MARKUP_NODE::GetItemCount() const {
    if (!data_) return 0;
    return data_->attributeCount + data_->childCount + data_->textCount + data_->rawCount;
}

MARKUP_ITEM MARKUP_NODE::GetItem(int32_t index) const {
    MARKUP_ITEM item{MARKUP_ITEM_NONE, MARKUP_NODE(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (!data_ || index < 0 || index >= GetItemCount()) return item;
    if (index < data_->attributeCount) {
        item.kind = MARKUP_ITEM_ATTRIBUTE;
        item.attributeName = data_->attributes[index].name;
        item.attributeValue = data_->attributes[index].value;
        return item;
    }
    // Past the attributes the index runs through the document order: with 2 attributes, item 3 is
    // order[1].
    const int32_t orderIndex = index - data_->attributeCount;
    if (orderIndex >= data_->orderCount) return item;
    const uint32_t entry = data_->order[orderIndex];
    const int32_t slot = static_cast<int32_t>(entry >> 2);
    switch (entry & 3) {
        case MARKUP_ITEM_CHILD:
            item.kind = MARKUP_ITEM_CHILD;
            item.child = MARKUP_NODE(data_->children[slot]).AddRef();
            break;
        case MARKUP_ITEM_TEXT:
            item.kind = MARKUP_ITEM_TEXT;
            // Text pointers remain the node's property; only a child item carries a reference to
            // release.
            item.text = data_->texts[slot];
            break;
        case MARKUP_ITEM_RAW_SECTION:
            item.kind = MARKUP_ITEM_RAW_SECTION;
            item.rawContent = data_->raws[slot].content;
            item.openMarker = data_->raws[slot].openMarker;
            item.closeMarker = data_->raws[slot].closeMarker;
            break;
        default:
            break;
    }
    return item;
}

MARKUP_NODE MARKUP_NODE::AddRef() const {
    if (data_) ++data_->refCount;
    return MARKUP_NODE(data_);
}

void MARKUP_NODE::Release() {
    MARKUP_NODE_DATA* node = data_;
    // Cleared first, so a second Release on this handle does nothing.
    data_ = nullptr;
    if (!node) return;
    if (node->refCount > 0) --node->refCount;
    if (node->refCount != 0) return;
    // A parent that still listed the node would be left with a pointer to freed memory.
    Detach(node);
    std::vector<MARKUP_NODE_DATA*> dropped;
    FreeContent(node, dropped);
    FreeMemory(node);
    // Children that other handles hold survive with their content; those without another reference
    // are freed.
    DropReferences(dropped, false);
}

// Empties the whole subtree whatever handles are still out. Such handles keep a node without name,
// texts or children until they are released, and pointers got from it earlier are no longer valid.
void MARKUP_NODE::Destroy() {
    MARKUP_NODE_DATA* node = data_;
    data_ = nullptr;
    if (!node) return;
    // The parent's reference and this handle's.
    uint32_t drops = 1;
    if (node->parent) {
        Detach(node);
        ++drops;
    }
    std::vector<MARKUP_NODE_DATA*> dropped;
    FreeContent(node, dropped);
    DropReferences(dropped, true);
    // With a parent and two handles the count is 3 and drops is 2, so the emptied node stays
    // allocated for the other handle.
    node->refCount = node->refCount > drops ? node->refCount - drops : 0;
    if (node->refCount == 0) FreeMemory(node);
}
