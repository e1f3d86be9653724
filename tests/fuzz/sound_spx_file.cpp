// fuzz-libs: drivers
// A ".spx" prompt played through its chain (Speex source and decoder) to
// the end, and fed to a stream decoder in pieces of 7 bytes.
#include <memory>

#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format_registry.h"
#include "drivers/sound/file_sound_source.h"
#include "drivers/sound/speex_decoder.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SOUND_FORMAT_REGISTRY formats;
    SOUND_BUFFER_POOL pool;
    pool.SetDeviceFormat(2, 2, 22050, 512);
    SOUND_GRAPH_PARTS parts;
    parts.pool = &pool;
    parts.formats = &formats;
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    SOUND_NODE_CHAIN chain;
    BuildSpeexChain(parts, stream.get(), chain);
    auto* source = static_cast<SOUND_SOURCE*>(chain.GetHead());
    source->Start();
    for (int i = 0; i < 100000 && !source->IsFinished(); ++i) source->Wake();
    chain.DestroyAll();
    SPEEX_STREAM_DECODER decoder(parts);
    for (size_t at = 0; at < size; at += 7) {
        const size_t piece = size - at < 7 ? size - at : 7;
        decoder.Feed(data + at, static_cast<int32_t>(piece));
        while (decoder.NextDecoded()) {
        }
    }
    return 0;
}
