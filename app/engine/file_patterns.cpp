/*
 * Turns comma-separated wildcard lists into compiled expressions and searches paths with them. One
 * setting, read once and kept in a file-level variable, decides both whether expressions ignore
 * case and whether callers lower their paths. Expressions take the setting at compile time, so
 * forgetting the kept value does not change those already built.
 */
#include "app/engine/file_patterns.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/regex.h"
#include "basic/text_convert.h"
#include "basic/wide_runtime.h"

namespace {

// -1: not read yet.
int g_caseInsensitive = -1;

}  // namespace

PATTERN_LIST SplitPatternList(const WSTRING& text) {
    PATTERN_LIST parts;
    const char16_t* units = text.GetText();
    const int32_t n = text.GetLength();
    int32_t start = 0;
    // Runs one step past the last unit so that the end of the text closes the last part like a
    // comma. For "a,,b" the parts are [0,1) and [3,4); the empty one at 2 fails i > start.
    for (int32_t i = 0; i <= n; ++i) {
        if (i < n && units[i] != u',') continue;
        if (i > start) parts.push_back(WSTRING::ConstructFromChars(units + start, i - start));
        start = i + 1;
    }
    return parts;
}

WSTRING JoinPatternList(const PATTERN_LIST& patterns) {
    WSTRING joined;
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (i > 0) joined.AppendChar(u',');
        joined.AppendChars(patterns[i].GetText(), patterns[i].GetLength());
    }
    return joined;
}

bool CompileFilePatterns(REGEX_LIST& regexList, const PATTERN_LIST& patternList) {
    const uint32_t options = IsCaseInsensitivePatterns() ? 0x1u : 0u;
    bool ok = true;
    for (const WSTRING& pattern : patternList) {
        std::unique_ptr<REGEX> regex(new REGEX());
        if (!regex->Compile(WildcardToRegex(pattern), options)) {
            LOG(mergebox, 1, "Invalid file pattern <%s>: %s", WideToUtf8(pattern.GetText()).GetText(),
                WideToUtf8(regex->GetErrorText().GetText()).GetText());
            ok = false;
            // Goes on after a bad pattern so that one run logs them all.
            continue;
        }
        regexList.push_back(std::move(regex));
    }
    return ok;
}

bool AnyPatternMatches(const REGEX_LIST& regexList, const WSTRING& path) {
    for (const std::unique_ptr<REGEX>& regex : regexList) {
        if (regex->Matches(path)) return true;
    }
    // An empty list matches nothing: as excludes it drops no file, as includes it selects none.
    return false;
}

bool IsCaseInsensitivePatterns() {
    if (g_caseInsensitive < 0) {
        // A missing setting is kept as 0 and is not looked up again.
        g_caseInsensitive = ReadConfigBool(u"interface", u"case_insensitive_patterns", false) ? 1 : 0;
    }
    return g_caseInsensitive == 1;
}

void ForgetCaseInsensitivePatterns() { g_caseInsensitive = -1; }

WSTRING LowerCasePath(const WSTRING& path) {
    WSTRING lower = path;
    // Replaces unit for unit, so the length never changes; CreateFileDataList relies on that when
    // it cuts the base folder off.
    for (int32_t i = 0; i < lower.GetLength(); ++i) lower.SetAt(i, towlower16(lower.GetText()[i]));
    return lower;
}
