#include "kvcore/implementation/huffmandecoder_imp.h"

#include <memory>

#include "basic/huffman_decoder.h"
#include "basic/implementation_registry.h"

DEFINE_INTERFACE_NAME(IHUFFMANDECODER)

namespace {

class HUFFMANDECODER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new HUFFMANDECODER_IMP(); }
};

HUFFMANDECODER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IHUFFMANDECODER::NAME(), "HUFFMANDECODER_IMP");

// Each thread decodes into its own buffer, made on its first call and freed
// when the thread ends. It comes from the C++ heap: the program's allocator
// may already be gone when the main thread ends.
thread_local std::unique_ptr<uint16_t[]> t_symbols;

}  // namespace

const uint16_t* HUFFMANDECODER_IMP::DecodeSymbols(BIT_STREAM& stream, uint32_t* outCount) {
    HUFFMAN_DECODER decoder;
    const uint32_t count = decoder.ReadTree(stream);
    if (count > MAX_SYMBOLS) {
        return nullptr;
    }
    if (!t_symbols) {
        t_symbols.reset(new uint16_t[MAX_SYMBOLS]);
    }
    *outCount = decoder.Decode(stream, t_symbols.get(), count);
    return t_symbols.get();
}

uint32_t HUFFMANDECODER_IMP::GetMaxSymbols() { return MAX_SYMBOLS; }

HUFFMAN_DECODER* HUFFMANDECODER_IMP::CreateDecoder() { return new HUFFMAN_DECODER(); }
