// IHUFFMANENCODER: compresses sequences of 16-bit symbols with a Huffman
// code that has leaves for runs of zero symbols.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class BIT_STREAM;
class HUFFMAN_ENCODER;

class IHUFFMANENCODER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Makes a code from the symbols, writes its tree and then the symbols.
    virtual void EncodeSymbols(BIT_STREAM& stream, const uint16_t* symbols, uint32_t count) = 0;
    // A code made from the symbols; the caller deletes it.
    virtual HUFFMAN_ENCODER* CreateEncoder(const uint16_t* symbols, uint32_t count) = 0;
};
