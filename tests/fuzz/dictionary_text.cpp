// fuzz-libs: databind_localization
// Fuzz target of dictionary files: the input is read as configuration text
// and every section built into a dictionary (plain and with the long-text
// test), whose keys are then looked up and learned.
#include "basic/memory.h"
#include "basic/stream_encoding.h"
#include "config/config_text_node.h"
#include "databind/localization/dictionary.h"
#include "databind/localization/text_replacements.h"
#include "filesys/memory_image_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(AllocMemory(size + 1));
    if (size > 0) std::memcpy(copy, data, size);
    MEMORY_IMAGE_STREAM stream(copy, static_cast<int64_t>(size));
    CONFIG_TEXT_NODE root(WSTRING(), true);
    // Rejected lines are an expected outcome here; only crashes count.
    (void)root.Load(stream, DetectStreamEncoding(stream), nullptr, -1, WSTRING());

    TEXT_REPLACEMENTS replacements;
    replacements.Add(u"A", u"BB");
    replacements.Add(u"~", u"");
    for (const auto& child : root.GetChildren()) {
        for (bool longText : {false, true}) {
            DICTIONARY dictionary(&replacements, 0, longText);
            dictionary.AddSection(*child.second);
            const int32_t count = child.second->GetEntryCount();
            for (int32_t i = 0; i < count; ++i) {
                const TEXT_REF& key = child.second->GetEntry(i).key;
                std::string narrow;
                for (int32_t k = 0; k < key.GetLength(); ++k) narrow.push_back(static_cast<char>(key.GetText()[k]));
                dictionary.Find(narrow.data(), narrow.size());
                dictionary.Learn(narrow.data(), narrow.size());
                dictionary.Find(narrow.data(), narrow.size());
            }
        }
    }
    return 0;
}
