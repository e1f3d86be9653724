// fuzz-libs: services
// The description files: the input read as a ".dsc" file, then as a
// template, expanded with every description read.
#include "services/resources/descriptions.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    DESCRIPTION_TABLE table;
    ReadDescriptionFile(*stream, table);
    const std::u16string text = DecodeDescriptionTemplate(data, size);
    for (const auto& entry : table) {
        IsSafeTemplateName(entry.second.templateName);
        ExpandDescription(text, entry.second);
    }
    return 0;
}
