// fuzz-libs: drivers
// The random-words table of a voice package ("config/random.txt"), then a
// replacement with it.
#include "drivers/speech/random_words.h"
#include "filesys/file_stream.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

namespace {

uint32_t Counter() {
    static uint32_t next = 0;
    return next++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    RANDOM_WORDS table;
    table.Read(*stream);
    WSTRING text = WSTRING::ConstructLiteral(u"Turn left, then right.. keep LEFT");
    table.Replace(&text, &Counter);
    return 0;
}
