// fuzz-libs: drivers
// An ".ogg" file played through its chain (Ogg source and Tremor decoder)
// to the end, then sought by time.
#include <memory>

#include "drivers/sound/ogg_decoder.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format_registry.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SOUND_FORMAT_REGISTRY formats;
    SOUND_BUFFER_POOL pool;
    pool.SetDeviceFormat(2, 2, 44100, 4096);
    SOUND_GRAPH_PARTS parts;
    parts.pool = &pool;
    parts.formats = &formats;
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    SOUND_NODE_CHAIN chain;
    BuildOggChain(parts, stream.get(), 512, chain);
    auto* source = static_cast<SOUND_SOURCE*>(chain.GetHead());
    SOUND_POSITION position;
    source->SetPositionRecord(&position);
    source->Start();
    for (int i = 0; i < 100000 && !source->IsFinished(); ++i) source->Wake();
    source->Seek(100, 1);
    return 0;
}
