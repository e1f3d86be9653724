// fuzz-libs: filesys
// The file cache "FILECACHE" as the next start reads it back: the header,
// then each record's chunk checked and entered into the object cache, and
// the file indices its fingerprints got.
#include "filesys/file_cache.h"
#include "kvcore/implementation/cache_imp.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The object cache lives for the process, as in the program; each input
    // gets a file cache of its own, which drops its chunks when it goes.
    static CACHE_IMP* const objects = new CACHE_IMP;
    FILECACHE* cache = FILECACHE::Create();
    cache->LoadStream(fuzz_input::NewStream(data, size));
    for (uint32_t index = 1; index <= cache->GetFileCount(); ++index) {
        HASH128 fingerprint;
        if (cache->GetFingerprintOfIndex(index, &fingerprint)) objects->Contains(0, cache->MakeFileWord(index));
    }
    delete cache;
    return 0;
}
