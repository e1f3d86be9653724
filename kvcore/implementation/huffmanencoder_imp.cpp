/*
 * Builds a Huffman code from the very symbols to be written and puts its tree into the stream
 * ahead of them, because a decoder needs the tree before it can read a symbol.
 */
#include "kvcore/implementation/huffmanencoder_imp.h"

#include "basic/huffman_encoder.h"
#include "basic/implementation_registry.h"

DEFINE_INTERFACE_NAME(IHUFFMANENCODER)

namespace {

class HUFFMANENCODER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new HUFFMANENCODER_IMP(); }
};

HUFFMANENCODER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IHUFFMANENCODER::NAME(), "HUFFMANENCODER_IMP");

}  // namespace

void HUFFMANENCODER_IMP::EncodeSymbols(BIT_STREAM& stream, const uint16_t* symbols, uint32_t count) {
    const HUFFMAN_ENCODER encoder(symbols, count);
    encoder.WriteTree(stream);
    encoder.Encode(stream, symbols, count);
}

HUFFMAN_ENCODER* HUFFMANENCODER_IMP::CreateEncoder(const uint16_t* symbols, uint32_t count) {
    // Nothing here keeps or frees the new encoder.
    return new HUFFMAN_ENCODER(symbols, count);
}
