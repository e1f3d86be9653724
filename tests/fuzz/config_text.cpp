// fuzz-libs: config
// The configuration text reader: one file in any encoding, includes
// refused (no opener).
#include "basic/stream_encoding.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    CONFIG_FILE file(false);
    file.GetTextNode().Load(*stream, DetectStreamEncoding(*stream), nullptr, -1, WSTRING());
    WSTRING value;
    file.GetString(WSTRING::ConstructLiteral(u"purpose"), value);
    return 0;
}
