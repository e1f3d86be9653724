// fuzz-libs: drivers
// The phrase-variants entry of the preload store ("random_voice"): read,
// then written again and used when the checksum holds.
#include "drivers/speech/phrase_variants.h"
#include "filesys/buffered_reader.h"
#include "filesys/memory_block_stream.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BUFFERED_READER reader(fuzz_input::NewStream(data, size), 64);
    PHRASE_VARIANTS variants;
    if (variants.ReadCache(reader)) {
        MEMORY_BLOCK_STREAM copy(256);
        variants.WriteCache(copy);
        for (const auto& entry : std::vector<PHRASE_VARIANTS::ENTRY>(variants.GetEntries())) {
            variants.Choose(entry.name, 7);
            variants.Choose(entry.name, 8);
        }
    }
    return 0;
}
