// IHUFFMANDECODER: decodes what IHUFFMANENCODER wrote.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class BIT_STREAM;
class HUFFMAN_DECODER;

class IHUFFMANDECODER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Reads a tree and decodes the sequence it announces into the calling
    // thread's buffer of GetMaxSymbols() symbols, which stays valid until
    // the thread's next call. Null (outCount untouched) when the sequence
    // is longer than the buffer; otherwise *outCount is the number decoded.
    virtual const uint16_t* DecodeSymbols(BIT_STREAM& stream, uint32_t* outCount) = 0;
    // 16,384.
    virtual uint32_t GetMaxSymbols() = 0;
    // A decoder without a tree; the caller deletes it.
    virtual HUFFMAN_DECODER* CreateDecoder() = 0;
};
