// Reading the panels: key sets and counts, smart keys, labels, phone keys
// and search keys; duplicates, excluded names and input methods; the
// language map.
#include "basic/some_model.h"
#include "basic/text_types.h"
#include "regional/language_record.h"
#include "regional/slots.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"
#include "tests/ui/screen/keyboard/keyboard_test_support.h"

namespace keyboard_test {
namespace {

using KeyboardPanelTest = KeyboardTest;

// The panel is found although the name is asked for in lower case. The sets are joined as plain,
// shift, alt, which puts A at index 3 and 1 at index 6, and availability has one entry for each of
// the nine keys.
TEST_F(KeyboardPanelTest, TheThreeKeySetsFormOneKeyStringAndItsModels) {
    UseFixturePanels();
    SOFTKEYMANAGER& manager = Start();
    SOFTKEY_PANEL* panel = manager.FindPanelByName(WSTRING::ConstructLiteral(u"us english (qwerty)"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->count, 9);
    EXPECT_EQ(panel->plainCount, 3);
    EXPECT_EQ(panel->shiftCount, 3);
    EXPECT_EQ(panel->altCount, 3);
    EXPECT_EQ(panel->availability, std::vector<int32_t>(9, 1));

    manager.ActivatePanel(panel, false, true);
    // The keys model carries the whole joined string, not just the plain set, while shift_keys and
    // alt_keys carry their own part of it. The name_orig model keeps the spelling of the panel
    // file.
    EXPECT_EQ(Text("keys"), u"abcABC123");
    EXPECT_EQ(Text("shift_keys"), u"ABC");
    EXPECT_EQ(Text("alt_keys"), u"123");
    EXPECT_EQ(Text("layout"), u"qwerty");
    EXPECT_EQ(Text("icon"), u"flag_us");
    EXPECT_EQ(Text("name_orig"), u"US English (QWERTY)");
}

// Smart keys are the default, and a value has to be exactly 1 to keep them: 2 turns them off just
// as 0 does.
TEST_F(KeyboardPanelTest, SmartKeysAreOnUnlessTheValueIsAnotherThanOne) {
    WritePanels(
        "[panel]\nname=\"two\"\nsmartkeys=2\n[panel]\nname=\"one\"\nsmartkeys=1\n"
        "[panel]\nname=\"missing\"\n[panel]\nname=\"zero\"\nsmartkeys=0\n");
    SOFTKEYMANAGER& manager = Start();
    const struct {
        const char16_t* name;
        bool smart;
    } cases[] = {{u"two", false}, {u"one", true}, {u"missing", true}, {u"zero", false}};
    for (const auto& c : cases) {
        SOFTKEY_PANEL* panel = manager.FindPanelByName(WSTRING::ConstructLiteral(c.name));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->HasSmartKeys(), c.smart) << WideToLatin1(std::u16string(c.name));
    }
}

// A label written in the panel wins over the dictionary: the German panel shows "Umsch" although
// Shift has a translation. The name works differently, as it is looked up itself, and a name
// without an entry, such as "Deutsch (QWERTZ)", is shown as it is.
TEST_F(KeyboardPanelTest, EmptyLabelsShowTheTranslationsOfShiftAltAndQwe) {
    SetDictionary("Shift=Umschalt\nAlt=Symbole\nQwe=Buchstaben\nUS English (QWERTY)=Englisch (US)\n");
    UseFixturePanels();
    SOFTKEYMANAGER& manager = Start();
    manager.LoadPanelByName(WSTRING::ConstructLiteral(u"US English (QWERTY)"), true, false, true);
    EXPECT_EQ(Text("lbl_shift"), u"Umschalt");
    EXPECT_EQ(Text("lbl_alt"), u"Symbole");
    EXPECT_EQ(Text("lbl"), u"Buchstaben");
    EXPECT_EQ(Text("name"), u"Englisch (US)");

    manager.LoadPanelByName(WSTRING::ConstructLiteral(u"Deutsch (QWERTZ)"), true, false, true);
    EXPECT_EQ(Text("lbl_shift"), u"Umsch");
    EXPECT_EQ(Text("lbl_alt"), u"Sym");
    EXPECT_EQ(Text("lbl"), u"Abc");
    EXPECT_EQ(Text("name"), u"Deutsch (QWERTZ)");
}

// The array is indexed by the digit, and each text ends with that digit, so it comes last when a
// key is pressed repeatedly. A phonekey entry replaces the text of its own digit only: 2 becomes
// "xy2" and 3 keeps "def3".
TEST_F(KeyboardPanelTest, PhoneKeysDefaultToTheLettersOfTheDigitKeys) {
    WritePanels("[panel]\nname=\"Phone\"\nphonekey_2=\"xy2\"\n");
    SOFTKEYMANAGER& manager = Start();
    ASSERT_EQ(manager.GetPanels().size(), 1u);
    const SOFTKEY_PANEL& panel = *manager.GetPanels()[0];
    const char16_t* expected[10] = {u" 0",   u".,-?!:()1", u"xy2",   u"def3",  u"ghi4",
                                    u"jkl5", u"mno6",      u"pqrs7", u"tuv8", u"wxyz9"};
    for (int digit = 0; digit < 10; ++digit) EXPECT_EQ(ToStd(panel.phoneKeys[digit]), expected[digit]) << digit;
}

// searchKeys keeps one entry for each key, 13 here, so that positions still match; letters are
// lowered and keys that cannot be searched become U+00A4. searchChars leaves those three out and
// has 10. Not all accented letters are treated alike: U+00E9 stays, U+00C0 does not.
TEST_F(KeyboardPanelTest, CharactersOutsideTheSearchableSetGetTheEmptySearchKey) {
    // keys: a B 7 space ' - . / ! @ U+00C0 U+00E9 U+0416
    const std::u16string keys = u"aB7 '-./!@\u00C0\u00E9\u0416";
    WritePanels(testing_support::Utf16Le(u"[panel]\nname=\"Search\"\nkeys=\"" + keys + u"\"\n", true));
    SOFTKEYMANAGER& manager = Start();
    ASSERT_EQ(manager.GetPanels().size(), 1u);
    const SOFTKEY_PANEL& panel = *manager.GetPanels()[0];
    EXPECT_EQ(ToStd(panel.searchKeys), u"ab7 '-./\u00A4\u00A4\u00A4\u00E9\u0436");
    EXPECT_EQ(ToStd(panel.searchChars), u"ab7 '-./\u00E9\u0436");
}

// Names are compared without regard to case, and the panel read first stays. The second case shows
// the order between files: the defaults come before config/keyboard.ini, so a configured panel
// cannot replace a default one of the same name.
TEST_F(KeyboardPanelTest, ASecondPanelOfTheSameNameIsDroppedWithANotice) {
    const struct {
        const char* defaults;
        const char* configured;
    } cases[] = {
        {"[panel]\nname=\"QWERTY\"\nkeys=\"a\"\n[panel]\nname=\"qwerty\"\nkeys=\"b\"\n", ""},
        {"[panel]\nname=\"QWERTY\"\nkeys=\"a\"\n", "[panel]\nname=\"qwerty\"\nkeys=\"b\"\n"},
    };
    for (const auto& c : cases) {
        WritePanels(c.defaults);
        WritePanels(c.configured, "config/keyboard.ini");
        // Opened before the start, because the notice is logged while the panels are read.
        test_support::LOG_CAPTURE log("ui_common");
        SOFTKEYMANAGER& manager = Start();
        ASSERT_EQ(manager.GetPanels().size(), 1u) << c.configured;
        EXPECT_EQ(ToStd(manager.GetPanels()[0]->keys), u"a");
        EXPECT_EQ(log.Count("ui_common", 3, "Panel with same name already exists, will be ignored: qwerty"), 1)
            << log.Dump();
        // Ends this manager so that the next round reads its own files into a fresh one; the
        // reference taken above is not used after this.
        manager_.reset();
    }
}

// Only two of the four panels stay. An input method that refuses takes its panel with it, but a
// method that does not exist does not: that panel is kept and simply has no method.
TEST_F(KeyboardPanelTest, ExcludedNamesAndRefusingInputMethodsDropPanels) {
    WritePanels(
        "[panel]\nname=\"Skipped\"\n"
        "[panel]\nname=\"Refused\"\nime=\"TEST_IME\"\nime_param=\"no\"\n"
        "[panel]\nname=\"Unknown method\"\nime=\"NO_SUCH_IME\"\n"
        "[panel]\nname=\"Kept\"\n");
    Ime().initAnswer = false;
    test_support::LOG_CAPTURE log("ui_common");
    // The manager is built by hand because the exclusion has to be known before Init reads the
    // panels.
    manager_ = std::make_unique<SOFTKEYMANAGER>();
    manager_->ExcludePanel(WSTRING::ConstructLiteral(u"Skipped"));
    manager_->Init();
    ASSERT_EQ(manager_->GetPanels().size(), 2u);
    EXPECT_EQ(ToStd(manager_->GetPanels()[0]->name), u"Unknown method");
    EXPECT_EQ(manager_->GetPanels()[0]->inputMethod.Get(), nullptr);
    EXPECT_EQ(ToStd(manager_->GetPanels()[1]->name), u"Kept");
    // The method gets the panel's ime_param when asked, and after its refusal it is detached
    // again.
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"init:no", "detach"}));
    EXPECT_EQ(log.Count("Panel"), 0) << log.Dump();
}

