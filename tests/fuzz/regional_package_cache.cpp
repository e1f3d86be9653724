// fuzz-libs: regional
// The preload files of package discovery ("lang_key", "voice_key") after
// their header: the count and the records, read as languages and as
// voices; every text read keeps at most 1023 characters.
#include <cstdlib>

#include "filesys/buffered_reader.h"
#include "regional/package_cache.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

template <typename ENTRY, typename READ, typename CHECK>
void ReadAll(const uint8_t* data, size_t size, READ read, CHECK check) {
    BUFFERED_READER reader(fuzz_input::NewStream(data, size), 64);
    uint32_t count = 0;
    if (!package_cache::ReadCount(reader, count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        ENTRY entry;
        if (!read(reader, entry)) return;
        check(entry);
    }
}

bool Fits(int32_t length) { return length >= 0 && length <= package_cache::MAX_TEXT; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadAll<package_cache::LANGUAGE_ENTRY>(
        data, size,
        [](BUFFERED_READER& reader, package_cache::LANGUAGE_ENTRY& entry) {
            return package_cache::ReadLanguage(reader, entry);
        },
        [](const package_cache::LANGUAGE_ENTRY& entry) { Check(Fits(entry.key.GetLength())); });
    ReadAll<package_cache::VOICE_ENTRY>(
        data, size,
        [](BUFFERED_READER& reader, package_cache::VOICE_ENTRY& entry) {
            return package_cache::ReadVoice(reader, entry);
        },
        [](const package_cache::VOICE_ENTRY& entry) {
            Check(Fits(entry.key.GetLength()) && Fits(entry.langKey.GetLength()) && Fits(entry.sex.GetLength()) &&
                  Fits(entry.ttsLangName.GetLength()));
        });
    return 0;
}
