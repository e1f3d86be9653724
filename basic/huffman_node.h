// HUFFMAN_NODE: one node of the Huffman coder's tree over 16-bit symbols.
// Leaves are symbols or runs of zero symbols; inner nodes have two children
// (code bit 0 goes left, 1 goes right).
#pragma once

#include <cstdint>

enum : uint8_t {
    HUFFMAN_SYMBOL_LEAF = 0,
    HUFFMAN_RUN_LEAF = 1,
    HUFFMAN_INNER_NODE = 3,
};

struct HUFFMAN_NODE {
    uint32_t value = 0;  // a symbol leaf's symbol, a run leaf's run length
    HUFFMAN_NODE* left = nullptr;
    HUFFMAN_NODE* right = nullptr;
    uint64_t weight = 0;
    // The code, read root first from bit 0; codes stay below 64 bits because
    // weights are sums of 32-bit counts.
    uint64_t codeBits = 0;
    uint8_t codeLength = 0;
    uint8_t kind = HUFFMAN_SYMBOL_LEAF;
};
