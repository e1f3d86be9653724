/*
 * Rewrites text by an ordered list of rules: whole phrases, single words looked up in a map, and
 * regular expressions with or without a key. TEXT_RULE_LIST collects equivalences in pending_ and
 * turns them into rules in Flush, so those added last have no effect until Flush has run. Its
 * Apply lets each rule work on the result of the one before and adds up the replacements.
 */
#include "regional/text_rules.h"

#include <string>

#include "basic/char_case.h"
#include "basic/debug_logger.h"
#include "basic/text_types.h"

namespace {

const char16_t SEPARATORS[] = u" .,:+-!?()\\/[]=";

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text) c = ToLowerChar(c);
    return text;
}

// The first occurrence of the lower-case needle at or after start, without
// regard to case; npos when none (or the needle is empty).
size_t FindNoCase(const std::u16string& text, const std::u16string& needle, size_t start) {
    if (needle.empty() || needle.size() > text.size()) return std::u16string::npos;
    for (size_t at = start; at + needle.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < needle.size() && ToLowerChar(text[at + i]) == needle[i]) ++i;
        if (i == needle.size()) return at;
    }
    return std::u16string::npos;
}

// The text as alternating runs of separators and of other characters.
std::vector<std::u16string> SplitRuns(const std::u16string& text) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start < text.size()) {
        const bool separator = IsTextRuleSeparator(text[start]);
        size_t end = start + 1;
        while (end < text.size() && IsTextRuleSeparator(text[end]) == separator) ++end;
        parts.push_back(text.substr(start, end - start));
        start = end;
    }
    return parts;
}

}  // namespace

bool IsTextRuleSeparator(char16_t character) {
    for (const char16_t* s = SEPARATORS; *s; ++s) {
        if (*s == character) return true;
    }
    return false;
}

PHRASE_RULE::PHRASE_RULE(const WSTRING& phrase, const WSTRING& replacement)
    : phrase_(Lower(ToStd(phrase))), replacement_(ToStd(replacement)) {}

int32_t PHRASE_RULE::Apply(WSTRING& text) {
    std::u16string result = ToStd(text);
    int32_t count = 0;
    size_t position = 0;
    for (;;) {
        const size_t at = FindNoCase(result, phrase_, position);
        if (at == std::u16string::npos) break;
        const size_t end = at + phrase_.size();
        // A match counts only between separators or the ends of the text, so the phrase "dr" is
        // not replaced inside "drop".
        const bool alone = (at == 0 || IsTextRuleSeparator(result[at - 1])) &&
                           (end == result.size() || IsTextRuleSeparator(result[end]));
        if (!alone) {
            position = end;
            continue;
        }
        std::u16string rest = result.substr(end);
        // A dot right after the phrase is taken as part of the abbreviation: with "dr" for
        // "Doctor", "Dr.Who" becomes "Doctor Who".
        if (!rest.empty() && rest[0] == u'.') rest[0] = u' ';
        result = result.substr(0, at) + replacement_ + rest;
        ++count;
        // The search goes on after the inserted text; otherwise a replacement that contains the
        // phrase could be replaced again without end.
        position = at + replacement_.size();
    }
    if (count > 0) text = FromStd(result);
    return count;
}

ABBREVIATION_MAP_RULE::ABBREVIATION_MAP_RULE(const std::vector<std::pair<WSTRING, WSTRING>>& pairs) {
    for (const auto& pair : pairs) words_.emplace(Lower(ToStd(pair.first)), ToStd(pair.second));
}

int32_t ABBREVIATION_MAP_RULE::Apply(WSTRING& text) {
    std::vector<std::u16string> parts = SplitRuns(ToStd(text));
    int32_t count = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (IsTextRuleSeparator(parts[i][0])) continue;
        const auto found = words_.find(Lower(parts[i]));
        if (found == words_.end()) continue;
        parts[i] = found->second;
        ++count;
        // Only a run of exactly two separators that begins with a dot becomes one space: "Dr. Who"
        // splits into "Dr", ". " and "Who" and gives "Doctor Who". A single dot stays.
        if (i + 1 < parts.size() && parts[i + 1].size() == 2 && parts[i + 1][0] == u'.') parts[i + 1] = u" ";
    }
    if (count == 0) return 0;
    std::u16string joined;
    for (const std::u16string& part : parts) joined += part;
    text = FromStd(joined);
    return count;
}

REGEX_RULE::REGEX_RULE(const WSTRING& pattern, const WSTRING& replacement) : replacement_(replacement) {
    // A pattern that does not compile is logged and the rule stays in place; its Apply then
    // returns 0 and leaves the text alone.
    if (!pattern_.Compile(pattern, 0)) {
        const CSTRING text = WideToUtf8(pattern);
        LOG(tts, 2, "Invalid regexp: %s", text.GetText());
    }
}

int32_t REGEX_RULE::Apply(WSTRING& text) {
    if (!pattern_.IsValid()) return 0;
    const int32_t count = pattern_.Replace(text, replacement_);
    // A negative result counts as no replacement, so it cannot lower the sum in
    // TEXT_RULE_LIST::Apply.
    return count < 0 ? 0 : count;
}

KEYED_REGEX_RULE::KEYED_REGEX_RULE(const WSTRING& pattern, const WSTRING& replacement, const WSTRING& key)
    : REGEX_RULE(pattern, replacement), key_(Lower(ToStd(key))) {}

int32_t KEYED_REGEX_RULE::Apply(WSTRING& text) {
    // The expression runs only on text that contains the key in any letter case. An empty key is
    // never found, so such a rule does nothing.
    if (FindNoCase(ToStd(text), key_, 0) == std::u16string::npos) return 0;
    return REGEX_RULE::Apply(text);
}

void TEXT_RULE_LIST::AddRule(KIND kind, const WSTRING& a, const WSTRING& b, const WSTRING& c) {
    switch (kind) {
        case EQUIVALENCE:
            // "New York" splits into three runs and gets its own phrase rule, because the map rule
            // looks up one run at a time. Flushing first keeps the earlier pairs ahead of it.
            if (SplitRuns(ToStd(a)).size() > 2) {
                Flush();
                rules_.push_back(std::make_unique<PHRASE_RULE>(a, b));
            } else {
                pending_.emplace_back(a, b);
            }
            break;
        case REPLACEMENT:
            Flush();
            rules_.push_back(std::make_unique<REGEX_RULE>(a, b));
            break;
        case KEYED_REPLACEMENT:
            Flush();
            rules_.push_back(std::make_unique<KEYED_REGEX_RULE>(a, b, c));
            break;
    }
}

void TEXT_RULE_LIST::Flush() {
    // More than BATCH_LIMIT pairs share one map rule, which looks each word up once. Fewer become
    // phrase rules run one after another, so a later pair can also match what an earlier one
    // inserted.
    if (static_cast<int32_t>(pending_.size()) > BATCH_LIMIT) {
        rules_.push_back(std::make_unique<ABBREVIATION_MAP_RULE>(pending_));
    } else {
        for (const auto& pair : pending_) rules_.push_back(std::make_unique<PHRASE_RULE>(pair.first, pair.second));
    }
    pending_.clear();
}

int32_t TEXT_RULE_LIST::Apply(WSTRING& text) {
    int32_t count = 0;
    for (const auto& rule : rules_) count += rule->Apply(text);
    return count;
}

void TEXT_RULE_LIST::Clear() {
    rules_.clear();
    pending_.clear();
}
