/*
 * Rebuilds a Huffman tree from a bit stream and decodes 16-bit symbols with it. ReadTree consumes
 * the shape bits, then the leaf payloads, then a 32-bit symbol count, and keeps the nodes in one
 * block that the decoder owns until Clear. Both decode loops fetch a leaf per code through
 * WalkToLeaf and write a symbol or a run of zeros; without a tree they return 0.
 */
#include "basic/huffman_decoder.h"

#include <new>

#include "basic/bit_stream.h"
#include "basic/memory.h"
#include "basic/memory_hooks.h"

namespace {

// A block of count elements of T from AllocMemory, or null.
template <typename T>
T* AllocArray(size_t count) {
    // Dividing first keeps count * sizeof(T) from wrapping round to a block that is too small.
    if (count > SIZE_MAX / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(AllocMemory(count * sizeof(T)));
}

// Reads n bits, or fails when the stream has fewer left.
bool ReadChecked(BIT_STREAM& stream, uint32_t n, uint32_t* value) {
    if (stream.GetAvailableBits() < n) {
        return false;
    }
    *value = stream.ReadBits(n);
    return true;
}

}  // namespace

HUFFMAN_DECODER::~HUFFMAN_DECODER() { Clear(); }

void HUFFMAN_DECODER::Clear() {
    // The nodes share one block and root_ points into it, so a single free drops the tree and both
    // pointers must be reset together.
    FreeMemory(nodes_);
    nodes_ = nullptr;
    root_ = nullptr;
}

uint32_t HUFFMAN_DECODER::ReadTree(BIT_STREAM& stream) {
    Clear();
    // The tree's size comes from the stream: running out of memory fails
    // the read instead of ending the program.
    NON_FATAL_ALLOCATION_SCOPE nonFatal;

    // The shape: one bit per node in pre-order. `open` counts the subtrees
    // still to read, so the walk needs no stack.
    uint8_t* shape = nullptr;
    size_t shapeCapacity = 0;
    size_t nodeCount = 0;
    bool ok = true;
    // An inner node (bit 1) uses up one open subtree and adds two; a leaf (bit 0) closes one. The
    // bits 1 0 0 take `open` from 1 to 2, 1 and 0, giving three nodes.
    for (size_t open = 1; open > 0; ++nodeCount) {
        uint32_t bit = 0;
        if (!ReadChecked(stream, 1, &bit)) {
            ok = false;
            break;
        }
        if (nodeCount == shapeCapacity) {
            const size_t grown = shapeCapacity ? 2 * shapeCapacity : 256;
            // Held apart from `shape`, so that a null result does not overwrite the pointer that
            // is freed below.
            uint8_t* larger = static_cast<uint8_t*>(ReallocMemory(shape, grown));
            if (!larger) {
                ok = false;
                break;
            }
            shape = larger;
            shapeCapacity = grown;
        }
        shape[nodeCount] = static_cast<uint8_t>(bit);
        open = bit ? open + 1 : open - 1;
    }

    // Link the nodes: a stack of inner nodes still waiting for a child.
    HUFFMAN_NODE* nodes = ok ? AllocArray<HUFFMAN_NODE>(nodeCount) : nullptr;
    // Each inner node is pushed once, so nodeCount entries are always enough.
    HUFFMAN_NODE** waiting = nodes ? AllocArray<HUFFMAN_NODE*>(nodeCount) : nullptr;
    ok = ok && waiting;
    if (ok) {
        size_t depth = 0;
        for (size_t i = 0; i < nodeCount; ++i) {
            HUFFMAN_NODE* node = new (&nodes[i]) HUFFMAN_NODE();
            if (i > 0) {
                // The stack cannot be empty here: the shape loop went on past the earlier nodes
                // only because one of them still lacked a child.
                HUFFMAN_NODE* parent = waiting[depth - 1];
                if (!parent->left) {
                    parent->left = node;
                } else {
                    parent->right = node;
                    // With its second child the parent is complete. It is popped before `node` may
                    // be pushed, so the new node takes over its slot.
                    --depth;
                }
            }
            if (shape[i]) {
                node->kind = HUFFMAN_INNER_NODE;
                waiting[depth++] = node;
            }
        }
    }
    FreeMemory(waiting);
    FreeMemory(shape);

    // The leaves' payloads in the same order, then the symbol count.
    for (size_t i = 0; ok && i < nodeCount; ++i) {
        HUFFMAN_NODE& node = nodes[i];
        if (node.kind == HUFFMAN_INNER_NODE) {
            continue;
        }
        uint32_t tag = 0;
        // The tag is checked before the payload is read because it sets the width: 24 bits for a
        // run length, 16 for the other leaves.
        ok = ReadChecked(stream, 2, &tag) && tag <= HUFFMAN_RUN_LEAF &&
             ReadChecked(stream, tag == HUFFMAN_RUN_LEAF ? 24 : 16, &node.value);
        node.kind = static_cast<uint8_t>(tag);
    }
    uint32_t symbolCount = 0;
    ok = ok && ReadChecked(stream, 32, &symbolCount);
    if (!ok) {
        // nodes_ and root_ are still null from Clear, so a failed read leaves a decoder without a
        // tree.
        FreeMemory(nodes);
        return 0;
    }
    nodes_ = nodes;
    // Pre-order puts the root first, so the start of the block is also the root.
    root_ = nodes;
    return symbolCount;
}

const HUFFMAN_NODE* HUFFMAN_DECODER::WalkToLeaf(BIT_STREAM& stream) const {
    const HUFFMAN_NODE* node = root_;
    // If the root is itself a leaf, this returns it without consuming a bit.
    while (node->kind == HUFFMAN_INNER_NODE) {
        node = stream.ReadBits(1) ? node->right : node->left;
    }
    return node;
}

uint32_t HUFFMAN_DECODER::DecodeUntil(BIT_STREAM& stream, uint16_t* output, uint32_t maxCount,
                                      uint16_t terminator) {
    if (!root_) {
        return 0;
    }
    uint32_t produced = 0;
    while (produced < maxCount) {
        const HUFFMAN_NODE* leaf = WalkToLeaf(stream);
        if (leaf->kind == HUFFMAN_SYMBOL_LEAF) {
            output[produced++] = static_cast<uint16_t>(leaf->value);
            // The terminator is already stored, so it counts towards the returned length.
            if (leaf->value == terminator) {
                break;
            }
            continue;
        }
        // A run of length 0 would add nothing to `produced`, and in a tree of one leaf the loop
        // would then never end.
        if (leaf->kind != HUFFMAN_RUN_LEAF || leaf->value == 0) {
            break;
        }
        // When zero is the terminator, the first zero of a run ends the text; one is written and
        // the rest of the run is dropped.
        if (terminator == 0) {
            output[produced++] = 0;
            break;
        }
        // A run is cut at the output limit: a run of 5 with 3 places left writes 3 zeros, and the
        // other 2 are not carried into a later call.
        for (uint32_t n = leaf->value; n > 0 && produced < maxCount; --n) {
            output[produced++] = 0;
        }
    }
    return produced;
}

// Like DecodeUntil but with no terminator, so zeros are ordinary output and runs are written out
// in full up to `count`. A result below `count` means that there was no tree or that a leaf ended
// the data early.
uint32_t HUFFMAN_DECODER::Decode(BIT_STREAM& stream, uint16_t* output, uint32_t count) {
    if (!root_) {
        return 0;
    }
    uint32_t produced = 0;
    while (produced < count) {
        const HUFFMAN_NODE* leaf = WalkToLeaf(stream);
        if (leaf->kind == HUFFMAN_SYMBOL_LEAF) {
            output[produced++] = static_cast<uint16_t>(leaf->value);
            continue;
        }
        if (leaf->kind != HUFFMAN_RUN_LEAF || leaf->value == 0) {
            break;
        }
        for (uint32_t n = leaf->value; n > 0 && produced < count; --n) {
            output[produced++] = 0;
        }
    }
    return produced;
}
