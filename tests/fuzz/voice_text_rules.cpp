// fuzz-libs: regional
// A voice's rules file: the input read as its lines into a rule list, which
// is then applied to a text and to the input itself.
#include "basic/text_types.h"
#include "regional/text_rules.h"
#include "regional/voice_text_rules.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<FILE_STREAM> stream(fuzz_input::NewStream(data, size));
    TEXT_RULE_LIST rules;
    ReadTextRules(*stream, rules);
    WSTRING text = WSTRING::ConstructLiteral(u"Main str. 5, st. Louis (Berlin) 12 km");
    rules.Apply(text);
    WSTRING input = FromStd(WidenLatin1(fuzz_input::Text(data, size)));
    rules.Apply(input);
    return 0;
}
