// The input masks: what each accepts and how it shapes the text while it
// is typed, key by key, and the factory that holds them by name.
#include "basic/date_formatter.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/repository_records.h"
#include "basic/text_types.h"
#include "ui/elements/input_text/input_validators.h"
#include "ui/elements/input_text/validator_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace input_validators_test {
namespace {

std::string Narrow(const WSTRING& text) { return text.ToNarrow().GetText(); }

// Types the keys one by one at the end; a refused key is noted as '!'
// in the answer's refusals and leaves the text alone.
struct TYPED {
    std::string text;
    std::string refusals;
};

// Feeds each key to the mask with the text left by the key before, so a refused key has no effect
// on later ones. Position -1 stands for the end of the text.
TYPED TypeKeys(VALIDATOR& mask, const std::string& keys, const std::string& start = "") {
    TYPED result{start, ""};
    for (const char key : keys) {
        WSTRING text = WidenLatin1(result.text.c_str());
        // The cast through uint8_t keeps a character above 0x7F from being sign-extended where
        // char is signed.
        char16_t wide = key == '\b' ? 0 : char16_t(uint8_t(key));
        // The deletion comes before the mask is asked, as it is the caller's part; the mask then
        // only tidies up the shortened text.
        if (key == '\b') text = text.Left(text.GetLength() - 1);
        const bool accepted = mask.Apply(text, wide, -1);
        // The text is taken back from the mask because it may have gained or lost a separator. A
        // backspace keeps its deletion even when the mask refuses.
        if (accepted || key == '\b') result.text = Narrow(text);
        result.refusals.push_back(accepted ? '.' : '!');
    }
    return result;
}

// The copy is owned by the caller and outlives the local factory. An unknown name is reported here
// but still returned as null, so callers must check.
std::unique_ptr<VALIDATOR> MaskOf(const char* name) {
    VALIDATOR_FACTORY factory;
    std::unique_ptr<VALIDATOR> mask = factory.GetCopy(name);
    EXPECT_NE(mask, nullptr) << name;
    return mask;
}

struct TYPING_CASE {
    const char* mask;
    const char* start;
    const char* keys;  // '\b' is a backspace: the caller's deletion, then key 0
    const char* text;
    const char* refusals;
};

TEST(InputMasks, KeysTypedAtTheEndShapeTheText) {
    // The grouped masks add their hyphen with the character that fills a group, so "ABCD" becomes
    // "ABCD-", but none after the last group. Backspace on "ABCD-" first removes the hyphen, and
    // the mask then drops the D as well, giving "ABC"; otherwise the hyphen would come straight
    // back. The zipcode waits instead: "123" stays as it is and the fourth digit brings the
    // hyphen, so deleting the 4 of "123-4" leaves "123".
    const TYPING_CASE cases[] = {
        {"hex3x4", "", "ABCD", "ABCD-", "...."},
        {"hex3x4", "ABCD-", "\b", "ABC", "."},
        {"hex3x4", "", "ABCDEF012345", "ABCD-EF01-2345", "............"},
        {"hex3x4", "ABCD-EF01-2345", "0A", "ABCD-EF01-2345", "!!"},
        {"hex3x4", "", "a", "", "!"},
        {"base32_4x4", "", "IOSUa", "", "!!!!!"},
        {"base32_4x4", "", "ABCDEFGHJKLMNPQRT", "ABCD-EFGH-JKLM-NPQR", "................!"},
        {"base32_3_4", "", "ABC", "ABC-", "..."},
        {"base32_4_4_4_3", "", "1234567890ABCDE", "1234-5678-90AB-CDE", "..............."},
        {"float", "", "-1.5", "-1.5", "...."},
        {"float", "", "1-", "1", ".!"},
        {"float", "", "1.2.", "1.2", "...!"},
        {"zipcode_japan", "", "1234567", "123-4567", "......."},
        {"zipcode_japan", "123-4567", "8", "123-4567", "!"},
        {"zipcode_japan", "", "123", "123", "..."},
        {"zipcode_japan", "", "1234", "123-4", "...."},
        {"zipcode_japan", "123-4", "\b", "123", "."},
        {"zipcode_japan", "", "1a", "1", ".!"},
        {"hex4x8", "", "ABCDEF01", "ABCDEF01-", "........"},
        {"hex4x8", "", "G", "", "!"},
        {"alnum5x4", "", "AZ09", "AZ09-", "...."},
        {"alnum5x4", "", "a", "", "!"},
        {"none", "", "ab c", "ab c", "...."},
    };
    for (const TYPING_CASE& c : cases) {
        std::unique_ptr<VALIDATOR> mask = MaskOf(c.mask);
        // MaskOf has already reported the missing mask; skipping it lets the other rows run.
        if (!mask) continue;
        const TYPED typed = TypeKeys(*mask, c.keys, c.start);
        EXPECT_EQ(typed.text, c.text) << c.mask << " " << c.keys;
        EXPECT_EQ(typed.refusals, c.refusals) << c.mask << " " << c.keys;
    }
}

TEST(InputMasks, FloatParametersLimitDecimalsAndIntegerDigits) {
    struct CASE {
        const char* first;
        const char* second;
        const char* text;
        bool accepted;
    };
    // The first parameter limits the decimals, the second the digits before the point. With 2 and
    // 3, "123.45" fits, "1234" has one digit too many and "1.234" one decimal too many. With 0
    // decimals even the point is refused. An empty or unreadable parameter sets no limit, so
    // "12345.6" and, with "x", "1.2345" pass.
    const CASE cases[] = {
        {"2", "3", "123.45", true}, {"2", "3", "1234", false}, {"2", "3", "1.234", false},
        {"0", "", "1.", false},     {"0", "", "12", true},     {"2", "", "12345.6", true},
        {"x", "", "1.2345", true},
    };
    for (const CASE& c : cases) {
        FLOAT_MASK mask;
        mask.SetParameters(WidenLatin1(c.first), WidenLatin1(c.second));
        const std::string keys = c.text;
        const TYPED typed = TypeKeys(mask, keys);
        // Acceptance means that the whole text arrived and no key was refused; for "1234" the last
        // key is refused and "123" remains.
        EXPECT_EQ(typed.text == keys && typed.refusals.find('!') == std::string::npos, c.accepted)
            << c.first << ":" << c.second << " " << c.text << " -> " << typed.text;
    }
}

TEST(InputMasks, DecimalNumberTextEndsInErrorOnlyForMisplacedSignsAndPoints) {
    // Beginnings of a number count as correct, even a lone sign, a lone point or no text, since a
    // user typing "-1.5" passes through them. "1-" fails because the sign is not in front, "1.2.3"
    // because of its second point.
    const std::pair<const char*, bool> cases[] = {
        {"-", true}, {".", true}, {"1.", true}, {"-1.5", true}, {"1-", false}, {"1.2.3", false}, {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDecimalNumberText(WidenLatin1(c.first)), c.second) << c.first;
}

TEST(InputMasks, MaximumLengthBoundsThePlainMask) {
    std::unique_ptr<VALIDATOR> mask = MaskOf("none");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetMaxLength(), 32);
    mask->SetMaxLength(3);
    // Three characters fit the new limit and the d is refused. The clone must carry the limit of
    // 3, not the initial 32.
    const TYPED typed = TypeKeys(*mask, "abcd");
    EXPECT_EQ(typed.refusals, "...!");
    EXPECT_EQ(mask->Clone()->GetMaxLength(), 3);
}

TEST(InputMasks, ZipcodeBackspaceAfterTheLiteralKeepsTheText) {
    std::unique_ptr<VALIDATOR> mask = MaskOf("zipcode_japan");
    ASSERT_NE(mask, nullptr);
    // The cursor stands after "123-": the deletion removes the '-'.
    WSTRING text = WidenLatin1("1234567");
    char16_t key = 0;
    // Position 4 is passed, not -1, because the cursor is inside the text. The mask puts the
    // hyphen back, so deleting only the separator changes nothing: "1234567" becomes "123-4567"
    // again.
    EXPECT_TRUE(mask->Apply(text, key, 4));
    EXPECT_EQ(Narrow(text), "123-4567");
}

TEST(InputMasks, DateFollowsTheFormatsPatternAndCalendar) {
    const DATE_FORMAT_DMY format('.');
    struct CASE {
        const char* start;
        char key;
        bool accepted;
    };
    // A key passes if some date can still follow. "31.0" refuses 4, as April has 30 days, but
    // takes 5. "29.02." takes 2 because a leap year is still possible; "29.02.199" refuses 9, as
    // 1999 is no leap year, and takes 6 for 1996. After "31" only the separator fits.
    const CASE cases[] = {
        {"", '3', true},          {"", '4', false},         {"3", '1', true},          {"31", '.', true},
        {"31", '1', false},       {"31.", '0', true},       {"31.0", '4', false},      {"31.0", '5', true},
        {"29.02.", '2', true},    {"29.02.199", '9', false}, {"29.02.199", '6', true}, {"", 'a', false},
    };
    for (const CASE& c : cases) {
        WSTRING text = WidenLatin1(c.start);
        const bool accepted = DATE_MASK::ApplyWithFormat(format, text, char16_t(c.key), -1);
        EXPECT_EQ(accepted, c.accepted) << c.start << " + " << c.key;
        // An accepted key is added and nothing else: unlike the grouped masks, the date mask
        // leaves the separators to the user.
        if (accepted) EXPECT_EQ(Narrow(text), std::string(c.start) + c.key);
        else EXPECT_EQ(Narrow(text), c.start);
    }
}

TEST(InputMasks, LengthsSeparatorPositionsAndBase32Characters) {
    std::unique_ptr<VALIDATOR> plain = MaskOf("none");
    ASSERT_NE(plain, nullptr);
    const std::string full(32, 'a');
    EXPECT_TRUE(plain->IsValid(WidenLatin1(full.c_str())));
    EXPECT_FALSE(plain->IsValid(WidenLatin1((full + "a").c_str())));
    // The start text has 31 characters, so the a fills the limit of 32 and the b goes beyond it.
    EXPECT_EQ(TypeKeys(*plain, "ab", std::string(31, 'a')).refusals, ".!") << "the 33rd character is refused";

    std::vector<int32_t> separators;
    // Each group of five is followed by one separator, so the positions, counted from 0, are six
    // apart: 5, 11 and 17.
    for (int32_t position = 0; position < 20; ++position) {
        if (IsGroupSeparatorPosition(position, 5)) separators.push_back(position);
    }
    EXPECT_EQ(separators, (std::vector<int32_t>{5, 11, 17}));

    std::string allowed;
    // Walks the printable ASCII characters. Ten digits and the 22 capitals without I, O, S and U
    // make the 32 characters; small letters are refused.
    for (char16_t key = 0x20; key < 0x7F; ++key) {
        if (BASE32_GROUP_MASK::IsAllowedChar(key)) allowed.push_back(char(key));
    }
    EXPECT_EQ(allowed, "0123456789ABCDEFGHJKLMNPQRTVWXYZ");
}

TEST(InputMasks, FloatParametersAndMaximumLengthSurviveTheClone) {
    FLOAT_MASK mask;
    mask.SetParameters(WidenLatin1("1"), WidenLatin1("250"));
    mask.SetMaxLength(12);
    EXPECT_EQ(mask.GetDecimals(), 1);
    EXPECT_EQ(mask.GetIntegerDigits(), 250);
    const std::unique_ptr<VALIDATOR> copy = mask.Clone();
    // dynamic_cast gives null for an object of another class, so this shows that Clone keeps the
    // derived mask and with it the parameters that only FLOAT_MASK has.
    const auto* clone = dynamic_cast<const FLOAT_MASK*>(copy.get());
    ASSERT_NE(clone, nullptr) << "a clone is of the same class";
    EXPECT_EQ(clone->GetMaxLength(), 12);
    EXPECT_EQ(clone->GetDecimals(), 1);
    EXPECT_EQ(clone->GetIntegerDigits(), 250);
}

// Keys typed one by one into a date input under the format's mask: the
// made-up rest of the text must still read as a date.
TEST(InputMasks, DateKeysAreTriedAgainstTheMaskAndACompletedDate) {
    const DATE_FORMAT_DMY dotted('.');
    const DATE_FORMAT_MDY slashed('/');
    // The same check under two field orders. "13" fails with the month first, as there is no month
    // 13, and "02/3" fails because no day of February starts with 3. "29.02.201" is fine as far as
    // it goes, since 2012 would complete it, but a final 1 makes it 2011.
    const struct {
        const DATE_FORMATTER* format;
        const char* keys;
        const char* text;
        const char* refusals;
    } cases[] = {
        {&dotted, "3", "3", "."},
        {&dotted, "00", "0", ".!"},
        {&dotted, "29.02", "29.02", "....."},
        {&dotted, "290", "29", "..!"},       // a digit where the mask has its full stop
        {&dotted, "a", "", "!"},
        {&dotted, "31.04", "31.0", "....!"},  // no 31 April
        {&dotted, "29.02.2011", "29.02.201", ".........!"},   // 2011 is no leap year
        {&dotted, "29.02.2000", "29.02.2000", ".........."},
        {&dotted, "01.01.20001", "01.01.2000", "..........!"},   // longer than the mask
        {&slashed, "13", "1", ".!"},
        {&slashed, "12/31", "12/31", "....."},
        {&slashed, "02/3", "02/", "...!"},
    };
    for (const auto& c : cases) {
        std::string text;
        std::string refusals;
        for (const char* key = c.keys; *key != 0; ++key) {
            // The mask works on a fresh copy of the text, so the expectation for a refused key can
            // compare it with the untouched original.
            WSTRING wide = WidenLatin1(text.c_str());
            const bool accepted = DATE_MASK::ApplyWithFormat(*c.format, wide, char16_t(*key), -1);
            if (accepted) text = Narrow(wide);
            else EXPECT_EQ(Narrow(wide), text) << "a refused key leaves the text";
            refusals.push_back(accepted ? '.' : '!');
        }
        EXPECT_EQ(text, c.text) << c.keys;
        EXPECT_EQ(refusals, c.refusals) << c.keys;
    }
}

TEST(ValidatorFactory, HoldsTheNamedMasksAndKeepsTheFirstOfAName) {
    VALIDATOR_FACTORY factory;
    for (const char* name : {"none", "alnum5x4", "hex4x8", "float", "base32_4x4", "base32_3_4", "base32_4_4_4_3",
                             "date", "hex3x4", "zipcode_japan"}) {
        const VALIDATOR* mask = factory.Find(name);
        ASSERT_NE(mask, nullptr) << name;
        EXPECT_EQ(mask->GetMaxLength(), 32) << name;
    }
    EXPECT_EQ(factory.GetCopy("lat"), nullptr);

    const VALIDATOR* first = factory.Find("none");
    auto second = std::make_unique<PLAIN_MASK>();
    second->SetMaxLength(5);
    // The last argument decides about a taken name: false keeps the stored mask and answers false,
    // true replaces it. The caller's pointer is moved from in either case.
    EXPECT_FALSE(factory.Register("none", std::move(second), false));
    // The same address shows that the stored mask was kept. The pointer is not used after the
    // replacement below, which may end the life of the mask it points to.
    EXPECT_EQ(factory.Find("none"), first);
    EXPECT_EQ(factory.GetCopy("none")->GetMaxLength(), 32);

    auto third = std::make_unique<PLAIN_MASK>();
    third->SetMaxLength(7);
    EXPECT_TRUE(factory.Register("none", std::move(third), true));
    EXPECT_EQ(factory.GetCopy("none")->GetMaxLength(), 7);
}

TEST(ValidatorFactory, CopiesAreIndependentOfTheStoredMask) {
    VALIDATOR_FACTORY factory;
    std::unique_ptr<VALIDATOR> copy = factory.GetCopy("float");
    ASSERT_NE(copy, nullptr);
    copy->SetParameters(WidenLatin1("0"), WidenLatin1("2"));
    copy->SetMaxLength(9);
    // The cast relies on "float" naming a FLOAT_MASK. The stored mask must still read -1, no
    // limit, for both parameters and 32 for the length, although its copy now has 0, 2 and 9.
    const auto* stored = static_cast<const FLOAT_MASK*>(factory.Find("float"));
    EXPECT_EQ(stored->GetDecimals(), -1);
    EXPECT_EQ(stored->GetIntegerDigits(), -1);
    EXPECT_EQ(stored->GetMaxLength(), 32);
    const auto* changed = static_cast<const FLOAT_MASK*>(copy.get());
    EXPECT_EQ(changed->GetDecimals(), 0);
    EXPECT_EQ(changed->GetIntegerDigits(), 2);
}

TEST(InsertWideCharTest, TheCharacterGoesAtThePositionOfANewText) {
    // Position 0 puts the character in front and 2, the length of "ac", at the end. Positions
    // outside the text, -1 and 7, also mean the end. Character 0 inserts nothing.
    const struct {
        const char* text;
        char16_t character;
        int32_t position;
        const char* result;
    } cases[] = {
        {"ac", u'b', 1, "abc"}, {"ac", u'b', 0, "bac"}, {"ac", u'b', 2, "acb"}, {"ac", u'b', -1, "acb"},
        {"ac", u'b', 7, "acb"}, {"ac", 0, 1, "ac"},     {"", u'x', 0, "x"},
    };
    for (const auto& c : cases) {
        const WSTRING text = WidenLatin1(c.text);
        const WSTRING result = InsertWideChar(text, c.character, c.position);
        EXPECT_EQ(Narrow(result), c.result) << c.text << " " << c.position;
        EXPECT_EQ(Narrow(text), c.text);
        if (c.character == 0) {
            // The buffers are compared by address: even with nothing to insert, the result has
            // storage of its own and does not share that of the source text.
            EXPECT_NE(result.GetText(), text.GetText()) << "a copy";
        }
    }
}

TEST(ValidatorFactoryRegistration, TheFactoryIsAlwaysAvailable) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    int found = 0;
    // The loop goes on after a match and counts, so a factory registered twice fails the final
    // check just as a missing one does.
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        if (std::strcmp(entry.name, "VALIDATOR_FACTORY") != 0) continue;
        EXPECT_EQ(entry.factory->IsAvailable(), 1);
        // The second call checks that the answer does not change once the factory has been asked.
        EXPECT_EQ(entry.factory->IsAvailable(), 1) << "asked again";
        ++found;
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace input_validators_test
