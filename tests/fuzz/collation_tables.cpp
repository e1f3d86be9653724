// fuzz-libs: regional
// The collator's table files: the input read as a collation text, a
// character map with separators, removal characters, an equivalence text
// (alone and after an extension) and a cached collation table; the
// tables are then queried and the cache written back and read again.
#include <string>
#include <vector>

#include "regional/char_map_table.h"
#include "regional/collation_table.h"
#include "regional/equivalence_table.h"
#include "regional/table_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const std::u16string text = DecodeTableText(bytes);

    COLLATION_TABLE collation;
    collation.Parse(text);
    for (char16_t ch : {u'\0', u'a', u'\u00E4', u'\uFFFF'}) collation.Weight(ch);
    COLLATION_TABLE::STAMP stamp;
    COLLATION_TABLE cached;
    if (!cached.FromCache(bytes.data(), bytes.size(), &stamp)) cached.Clear();
    const std::vector<uint8_t> entry = collation.ToCache(stamp);
    cached.FromCache(entry.data(), entry.size(), &stamp);
    cached.Weight(u'a');

    const std::u16string separators = LeadingRun(text, 1023);
    LeadingRun(text, 15);
    CHAR_MAP_TABLE charMap;
    charMap.Parse(text, separators.substr(0, 8));
    std::u16string mapped = text.substr(0, 64);
    if (!mapped.empty()) charMap.GetMap().MapChars(&mapped[0], static_cast<int32_t>(mapped.size()), true);

    EQUIVALENCE_TABLE equivalences;
    equivalences.Parse(JoinEquivalenceTexts(nullptr, bytes));
    equivalences.Parse(JoinEquivalenceTexts(&bytes, bytes));
    equivalences.Find("ALL");
    return 0;
}
