// HUFFMAN_DECODER: reads a tree written by HUFFMAN_ENCODER::WriteTree and
// decodes symbols with it.
#pragma once

#include <cstdint>

#include "basic/huffman_node.h"

class BIT_STREAM;

class HUFFMAN_DECODER {
public:
    HUFFMAN_DECODER() = default;
    virtual ~HUFFMAN_DECODER();
    HUFFMAN_DECODER(const HUFFMAN_DECODER&) = delete;
    HUFFMAN_DECODER& operator=(const HUFFMAN_DECODER&) = delete;

    // Replaces the tree with the one at the stream's position and answers
    // the symbol count stored with it. A leaf tag other than 0 or 1, a
    // stream that ends inside the tree, or memory running out leaves no
    // tree and answers 0. The shape is walked without recursion, so a
    // corrupt stream cannot exhaust the stack.
    virtual uint32_t ReadTree(BIT_STREAM& stream);
    // Decodes until maxCount symbols are produced or the terminator value
    // has been produced (it is counted). With terminator 0 a run leaf gives
    // a single zero. Answers the number produced.
    virtual uint32_t DecodeUntil(BIT_STREAM& stream, uint16_t* output, uint32_t maxCount, uint16_t terminator);
    // Decodes count symbols; a run leaf gives as many zeros as still wanted,
    // up to its length. A run length of 0 stops. Answers the number produced.
    virtual uint32_t Decode(BIT_STREAM& stream, uint16_t* output, uint32_t count);

    // The tree's root, or null when there is none.
    const HUFFMAN_NODE* GetRoot() const { return root_; }

private:
    const HUFFMAN_NODE* WalkToLeaf(BIT_STREAM& stream) const;
    void Clear();

    HUFFMAN_NODE* nodes_ = nullptr;  // one block, the root first
    HUFFMAN_NODE* root_ = nullptr;
};
