/*
 * Checks how configuration values are read through a lookup that the test installs. Text comes
 * straight from the lookup's GetText, while numbers and flags go through its GetInt, which in the
 * base class works from the text. The fallback is returned when no lookup is installed, the key is
 * absent or the text is no valid number.
 */
#include "basic/config_text_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A lookup over a map of "section/key" to text.
class MAP_LOOKUP : public CONFIG_TEXT_LOOKUP {
public:
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        std::u16string name(section.GetText());
        name += u'/';
        name += key.GetText();
        const auto found = texts.find(name);
        if (found == texts.end()) return false;
        *value = WSTRING::ConstructCopy(found->second.c_str());
        return true;
    }
    std::map<std::u16string, std::u16string> texts;
};

// A lookup that answers integers by its own rule.
class LAYERED_LOOKUP : public MAP_LOOKUP {
public:
    // Answers 5 whatever the text says, so a test can tell whether a number came from here or from
    // parsing the text.
    bool GetInt(const WSTRING&, const WSTRING&, int32_t* value) override {
        *value = 5;
        return true;
    }
};

class ConfigTextLookup : public testing::Test {
protected:
    // The lookups are locals of the test bodies and are gone by now, so the installed pointer must
    // be cleared before another test reads through it.
    void TearDown() override { SetConfigTextLookup(nullptr); }
};

TEST_F(ConfigTextLookup, NumbersAndFlagsUseTheSettingsIntegerForm) {
    EXPECT_EQ(ReadConfigInt(u"s", u"n", 9), 9) << "no lookup installed";
    EXPECT_TRUE(ReadConfigBool(u"s", u"n", true));

    MAP_LOOKUP lookup;
    SetConfigTextLookup(&lookup);
    struct Case {
        const char16_t* text;
        int32_t number;  // -99: the fallback
        bool flag;       // with fallback false
    };
    // Both 0x and a bare x mark hexadecimal, but 0X doesn't. Trailing letters spoil the number,
    // and the word "true" is no flag: a flag is a number other than 0.
    const Case cases[] = {
        {u"0x1F", 31, true}, {u"x1F", 31, true},  {u" 12", 12, true}, {u"0", 0, false},
        {u"12a", -99, false}, {u"true", -99, false}, {u"", -99, false}, {u"0X1F", -99, false},
    };
    for (const Case& c : cases) {
        lookup.texts[u"s/n"] = c.text;
        EXPECT_EQ(ReadConfigInt(u"s", u"n", -99), c.number) << "case " << (&c - cases);
        EXPECT_EQ(ReadConfigBool(u"s", u"n", false), c.flag) << "case " << (&c - cases);
    }
    lookup.texts.clear();
    EXPECT_EQ(ReadConfigInt(u"s", u"n", -99), -99) << "absent";
}

TEST_F(ConfigTextLookup, NumbersComeFromTheLookupsOwnIntegerRead) {
    LAYERED_LOOKUP lookup;
    lookup.texts[u"s/n"] = u"abc";
    SetConfigTextLookup(&lookup);
    EXPECT_EQ(ReadConfigInt(u"s", u"n", -99), 5);
    EXPECT_TRUE(ReadConfigBool(u"s", u"n", false));
    WSTRING text;
    ASSERT_TRUE(ReadConfigText(u"s", u"n", &text));
    EXPECT_EQ(std::u16string(text.GetText()), u"abc");
}

}  // namespace
