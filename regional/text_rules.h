// Text rules of a voice: rewrite a text before it is spoken, rule after
// rule. Phrase rules and abbreviation maps replace whole words (bounded by
// the 15 separators, IsTextRuleSeparator) without regard to case, and a
// '.' right after a replaced abbreviation becomes a blank; regular
// expression rules replace every match, "\1" in the replacement standing
// for the first group; a keyed one only acts on texts that contain its key.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/kvstring.h"
#include "basic/regex.h"

// Blank, '.', ',', ':', '+', '-', '!', '?', '(', ')', '\', '/', '[', ']', '='.
bool IsTextRuleSeparator(char16_t character);

class TEXT_RULE {
public:
    virtual ~TEXT_RULE() = default;
    // Rewrites the text in place; the number of replacements made.
    virtual int32_t Apply(WSTRING& text) = 0;
};

// Every whole-word occurrence of a phrase (one word or several).
class PHRASE_RULE : public TEXT_RULE {
public:
    PHRASE_RULE(const WSTRING& phrase, const WSTRING& replacement);
    int32_t Apply(WSTRING& text) override;

private:
    std::u16string phrase_;  // lower case
    std::u16string replacement_;
};

// Single words looked up, lower-cased, in a map; a separator run of
// exactly two characters that starts with '.' after a replaced word
// becomes one blank.
class ABBREVIATION_MAP_RULE : public TEXT_RULE {
public:
    // Pairs of lower-case word and replacement; the first of a word counts.
    explicit ABBREVIATION_MAP_RULE(const std::vector<std::pair<WSTRING, WSTRING>>& pairs);
    int32_t Apply(WSTRING& text) override;

private:
    std::map<std::u16string, std::u16string> words_;
};

// Every match of a pattern. A pattern that does not compile is logged
// ("Invalid regexp: %s", channel "tts") and replaces nothing.
class REGEX_RULE : public TEXT_RULE {
public:
    REGEX_RULE(const WSTRING& pattern, const WSTRING& replacement);
    int32_t Apply(WSTRING& text) override;

private:
    REGEX pattern_;
    WSTRING replacement_;
};

// A regular expression rule for texts that contain the key (any case).
class KEYED_REGEX_RULE : public REGEX_RULE {
public:
    KEYED_REGEX_RULE(const WSTRING& pattern, const WSTRING& replacement, const WSTRING& key);
    int32_t Apply(WSTRING& text) override;

private:
    std::u16string key_;  // lower case
};

// A voice's rules in the order they were added. Single-word equivalences
// wait as pending pairs until the next other rule or Flush: a run of more
// than five becomes one abbreviation map, a shorter run one phrase rule
// per pair.
class TEXT_RULE_LIST {
public:
    enum KIND : int32_t { EQUIVALENCE = 1, REPLACEMENT = 2, KEYED_REPLACEMENT = 3 };
    static constexpr int32_t BATCH_LIMIT = 5;

    // EQUIVALENCE: word a said as b; REPLACEMENT: pattern a replaced by b;
    // KEYED_REPLACEMENT: the same in texts that contain c.
    void AddRule(KIND kind, const WSTRING& a, const WSTRING& b, const WSTRING& c = WSTRING());
    // Turns the pending pairs into rules.
    void Flush();
    // Applies every rule in order; the sum of their counts.
    int32_t Apply(WSTRING& text);
    // Destroys every rule and forgets the pending pairs.
    void Clear();
    // The rules made so far (pending pairs not counted).
    int32_t GetRuleCount() const { return static_cast<int32_t>(rules_.size()); }

private:
    std::vector<std::unique_ptr<TEXT_RULE>> rules_;
    std::vector<std::pair<WSTRING, WSTRING>> pending_;
};
