// Text rules: phrase rules and abbreviation maps with their word bounds
// and the point after an abbreviation, the batching of single-word
// equivalences, regular-expression rules with and without a key, and a
// pattern that does not compile.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basic/text_types.h"
#include "regional/text_rules.h"
#include "tests/support/log_capture.h"

namespace text_rules_test {

namespace {

WSTRING W(const std::u16string& text) { return FromStd(text); }

using PAIRS = std::vector<std::pair<std::u16string, std::u16string>>;

// A list of equivalences, flushed.
void AddEquivalences(TEXT_RULE_LIST& rules, const PAIRS& pairs) {
    // AddRule only queues an equivalence. The Flush after the loop turns the queued pairs into
    // rules; without it the last ones would not apply.
    for (const auto& pair : pairs) rules.AddRule(TEXT_RULE_LIST::EQUIVALENCE, W(pair.first), W(pair.second));
    rules.Flush();
}

// Apply changes its text in place and returns the number of replacements, so it works on a copy
// here and the count is handed out only when asked for.
std::u16string Applied(TEXT_RULE_LIST& rules, const std::u16string& text, int32_t* count = nullptr) {
    WSTRING changed = W(text);
    const int32_t n = rules.Apply(changed);
    if (count) *count = n;
    return ToStd(changed);
}

TEST(TextRulesTest, EquivalencesReplaceWholeWordsOnly) {
    struct Case {
        const char* what;
        PAIRS pairs;
        std::u16string text;
        std::u16string result;
        int32_t count;
    };
    // A point right after a matched word becomes a blank, so "str. 5" gives two blanks before the
    // 5 and "Louis." gives one at the end. Replaced text is not searched again: "st" turned into
    // "st st" counts as 1.
    const Case cases[] = {
        {"the point after an abbreviation", {{u"str", u"street"}}, u"Main str. 5", u"Main street  5", 1},
        {"any case", {{u"str", u"street"}}, u"Main STR 5", u"Main street 5", 1},
        {"not inside a word", {{u"st", u"saint"}}, u"first st", u"first saint", 1},
        {"not at a word's start", {{u"st", u"saint"}}, u"stop", u"stop", 0},
        {"every occurrence", {{u"st", u"saint"}}, u"st/st-st", u"saint/saint-saint", 3},
        {"a replacement holding the word", {{u"st", u"st st"}}, u"st", u"st st", 1},
        {"a phrase of words", {{u"st louis", u"saint louis"}}, u"to St Louis.", u"to saint louis ", 1},
        {"an empty word replaces nothing", {{u"", u"x"}}, u"a b", u"a b", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEXT_RULE_LIST rules;
        AddEquivalences(rules, c.pairs);
        // Starts at -1 so that a count nobody wrote cannot pass for the 0 of the cases without a
        // match.
        int32_t count = -1;
        EXPECT_EQ(Applied(rules, c.text, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
}

TEST(TextRulesTest, RunsOfMoreThanFiveWordsBecomeOneMap) {
    // Five pairs are the largest run that still gives one rule per pair; the sixth pair below tips
    // the same words over into a single map.
    const PAIRS five = {{u"a", u"A"}, {u"bb", u"B"}, {u"c", u"C"}, {u"d", u"D"}, {u"e", u"E"}};
    PAIRS six = five;
    six.push_back({u"f", u"F"});
    struct Case {
        std::u16string text;
        std::u16string byPhrases;  // five pairs: a phrase rule each
        std::u16string byMap;      // six pairs: one map
    };
    // In "a. x" the phrase rule blanks the point and keeps the blank behind it, while the map
    // folds both into one. In "a.x" the point stands alone, so the map leaves it. The comma and
    // blank after "BB" stay in both forms.
    const Case cases[] = {
        {u"a. x", u"A  x", u"A x"},      // the map turns only a two-character run into a blank
        {u"a.x", u"A x", u"A.x"},        //
        {u"BB, c!", u"B, C!", u"B, C!"}, //
        {u"abc", u"abc", u"abc"},
    };
    TEXT_RULE_LIST phrases;
    AddEquivalences(phrases, five);
    EXPECT_EQ(phrases.GetRuleCount(), 5);
    TEXT_RULE_LIST map;
    AddEquivalences(map, six);
    EXPECT_EQ(map.GetRuleCount(), 1);
    for (const Case& c : cases) {
        EXPECT_EQ(Applied(phrases, c.text), c.byPhrases);
        EXPECT_EQ(Applied(map, c.text), c.byMap);
    }
    // In a map, the first pair of a word counts.
    TEXT_RULE_LIST twice;
    PAIRS repeated = six;
    // "A" is the same word as "a" because case does not count. With seven pairs the list is still
    // one map, and the later pair must not overwrite the earlier one.
    repeated.push_back({u"A", u"second"});
    AddEquivalences(twice, repeated);
    EXPECT_EQ(Applied(twice, u"a"), u"A");
}

TEST(TextRulesTest, RulesApplyInTheOrderTheyWereAdded) {
    TEXT_RULE_LIST rules;
    rules.AddRule(TEXT_RULE_LIST::EQUIVALENCE, W(u"a"), W(u"b"));
    // Adding a rule of another kind flushes the waiting equivalence first, which keeps the order.
    // Two rules exist at this point, so "a" goes to "b" and then "c"; the step to "d" only works
    // after the Flush below.
    rules.AddRule(TEXT_RULE_LIST::REPLACEMENT, W(u"b"), W(u"c"));
    rules.AddRule(TEXT_RULE_LIST::EQUIVALENCE, W(u"c"), W(u"d"));
    // Pending until flushed.
    EXPECT_EQ(rules.GetRuleCount(), 2);
    EXPECT_EQ(Applied(rules, u"a"), u"c");
    rules.Flush();
    EXPECT_EQ(rules.GetRuleCount(), 3);
    EXPECT_EQ(Applied(rules, u"a"), u"d");
    rules.Clear();
    EXPECT_EQ(rules.GetRuleCount(), 0);
    EXPECT_EQ(Applied(rules, u"a"), u"a");
}

TEST(TextRulesTest, RegularExpressionRules) {
    struct Case {
        const char* what;
        TEXT_RULE_LIST::KIND kind;
        std::u16string pattern;
        std::u16string replacement;
        std::u16string key;
        std::u16string text;
        std::u16string result;
        int32_t count;
    };
    // A keyed rule is tried only on texts that hold its key, compared without case. "Potsdam 5"
    // lacks "berlin" and keeps its number; "BERLIN 5" has it, and only the match of the pattern is
    // replaced.
    const Case cases[] = {
        {"first group", TEXT_RULE_LIST::REPLACEMENT, u"(\\d+) km", u"\\1 kilometres", u"", u"5 km, 7 km",
         u"5 kilometres, 7 kilometres", 2},
        {"no match", TEXT_RULE_LIST::REPLACEMENT, u"(\\d+) km", u"\\1 kilometres", u"", u"far", u"far", 0},
        {"key absent", TEXT_RULE_LIST::KEYED_REPLACEMENT, u"(\\d+)", u"#\\1", u"berlin", u"Potsdam 5", u"Potsdam 5",
         0},
        {"key in any case", TEXT_RULE_LIST::KEYED_REPLACEMENT, u"(\\d+)", u"#\\1", u"berlin", u"BERLIN 5",
         u"BERLIN #5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEXT_RULE_LIST rules;
        // No Flush is needed here: regular-expression rules join the list at once, unlike
        // equivalences.
        rules.AddRule(c.kind, W(c.pattern), W(c.replacement), W(c.key));
        int32_t count = -1;
        EXPECT_EQ(Applied(rules, c.text, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
}

TEST(TextRulesTest, APatternThatDoesNotCompileIsLoggedAndMatchesNothing) {
    // The capture must exist before the rules are added, since the messages are already expected
    // before Apply is first called.
    test_support::LOG_CAPTURE log("tts");
    TEXT_RULE_LIST rules;
    rules.AddRule(TEXT_RULE_LIST::REPLACEMENT, W(u"(a"), W(u"b"));
    rules.AddRule(TEXT_RULE_LIST::KEYED_REPLACEMENT, W(u"[a"), W(u"b"), W(u"a"));
    EXPECT_EQ(log.Count("tts", 2, "Invalid regexp: (a"), 1) << log.Dump();
    EXPECT_EQ(log.Count("tts", 2, "Invalid regexp: [a"), 1) << log.Dump();
    // A rule with a bad pattern still takes its place in the list; it just never matches.
    EXPECT_EQ(rules.GetRuleCount(), 2);
    int32_t count = -1;
    // The text holds the key "a", so the keyed rule is not passed over merely for a missing key.
    EXPECT_EQ(Applied(rules, u"(a [a"), u"(a [a");
    EXPECT_EQ(Applied(rules, u"(a [a", &count), u"(a [a");
    EXPECT_EQ(count, 0);
}

TEST(TextRulesTest, TheFifteenSeparators) {
    const std::u16string separators = u" .,:+-!?()\\/[]=";
    // The range runs past one byte on purpose: 0x12E has the low byte of the point, 0x2E, and must
    // not be taken for a separator.
    for (char16_t c = 0; c < 0x300; ++c) {
        EXPECT_EQ(IsTextRuleSeparator(c), separators.find(c) != std::u16string::npos) << int(c);
    }
}

}  // namespace

}  // namespace text_rules_test
