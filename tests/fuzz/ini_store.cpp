// fuzz-libs: config
// The narrow ini store: sections, groups, items and named constants.
#include "config/ini_store.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

INI_NAMED_CONSTANT g_constants[] = {
    {"ROTATE_90", 1048576, 0xFFFFFFFFu},
    {"ALPHA_PIXEL", 2, 0xFFFFFFFFu},
    {nullptr, 0, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_input::Text(data, size);
    INI_STORE store;
    store.SetNamedConstants(g_constants);
    store.Parse(text.c_str());
    store.GetStringPtr("", "key", "section");
    return 0;
}