// Unlike the search for a panel and the check for duplicates, the exclusion respects case, so
// "skipped" leaves the panel "Skipped" in place.
TEST_F(KeyboardPanelTest, AnExcludedNameMustMatchExactly) {
    WritePanels("[panel]\nname=\"Skipped\"\n");
    manager_ = std::make_unique<SOFTKEYMANAGER>();
    manager_->ExcludePanel(WSTRING::ConstructLiteral(u"skipped"));
    manager_->Init();
    EXPECT_EQ(manager_->GetPanels().size(), 1u);
}

// The list is cut at commas only, so the entry after "FR" is " it" with its blank, and "it" does
// not find it. Empty entries map nothing. Case is ignored, and the first panel to name a language
// keeps it, so "en" gives "First" and not "Late". The default name is returned although none of
// these panels bears it.
TEST_F(KeyboardPanelTest, LanguagesMapToTheirPanelAndOthersToTheDefaultAlphabeticPanel) {
    WritePanels(
        "[panel]\nname=\"First\"\nlang=\"EN,de\"\n"
        "[panel]\nname=\"Blank\"\nlang=\"FR, it,,\"\n"
        "[panel]\nname=\"Late\"\nlang=\"en\"\n");
    SOFTKEYMANAGER& manager = Start();
    const struct {
        const char* language;
        const char16_t* panel;
    } cases[] = {
        {"en", u"First"}, {"EN", u"First"},  {"de", u"First"}, {"fr", u"Blank"},
        {" it", u"Blank"}, {"it", u"US English (QWERTY)"}, {"xx", u"US English (QWERTY)"},
        {"", u"US English (QWERTY)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToStd(manager.GetPanelNameForLang(c.language)), c.panel) << "'" << c.language << "'";
    }
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetString("de");
    Call("get_panel_name_for_lang", stack);
    ASSERT_EQ(stack.GetCount(), 1);   // the result in the argument's place
    EXPECT_EQ(std::u16string(stack[0].GetWText()), u"First");
}

// A language passed in is final: "xx" falls to the default although the current language has a
// panel. Without one the code is tried first, then the key, so "at" with "Deutsch" reaches
// "Keyed", while "DE" with the same key already stops at "Coded".
TEST_F(KeyboardPanelTest, WithoutALanguageTheCurrentLanguagesCodeThenItsKeyChooses) {
    WritePanels("[panel]\nname=\"Coded\"\nlang=\"de\"\n[panel]\nname=\"Keyed\"\nlang=\"deutsch\"\n");
    SOFTKEYMANAGER& manager = Start();
    const struct {
        const char* language;
        const char* isoLang;   // null: no current language
        const char* key;
        const char16_t* panel;
    } cases[] = {
        {"", nullptr, "", u"US English (QWERTY)"},
        {"", "DE", "Deutsch", u"Coded"},
        {"", "at", "Deutsch", u"Keyed"},
        {"", "", "Deutsch", u"Keyed"},
        {"", "at", "Austrian", u"US English (QWERTY)"},
        {"xx", "de", "Deutsch", u"US English (QWERTY)"},   // a name of its own
    };
    for (const auto& c : cases) {
        // Preset: its values stand, no package is read.
        LANGUAGE_RECORD record(WSTRING::ConstructLiteral(u"lang.zip"));
        record.PresetValues(1031, CSTRING::ConstructCopy(c.key));
        record.SetPreset(true);
        // The code has no part in the preset call, so it is set through the record's member model.
        // The last argument is the length of the name, 8 characters for "iso_lang".
        auto* isoLang = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(
            record.GetMembers().GetMember(MODEL_KIND_CSTRING, "iso_lang", 8));
        ASSERT_NE(isoLang, nullptr);
        isoLang->Set(CSTRING::ConstructCopy(c.isoLang != nullptr ? c.isoLang : ""));
        SetCurrentLanguageRecord(c.isoLang != nullptr ? &record : nullptr);
        EXPECT_EQ(ToStd(manager.GetPanelNameForLang(c.language)), c.panel)
            << (c.isoLang != nullptr ? c.isoLang : "(none)") << " " << c.key;
        // The record is a local of this round, so the current language must not point to it any
        // longer when the round ends.
        SetCurrentLanguageRecord(nullptr);
    }
}

// Two results have to be told apart. The panels grow by the two new names, and alpha keeps its
// very object, so pointers to it stay valid. The list model is built anew in order of name,
// although the files give gamma, alpha, beta.
TEST_F(KeyboardPanelTest, ReloadingAddsOnlyNewNamesAndReplacesTheListWithTheSortedNames) {
    WritePanels("[panel]\nname=\"alpha\"\n");
    SOFTKEYMANAGER& manager = Start();
    SOFTKEY_PANEL* alpha = manager.FindPanelByName(Wide(u"alpha"));
    ASSERT_NE(alpha, nullptr);
    const size_t before = manager.GetPanels().size();
    WritePanels("[panel]\nname=\"gamma\"\n[panel]\nname=\"alpha\"\n", "more_first.ini");
    WritePanels("[panel]\nname=\"beta\"\n", "more_second.ini");

    manager.ReloadPanelFiles(Wide(u"more_first.ini"), Wide(u"more_second.ini"));
    EXPECT_EQ(manager.GetPanels().size(), before + 2);
    EXPECT_EQ(manager.FindPanelByName(Wide(u"alpha")), alpha) << "a known name keeps its panel";
    EXPECT_NE(manager.FindPanelByName(Wide(u"beta")), nullptr);
    EXPECT_NE(manager.FindPanelByName(Wide(u"gamma")), nullptr);
    PANEL_LIST_MODEL& list = manager.GetPanelList();
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        const WSTRING name = list.At(i)->GetName();
        // Copies text and length into a string of its own, because the name is a local of this
        // pass.
        names.emplace_back(name.GetText(), size_t(name.GetLength()));
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"beta", u"gamma"}));
}

}  // namespace
}  // namespace keyboard_test
