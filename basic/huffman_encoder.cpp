/*
 * Turns one symbol sequence into a Huffman tree and writes that tree and the codes as bits. The
 * constructor does all the building: it weighs symbols and zero runs, makes the leaves, merges
 * them into a tree and hands each leaf its code. After that nothing changes, and the const writers
 * only read the finished nodes. WriteTree and Encode are separate calls, and a reader needs the
 * tree first to make sense of the codes.
 */
#include "basic/huffman_encoder.h"

#include <algorithm>
#include <map>
#include <vector>

#include "basic/bit_stream.h"

namespace {

// Base-4 digits of a 32-bit run length.
constexpr int POWER_COUNT = 16;
// 4^11: the largest power of 4 that a 24-bit run length holds.
constexpr int TOP_RUN_POWER = 11;

// Sends the low 32 bits first, so the part of the code nearest the root still leads. A 40-bit code
// goes out as 32 bits and then 8; a length of 0 writes nothing.
void WriteLongBits(BIT_STREAM& stream, uint64_t bits, uint32_t length) {
    if (length > 32) {
        stream.WriteBits(static_cast<uint32_t>(bits), 32);
        bits >>= 32;
        length -= 32;
    }
    if (length > 0) {
        stream.WriteBits(static_cast<uint32_t>(bits), length);
    }
}

}  // namespace

// Owns the nodes that root_, zeroLeaf_ and both leaf indexes point into, so all of those pointers
// die with it.
struct HUFFMAN_ENCODER::TABLES {
    // Every node; reserved to its final size so the pointers stay valid.
    std::vector<HUFFMAN_NODE> nodes;
    std::map<uint16_t, HUFFMAN_NODE*> symbolLeaves;
    // Ascending run length.
    std::vector<HUFFMAN_NODE*> runLeaves;
};

HUFFMAN_ENCODER::HUFFMAN_ENCODER(const uint16_t* symbols, uint32_t count)
    : symbolCount_(count), tables_(new TABLES) {
    // Symbol counts, and zero runs of 2 or more counted where they end.
    std::vector<uint32_t> counts(0x10000, 0);
    // Run length to the number of runs of exactly that length.
    std::map<uint32_t, uint32_t> runCounts;
    uint32_t run = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t symbol = symbols[i];
        ++counts[symbol];
        if (symbol == 0) {
            ++run;
            continue;
        }
        if (run >= 2) {
            ++runCounts[run];
        }
        run = 0;
    }
    // A run that reaches the end of the input has no later symbol to close it, so it is counted
    // here.
    if (run >= 2) {
        ++runCounts[run];
    }

    // Each run adds its base-4 digits to the weights of the powers of 4;
    // every power up to its highest digit gets an entry.
    uint64_t powerWeight[POWER_COUNT] = {};
    bool powerPresent[POWER_COUNT] = {};
    for (const auto& entry : runCounts) {
        uint32_t length = entry.first;
        for (int i = 0; length > 0; ++i, length /= 4) {
            // A run of 11 is 2 * 4 + 3. If it occurs 5 times, power 0 gains 15 and power 1 gains
            // 10.
            powerWeight[i] += static_cast<uint64_t>(length % 4) * entry.second;
            // Set for a zero digit too: a run of 16 has the digits 0, 0, 1, so the run leaf of 4
            // exists even with weight 0.
            powerPresent[i] = true;
        }
    }
    // Powers beyond 24 bits cannot be stored: their runs go out as 4^11 runs.
    for (int i = TOP_RUN_POWER + 1; i < POWER_COUNT; ++i) {
        if (powerPresent[i]) {
            powerPresent[TOP_RUN_POWER] = true;
            // One run of 4^12 equals four of 4^11, hence two bits of shift for each power above
            // the top.
            powerWeight[TOP_RUN_POWER] += powerWeight[i] << (2 * (i - TOP_RUN_POWER));
        }
    }

    // Starts at 1 for the zero leaf, which is added whether or not a zero occurs.
    size_t leafCount = 1;
    for (uint32_t symbol = 1; symbol < 0x10000; ++symbol) {
        leafCount += counts[symbol] != 0;
    }
    for (int i = 1; i <= TOP_RUN_POWER; ++i) {
        leafCount += powerPresent[i];
    }
    std::vector<HUFFMAN_NODE>& nodes = tables_->nodes;
    // A binary tree with n leaves has n - 1 inner nodes. One node more than reserved would move
    // the vector and leave every stored pointer dangling.
    nodes.reserve(2 * leafCount - 1);

    // Leaves in queue order: symbols ascending, the zero symbol, runs ascending.
    std::vector<HUFFMAN_NODE*> leaves;
    leaves.reserve(leafCount);
    auto addLeaf = [&](uint8_t kind, uint32_t value, uint64_t weight) {
        nodes.emplace_back();
        HUFFMAN_NODE* leaf = &nodes.back();
        leaf->kind = kind;
        leaf->value = value;
        leaf->weight = weight;
        leaves.push_back(leaf);
        return leaf;
    };
    for (uint32_t symbol = 1; symbol < 0x10000; ++symbol) {
        if (counts[symbol] != 0) {
            tables_->symbolLeaves[static_cast<uint16_t>(symbol)] =
                addLeaf(HUFFMAN_SYMBOL_LEAF, symbol, counts[symbol]);
        }
    }
    // counts[0] holds every zero, those inside runs included, and the runs' lowest digits come on
    // top. A single run of 5 gives 5 + 1 = 6.
    zeroLeaf_ = addLeaf(HUFFMAN_SYMBOL_LEAF, 0, static_cast<uint64_t>(counts[0]) + powerWeight[0]);
    tables_->symbolLeaves[0] = zeroLeaf_;
    for (int i = 1; i <= TOP_RUN_POWER; ++i) {
        if (powerPresent[i]) {
            tables_->runLeaves.push_back(addLeaf(HUFFMAN_RUN_LEAF, 1u << (2 * i), powerWeight[i]));
        }
    }

    // The queue ordered by weight, an equal weight behind the nodes already
    // there: leaves stably sorted, then the inner nodes in the order made
    // (their weights never fall), a leaf first on a tie.
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const HUFFMAN_NODE* a, const HUFFMAN_NODE* b) { return a->weight < b->weight; });
    std::vector<HUFFMAN_NODE*> inner;
    inner.reserve(leafCount);
    size_t nextLeaf = 0;
    size_t nextInner = 0;
    // Must be called only while a leaf or an inner node is left; the merge loop ensures this by
    // stopping at one.
    auto takeFirst = [&]() {
        if (nextLeaf < leaves.size() &&
            (nextInner == inner.size() || leaves[nextLeaf]->weight <= inner[nextInner]->weight)) {
            return leaves[nextLeaf++];
        }
        return inner[nextInner++];
    };
    // Each round takes two nodes and adds one. With leaf weights 1, 1, 2 the first round makes an
    // inner node of 2; the leaf of 2 wins the tie and becomes the root's left child.
    for (size_t left = leaves.size(); left > 1; --left) {
        HUFFMAN_NODE* a = takeFirst();
        HUFFMAN_NODE* b = takeFirst();
        nodes.emplace_back();
        HUFFMAN_NODE* node = &nodes.back();
        node->kind = HUFFMAN_INNER_NODE;
        node->left = a;
        node->right = b;
        node->weight = a->weight + b->weight;
        inner.push_back(node);
    }
    // Without merges the zero leaf is the root and its code has length 0, so encoding zeros writes
    // no bits.
    root_ = inner.empty() ? leaves.front() : inner.back();

    // Codes from the root: left keeps the bits, right adds 2^length.
    std::vector<HUFFMAN_NODE*> stack{root_};
    while (!stack.empty()) {
        HUFFMAN_NODE* node = stack.back();
        stack.pop_back();
        if (node->kind != HUFFMAN_INNER_NODE) {
            continue;
        }
        const uint8_t length = static_cast<uint8_t>(node->codeLength + 1);
        node->left->codeLength = length;
        node->left->codeBits = node->codeBits;
        node->right->codeLength = length;
        // The path right, left, right gives bits 1, then 1, then 1 + 4 = 5, with length 3.
        node->right->codeBits = node->codeBits | uint64_t{1} << node->codeLength;
        stack.push_back(node->right);
        stack.push_back(node->left);
    }
}

