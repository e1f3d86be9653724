// fuzz-libs: config
// The wide ini store, with and without case and unique keys: byte-order
// marks, UTF-16LE and narrow text, quoted values.
#include "config/wide_ini_store.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool strict : {false, true}) {
        WIDE_INI_STORE store(strict, strict);
        store.Parse(data, size);
        if (INI_GROUP* group = store.FindGroup(u"section", 0)) WIDE_INI_STORE::FindKey(group, u"key", 0);
    }
    return 0;
}
