// fuzz-libs: regional
// The content providers file and provider strings: the input read as a
// configuration text into the provider tables, which are then asked, and
// split as a provider string.
#include "basic/stream_encoding.h"
#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/config_text_node.h"
#include "regional/content_provider_repository.h"
#include "regional/content_provider_tables.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    CONFIG_FILE file(true);
    file.GetTextNode().Load(*stream, DetectStreamEncoding(*stream), nullptr, -1, WSTRING());
    CONTENT_PROVIDER_TABLES tables;
    tables.Read(file);
    const CSTRING key = CSTRING::ConstructLiteral("p");
    tables.GetCodeValue(tables.GetProviderCode(key));
    tables.GetProviderTail(key);
    tables.GetRegionMapping(key, key);
    CONTENT_PROVIDER_REPOSITORY::SplitProviderString(FromStd(WidenLatin1(fuzz_input::Text(data, size))));
    return 0;
}