HUFFMAN_ENCODER::~HUFFMAN_ENCODER() { delete tables_; }

const HUFFMAN_NODE* HUFFMAN_ENCODER::FindSymbolLeaf(uint16_t symbol) const {
    const auto found = tables_->symbolLeaves.find(symbol);
    return found == tables_->symbolLeaves.end() ? nullptr : found->second;
}

const HUFFMAN_NODE* HUFFMAN_ENCODER::FindRunLeaf(uint32_t length) const {
    for (const HUFFMAN_NODE* leaf : tables_->runLeaves) {
        if (leaf->value == length) {
            return leaf;
        }
    }
    return nullptr;
}

// Collects the leaves while writing the shape, so the payloads follow in the order in which a
// reader meets the leaves. A tree of one symbol leaf takes 1 + 2 + 16 + 32 = 51 bits.
void HUFFMAN_ENCODER::WriteTree(BIT_STREAM& stream) const {
    std::vector<const HUFFMAN_NODE*> leaves;
    std::vector<const HUFFMAN_NODE*> stack{root_};
    while (!stack.empty()) {
        const HUFFMAN_NODE* node = stack.back();
        stack.pop_back();
        if (node->kind == HUFFMAN_INNER_NODE) {
            stream.WriteBits(1, 1);
            stack.push_back(node->right);
            // Pushed last so that it is popped first: the left subtree must be written whole
            // before the right one.
            stack.push_back(node->left);
        } else {
            stream.WriteBits(0, 1);
            leaves.push_back(node);
        }
    }
    for (const HUFFMAN_NODE* leaf : leaves) {
        stream.WriteBits(leaf->kind, 2);
        stream.WriteBits(leaf->value, leaf->kind == HUFFMAN_RUN_LEAF ? 24 : 16);
    }
    stream.WriteBits(symbolCount_, 32);
}

void HUFFMAN_ENCODER::WriteCode(BIT_STREAM& stream, const HUFFMAN_NODE* leaf) const {
    WriteLongBits(stream, leaf->codeBits, leaf->codeLength);
}

// Goes from the longest run leaf down, repeating each while it fits. With run leaves 4 and 16, 23
// zeros become 16, 4 and three single zeros.
void HUFFMAN_ENCODER::WriteZeros(BIT_STREAM& stream, uint32_t zeros) const {
    const std::vector<HUFFMAN_NODE*>& runs = tables_->runLeaves;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        while ((*run)->value <= zeros) {
            WriteCode(stream, *run);
            zeros -= (*run)->value;
        }
    }
    for (; zeros > 0; --zeros) {
        WriteCode(stream, zeroLeaf_);
    }
}

void HUFFMAN_ENCODER::Encode(BIT_STREAM& stream, const uint16_t* symbols, uint32_t count) const {
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (symbols[i] == 0) {
            ++zeros;
            continue;
        }
        // The zeros held back must go out before this symbol to keep the sequence in order.
        WriteZeros(stream, zeros);
        zeros = 0;
        if (const HUFFMAN_NODE* leaf = FindSymbolLeaf(symbols[i])) {
            WriteCode(stream, leaf);
        }
    }
    WriteZeros(stream, zeros);
}
