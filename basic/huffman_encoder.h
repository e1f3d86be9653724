// HUFFMAN_ENCODER: a Huffman code made from one sequence of 16-bit
// symbols, with extra leaves for runs of zero symbols whose lengths are
// powers of 4, and its tree and code stream writers.
//
// Stream layout (bit stream, least significant bit first): the tree shape
// in pre-order (1 inner node, 0 leaf); the leaves' payloads left to right
// (2-bit tag 0 and a 16-bit symbol, or tag 1 and a 24-bit run length); the
// 32-bit symbol count; then the codes of the symbols.
#pragma once

#include <cstdint>

#include "basic/huffman_node.h"

class BIT_STREAM;

class HUFFMAN_ENCODER {
public:
    // Longest run leaf: run lengths are stored in 24 bits.
    static constexpr uint32_t MAX_RUN_LEAF = 1u << 22;  // 4^11

    // Counts the symbols and zero runs and builds the code.
    HUFFMAN_ENCODER(const uint16_t* symbols, uint32_t count);
    virtual ~HUFFMAN_ENCODER();
    HUFFMAN_ENCODER(const HUFFMAN_ENCODER&) = delete;
    HUFFMAN_ENCODER& operator=(const HUFFMAN_ENCODER&) = delete;

    // Writes the shape, the leaves' payloads and the symbol count.
    virtual void WriteTree(BIT_STREAM& stream) const;
    // Writes the codes of a symbol sequence. Zeros go out as the longest
    // run leaves that fit, the rest as zero symbols; a symbol without a
    // leaf writes nothing.
    virtual void Encode(BIT_STREAM& stream, const uint16_t* symbols, uint32_t count) const;

    uint32_t GetSymbolCount() const { return symbolCount_; }
    const HUFFMAN_NODE* GetRoot() const { return root_; }
    // The leaf of symbol 0, present in every code.
    const HUFFMAN_NODE* GetZeroLeaf() const { return zeroLeaf_; }
    // The leaf of a symbol (0 gives the zero leaf), or null.
    const HUFFMAN_NODE* FindSymbolLeaf(uint16_t symbol) const;
    // The run leaf of a length, or null.
    const HUFFMAN_NODE* FindRunLeaf(uint32_t length) const;

private:
    struct TABLES;

    void WriteCode(BIT_STREAM& stream, const HUFFMAN_NODE* leaf) const;
    void WriteZeros(BIT_STREAM& stream, uint32_t zeros) const;

    uint32_t symbolCount_;
    HUFFMAN_NODE* zeroLeaf_ = nullptr;
    HUFFMAN_NODE* root_ = nullptr;
    TABLES* tables_;
};
