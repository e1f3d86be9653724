// HUFFMANDECODER_IMP: the registered implementation of IHUFFMANDECODER.
#pragma once

#include "kvcore/interface/ihuffmandecoder.h"

class HUFFMANDECODER_IMP : public IHUFFMANDECODER {
public:
    static constexpr uint32_t MAX_SYMBOLS = 0x4000;

    // Returns null and leaves *outCount unwritten when the tree reports more than MAX_SYMBOLS;
    // otherwise the thread's next call overwrites the symbols.
    const uint16_t* DecodeSymbols(BIT_STREAM& stream, uint32_t* outCount) override;
    uint32_t GetMaxSymbols() override;
    HUFFMAN_DECODER* CreateDecoder() override;
};
