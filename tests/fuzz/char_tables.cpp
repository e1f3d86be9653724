// fuzz-libs: services
// The text-layout tables' files: the input read as each of the four text
// formats and as each binary cache, the caches written back and read
// again, and lookups over what was read.
#include <string>

#include "services/chartables/char_tables.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void Probe(RANGE_TABLE& table) {
    for (char16_t ch : {u'\0', u' ', u'(', u'A', u'\u0600', u'\u0E01', u'\uFFFF'}) table.Find(ch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RANGE_TABLE lineBreak(ParseLineBreakClass, u"", {});
    RANGE_TABLE directions(ParseDirectionClass, u"", {});
    MIRROR_TABLE mirror;
    NAMES_TABLE names;
    lineBreak.ParseText(bytes);
    directions.ParseText(bytes);
    mirror.ParseText(bytes);
    names.ParseText(bytes);
    Probe(lineBreak);
    Probe(directions);
    for (char16_t ch : {u'(', u')', u'\u2032', u'\u0E01'}) {
        mirror.Find(ch);
        names.Find(ch);
    }
    RANGE_TABLE cached(ParseLineBreakClass, u"", {});
    if (cached.ReadBinary(lineBreak.WriteBinary())) Probe(cached);
    cached.ReadBinary(bytes);
    Probe(cached);
    MIRROR_TABLE mirrorCache;
    mirrorCache.ReadBinary(bytes);
    mirrorCache.ReadBinary(mirror.WriteBinary());
    NAMES_TABLE namesCache;
    namesCache.ReadBinary(bytes);
    namesCache.ReadBinary(names.WriteBinary());
    namesCache.Find(0x2032);
    return 0;
}
