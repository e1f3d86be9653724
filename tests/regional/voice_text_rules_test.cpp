// A voice's text rules read from its package: which rules file is read,
// the three kinds of line, the first equivalence of a word, and voices
// that get no rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/text_types.h"
#include "regional/voice_record.h"
#include "regional/voice_text_rules.h"
#include "tests/regional/regional_test_support.h"
#include "tests/support/log_capture.h"

namespace voice_text_rules_test {

namespace {

using regional_test::StoredZip;
using regional_test::Utf16Le;

using ENTRIES = std::vector<std::pair<std::string, std::string>>;

// Each test packs its own voices into zip packages and opens them, so the rules under test come
// out of a real package through LoadTextRules, and their effect is seen in the text that Spoken
// gives back.
class VoiceTextRulesTest : public regional_test::RegionalTest {
protected:
    // An opened voice whose package holds the rules files given (UTF-16).
    std::unique_ptr<VOICE_RECORD> Voice(const std::u16string& info, const std::vector<std::pair<std::string, std::u16string>>& files) {
        // The caller's info lands inside the [info] section, after voicekey, so u"luavoice=1"
        // becomes one more key of that section and u"" just leaves a blank line.
        ENTRIES entries = {{"info.ini", Utf16Le(u"[info]\r\nvoicekey=k\r\n" + info + u"\r\n", true)}};
        for (const auto& file : files) entries.push_back({"config/" + file.first, Utf16Le(file.second, true)});
        // The counter gives each voice of a test its own package (voice/r0.zip, then
        // voice/r1.zip), so a later one doesn't overwrite the file of a voice still in use.
        const std::string name = "voice/r" + std::to_string(next_++) + ".zip";
        WriteContent(name, StoredZip(entries));
        auto voice = std::make_unique<VOICE_RECORD>(FromStd(WidenLatin1(name)));
        // Opening comes first because LoadTextRules gives an unloaded voice no rules, as
        // VoicesWithoutRules checks.
        voice->EnsureLoaded();
        EXPECT_TRUE(voice->IsValid());
        return voice;
    }
    // Apply rewrites its argument in place, so it works on a copy and the caller's text stays as
    // it was.
    static std::u16string Spoken(VOICE_RECORD& voice, const std::u16string& text) {
        WSTRING changed = FromStd(text);
        voice.GetTextRules().Apply(changed);
        return ToStd(changed);
    }

    int next_ = 0;
};

TEST_F(VoiceTextRulesTest, TheRulesFileIsChosenAndReported) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::u16string>> files;
        std::u16string said;  // "a b c" said
        std::vector<std::string> logged;
    };
    // The two files change different words, so the result tells which was read: rules.txt turns
    // "a" into "one", rules2.txt turns "b" into "two". With both present "a" stays, so rules2.txt
    // replaces rules.txt and isn't merged with it. With neither, rules.txt is still named in the
    // log before the warning.
    const Case cases[] = {
        {"rules.txt", {{"rules.txt", u"a==one\r\n"}}, u"one b c", {"Use rules.txt"}},
        {"rules2.txt", {{"rules2.txt", u"b==two\r\n"}}, u"a two c", {"Use rules2.txt"}},
        {"both: only rules2.txt", {{"rules.txt", u"a==one\r\n"}, {"rules2.txt", u"b==two\r\n"}}, u"a two c",
         {"Use rules2.txt"}},
        {"none", {}, u"a b c", {"Use rules.txt", "Warning: There are not rules.txt nor rules2.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<VOICE_RECORD> voice = Voice(u"", c.files);
        // Capturing starts after the voice is open, so only what LoadTextRules logs is compared.
        test_support::LOG_CAPTURE log("rules");
        LoadTextRules(*voice);
        EXPECT_EQ(Spoken(*voice, u"a b c"), c.said);
        std::vector<std::string> logged;
        for (const auto& line : log.Lines()) {
            // The line that begins with "Warning:" is expected at this level too.
            EXPECT_EQ(line.level, 3);
            logged.push_back(line.text);
        }
        EXPECT_EQ(logged, c.logged);
    }
}

TEST_F(VoiceTextRulesTest, LinesOfTheThreeKinds) {
    std::unique_ptr<VOICE_RECORD> voice = Voice(u"",
                                                {{"rules.txt",
                                                  u"str.==street;abbreviation\r\n"
                                                  u"St.==saint\r\n"
                                                  u"ST==stone\r\n"
                                                  u"# a comment==is an equivalence too\r\n"
                                                  u":berlin/(\\d+)/-->\"#\\1\"\r\n"
                                                  u"/x(y+)/-->\"\\1\\1\"\r\n"
                                                  u"anything else\r\n"}});
    LoadTextRules(*voice);
    struct Case {
        std::u16string text;
        std::u16string said;
    };
    // "St." matches "st" without its dot and in another case, and wins over the later "ST". The
    // text after the semicolon in the first rule isn't spoken. In "Berlin 12 xyy" the groups
    // capture "12" and "yy", giving "#12" and "yyyy"; the :berlin rule leaves the 12 beside
    // Potsdam alone.
    const Case cases[] = {
        {u"Main str. 5", u"Main street  5"},
        {u"st George", u"saint George"},  // the first equivalence of a word counts
        {u"Berlin 12 xyy", u"Berlin #12 yyyy"},
        {u"Potsdam 12 xy", u"Potsdam 12 yy"},
        {u"anything else", u"anything else"},
    };
    for (const Case& c : cases) EXPECT_EQ(Spoken(*voice, c.text), c.said);
}

TEST_F(VoiceTextRulesTest, VoicesWithoutRules) {
    // The package does hold a rules.txt, so the zero count below comes from luavoice=1 and not
    // from a missing file.
    std::unique_ptr<VOICE_RECORD> scripted = Voice(u"luavoice=1", {{"rules.txt", u"a==one\r\n"}});
    test_support::LOG_CAPTURE log("rules");
    LoadTextRules(*scripted);
    EXPECT_EQ(scripted->GetTextRules().GetRuleCount(), 0);
    EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();

    // Loading again empties the rules first; an unloaded voice gets none.
    std::unique_ptr<VOICE_RECORD> voice = Voice(u"", {{"rules.txt", u"a==one\r\n"}});
    LoadTextRules(*voice);
    LoadTextRules(*voice);
    // Without the emptying, the second load would bring the count to 2.
    EXPECT_EQ(voice->GetTextRules().GetRuleCount(), 1);
    voice->Unload();
    LoadTextRules(*voice);
    EXPECT_EQ(voice->GetTextRules().GetRuleCount(), 0);
}

}  // namespace

}  // namespace voice_text_rules_test
