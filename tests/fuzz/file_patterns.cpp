// fuzz-libs: mergebox_engine
// The file groups' wildcard lists: the first line (UTF-8) is a
// comma-separated pattern list, compiled to regular expressions; the rest
// is a path they are searched in.
#include "app/engine/file_patterns.h"
#include "basic/regex.h"
#include "basic/text_convert.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz_input::Text(data, size);
    const size_t lineEnd = text.find('\n');
    const std::string patterns = text.substr(0, lineEnd);
    const std::string path = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
    REGEX_LIST compiled;
    CompileFilePatterns(compiled, SplitPatternList(Utf8ToWString(patterns.c_str(), int32_t(patterns.size()))));
    AnyPatternMatches(compiled, Utf8ToWString(path.c_str(), int32_t(path.size())));
    return 0;
}
