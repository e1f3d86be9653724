// The fuzz targets: each takes any bytes and must neither crash nor read
// or write out of bounds. FUZZ_TARGETS lists them by corpus folder name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

typedef void (*FUZZ_TARGET)(const uint8_t* data, size_t size);

struct FUZZ_TARGET_ENTRY {
    const char* name;  // the folder of its seed corpus
    FUZZ_TARGET run;
};

// A translated pattern (UTF-16LE, then the same bytes as narrow text) filled
// by the checked, the positional and the time-span formatters.
void FuzzTranslatedPattern(const uint8_t* data, size_t size);
// A dictionary file: read as configuration text, each section built into a
// dictionary, keys looked up and learned.
void FuzzDictionaryText(const uint8_t* data, size_t size);

constexpr FUZZ_TARGET_ENTRY FUZZ_TARGETS[] = {
    {"translated_pattern", &FuzzTranslatedPattern},
    {"dictionary_text", &FuzzDictionaryText},
};

}  // namespace fuzz
