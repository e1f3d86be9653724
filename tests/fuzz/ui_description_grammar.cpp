// fuzz-libs: ui_description_markup
// The description grammar and the definition loader over the input as one
// UI text: tags, heads, attributes, children, script and style blocks,
// conditional sections, modify and the definitions they file. Imports are
// read over and never open a file.
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/definition_loader.h"
#include "ui/description/ui_parser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser reads up to the first 0 byte or the end.
    const std::string text(reinterpret_cast<const char*>(data), size);
    KVUI_NAMESPACE* space = new KVUI_NAMESPACE(nullptr);
    {
        UI_PARSER parser(space);
        parser.SetFlags(parser.GetFlags() | UI_PARSER::NO_IMPORTS | UI_PARSER::OPTIONAL_INCLUDES);
        parser.UseText(text.data(), int32_t(text.size()));
        DEFINITION_LOADER loader(*space, parser);
        loader.Run();
    }
    space->Release();
    return 0;
}
