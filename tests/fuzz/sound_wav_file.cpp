// fuzz-libs: drivers
// A ".wav" file played through its chain (WAV source and decoder) to the
// end, on a seekable stream and on one that is read only forward.
#include <memory>

#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format_registry.h"
#include "drivers/sound/wav_reader.h"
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
    BuildWavChain(parts, stream.get(), 16, chain);
    auto* source = static_cast<SOUND_SOURCE*>(chain.GetHead());
    SOUND_POSITION position;
    source->SetPositionRecord(&position);
    source->Start();
    for (int i = 0; i < 100000 && !source->IsFinished(); ++i) source->Wake();
    source->Seek(500, 1);
    source->Seek(50, 2);
    chain.DestroyAll();
    std::unique_ptr<FILE_STREAM> again(fuzz_input::NewStream(data, size));
    WAV_INFO info;
    ReadWavHeader(info, *again, formats);
    return 0;
}
