// HUFFMANENCODER_IMP: the registered implementation of IHUFFMANENCODER.
#pragma once

#include "kvcore/interface/ihuffmanencoder.h"

class HUFFMANENCODER_IMP : public IHUFFMANENCODER {
public:
    void EncodeSymbols(BIT_STREAM& stream, const uint16_t* symbols, uint32_t count) override;
    // Builds the code from these symbols at once and hands out a new object on each call.
    HUFFMAN_ENCODER* CreateEncoder(const uint16_t* symbols, uint32_t count) override;
};
