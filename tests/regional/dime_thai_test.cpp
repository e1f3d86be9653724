// The Thai input method against a fake text target: what it offers next,
// which keys it takes, and how it follows the target's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/idime.h"
#include "regional/dime_thai.h"

namespace dime_thai_test {

namespace {

// A text field that records what it was asked.
class FAKE_TARGET : public TEXT_INPUT_TARGET {
public:
    // Text goes to the end: the fake has no cursor of its own, so "before the cursor" below means
    // the last character.
    void InsertText(const WSTRING& text) override { text_ += ToStd(text); }
    void InsertChar(char16_t character) override { text_.push_back(character); }
    // Counts the call and hands back finishAnswer, which OnCommand is expected to pass on to its
    // caller.
    int32_t FinishInput() override {
        ++finishes;
        return finishAnswer;
    }
    void Refresh() override { ++refreshes; }
    void DeleteBeforeCursor() override {
        // The check is needed because pop_back on an empty string is undefined behaviour; a
        // backspace in an empty field does nothing.
        if (!text_.empty()) text_.pop_back();
    }
    bool IsEmpty() override { return text_.empty(); }
    WSTRING GetText() override { return FromStd(text_); }

    std::u16string text_;
    int finishes = 0;
    int refreshes = 0;
    // Not zero, so that an answer passed on from the target differs from the 0 that OnCommand
    // gives for "done" once detached.
    int32_t finishAnswer = 42;
};

constexpr char16_t KO_KAI = 0x0E01;      // consonant
constexpr char16_t KHO_KHAI = 0x0E02;    // consonant
constexpr char16_t SARA_E = 0x0E40;      // leading vowel
constexpr char16_t SARA_AA = 0x0E32;     // vowel after the consonant
constexpr char16_t MAI_EK = 0x0E48;      // tone mark
constexpr char16_t MAI_THO = 0x0E49;     // tone mark

class DimeThaiTest : public ::testing::Test {
protected:
    // The target is still empty here, so the tests on dime_ start from the same offer as a new
    // instance.
    void SetUp() override { dime_.Attach(0, &target_); }
    // Searches the offer for one character. This tells what is offered, not what OnKey would take;
    // the two sets differ.
    bool Offers(char16_t c) { return ToStd(dime_.GetAllowedCharacters()).find(c) != std::u16string::npos; }
    // The result says that the key was handled, not that it changed the text: a refused Thai key
    // gives true as well. Tests compare target_.text_ to see whether it was taken.
    bool Type(char16_t c) { return dime_.OnKey(c, 0); }
    std::u16string Allowed() { return ToStd(dime_.GetAllowedCharacters()); }

    DIME_THAI dime_;
    FAKE_TARGET target_;
};

// Checks the first offer in two ways: against the class bits for the whole range U+0E00 to U+0E5B,
// then against fixed characters, so that a wrong class table cannot confirm itself.
TEST_F(DimeThaiTest, FreshInstanceOffersConsonantsLeadingVowelsAndDigits) {
    DIME_THAI fresh;
    const std::u16string allowed = ToStd(fresh.GetAllowedCharacters());
    for (char16_t c = 0x0E00; c <= 0x0E5B; ++c) {
        const uint8_t classes = DIME_THAI::ClassesOf(c);
        // Expected in the offer are characters with at least one class bit and neither of the bits
        // 0x20 and 0x40. A character with classes 0 must be missing too.
        const bool expected = classes != 0 && (classes & 0x60) == 0;
        EXPECT_EQ(allowed.find(c) != std::u16string::npos, expected) << std::hex << int(c);
    }
    // These go through the attached dime_, while the loop above asked an instance without a
    // target; with an empty target both must give the same offer.
    for (char16_t c : {0x0E48, 0x0E4B, 0x0E22, 0x0E27, 0x0E28, 0x0E29, 0x0E2A, 0x0E31}) {
        EXPECT_FALSE(Offers(c)) << std::hex << int(c);
    }
    for (char16_t c : {0x0E01, 0x0E2D, 0x0E2E, 0x0E09, 0x0E40, 0x0E44, 0x0E50, 0x0E59, 0x0E3F}) {
        EXPECT_TRUE(Offers(c)) << std::hex << int(c);
    }
    // The offer is in ascending code order, so callers may rely on its order as well as on its
    // content.
    EXPECT_TRUE(std::is_sorted(allowed.begin(), allowed.end()));
}

// Each case types its keys into a new instance and compares the text that is left. A refused key
// is dropped silently: consonant, tone mark, tone mark leaves the first two characters.
TEST_F(DimeThaiTest, SequencesTakenOrRefused) {
    struct Case {
        const char* what;
        std::u16string keys;
        std::u16string text;
    };
    const Case cases[] = {
        {"second tone mark dropped", {KO_KAI, MAI_EK, MAI_THO}, {KO_KAI, MAI_EK}},
        {"consonant after consonant", {KO_KAI, KHO_KHAI}, {KO_KAI}},
        {"consonant after leading vowel", {SARA_E, KO_KAI}, {SARA_E, KO_KAI}},
        {"leading vowel twice", {SARA_E, 0x0E41}, {SARA_E}},
        {"vowel then tone", {KO_KAI, SARA_AA, MAI_EK}, {KO_KAI, SARA_AA, MAI_EK}},
        {"two vowels after", {KO_KAI, SARA_AA, 0x0E34}, {KO_KAI, SARA_AA}},
        {"latin resets", {KO_KAI, u'a', KHO_KHAI}, {KO_KAI, u'a', KHO_KHAI}},
    };
    for (const Case& c : cases) {
        DIME_THAI dime;
        FAKE_TARGET target;
        dime.Attach(0, &target);
        // True is expected for the dropped keys as well, since the input method has dealt with
        // them.
        for (char16_t key : c.keys) EXPECT_TRUE(dime.OnKey(key, 0)) << c.what;
        EXPECT_EQ(target.text_, c.text) << c.what;
        // One refresh for each key, dropped or not: three keys of which two are taken still give
        // three refreshes.
        EXPECT_EQ(target.refreshes, static_cast<int>(c.keys.size())) << c.what;
    }
}

// After a leading vowel a consonant has to follow, so other vowels leave the offer. Once the
// consonant is there, the vowel after it is offered, but a leading vowel is not.
TEST_F(DimeThaiTest, LeadingVowelNarrowsTheOffer) {
    Type(SARA_E);
    EXPECT_FALSE(Offers(SARA_AA));
    EXPECT_FALSE(Offers(0x0E41));
    EXPECT_TRUE(Offers(KO_KAI));
    Type(KO_KAI);
    EXPECT_TRUE(Offers(SARA_AA));
    EXPECT_FALSE(Offers(0x0E41));
}

TEST_F(DimeThaiTest, LatinLetterResetsTheOffer) {
    Type(KO_KAI);
    Type(MAI_EK);
    EXPECT_FALSE(Offers(MAI_THO));
    EXPECT_FALSE(Offers(SARA_AA));
    Type(u'x');
    // The offer after a Latin letter equals that of a new instance, which holds no tone marks. The
    // next line still types one successfully: the offer is narrower than what OnKey takes.
    EXPECT_EQ(Allowed(), ToStd(DIME_THAI().GetAllowedCharacters()));
    EXPECT_TRUE(Type(MAI_EK));  // after a reset nothing is refused
    // This comparison proves that the last tone mark was taken, because OnKey answers true for
    // refused keys too.
    EXPECT_EQ(target_.text_, (std::u16string{KO_KAI, MAI_EK, u'x', MAI_EK}));
}

TEST_F(DimeThaiTest, BackspaceFollowsTheNewLastCharacter) {
    Type(SARA_E);
    Type(KO_KAI);
    // Kept to compare with the offer after the backspace, which has to be worked out from the text
    // that remains.
    const std::u16string afterConsonant = Allowed();
    Type(SARA_AA);
    EXPECT_NE(Allowed(), afterConsonant);
    // Key code 8 is backspace. It removes the last character of the target, and the state then
    // follows the character before it.
    EXPECT_TRUE(dime_.OnKey(8, 0));
    EXPECT_EQ(target_.text_, (std::u16string{SARA_E, KO_KAI}));
    EXPECT_EQ(Allowed(), afterConsonant);
    // The consonant is the last character again: a second one is refused.
    Type(KHO_KHAI);
    EXPECT_EQ(target_.text_, (std::u16string{SARA_E, KO_KAI}));
    // Two more backspaces empty the field, and the offer must return to that of a new instance.
    dime_.OnKey(8, 0);
    dime_.OnKey(8, 0);
    EXPECT_TRUE(target_.text_.empty());
    EXPECT_EQ(Allowed(), ToStd(DIME_THAI().GetAllowedCharacters()));
}

TEST_F(DimeThaiTest, SpecialKeysAndCommands) {
    // Key 0 is not handled and does not even refresh the target.
    EXPECT_FALSE(dime_.OnKey(0, 0));
    EXPECT_EQ(target_.refreshes, 0);
    // Key 27, escape, finishes the input although the answer is false, so false does not mean that
    // nothing happened.
    EXPECT_FALSE(dime_.OnKey(27, 0));
    EXPECT_EQ(target_.finishes, 1);
    EXPECT_EQ(dime_.OnCommand(WSTRING::ConstructLiteral(u"done"), WSTRING()), 42);
    EXPECT_EQ(target_.finishes, 2);
    // Command names are compared with their case: "Done" gives a result other than 0 but does not
    // finish the input, as the unchanged count shows.
    EXPECT_NE(dime_.OnCommand(WSTRING::ConstructLiteral(u"Done"), WSTRING()), 0);
    EXPECT_EQ(target_.finishes, 2);
    EXPECT_TRUE(dime_.Init(WSTRING()));
    EXPECT_FALSE(dime_.IsOnDuty(0, 0));
}

TEST_F(DimeThaiTest, AttachAndInsertFollowTheTargetsText) {
    FAKE_TARGET filled;
    // The consonant is there before Attach. The second consonant is refused below only if Attach
    // reads the text that the target already holds.
    filled.text_ = {KO_KAI};
    DIME_THAI dime;
    dime.Attach(0, &filled);
    dime.OnKey(KHO_KHAI, 0);
    EXPECT_EQ(filled.text_, (std::u16string{KO_KAI}));
    dime.InsertText(WSTRING::ConstructLiteral(u"ab"), 0);
    EXPECT_EQ(filled.text_, (std::u16string{KO_KAI, u'a', u'b'}));
    // One refresh from the refused key and one from InsertText. The empty text that follows adds
    // none.
    EXPECT_EQ(filled.refreshes, 2);
    dime.InsertText(WSTRING(), 0);
    EXPECT_EQ(filled.refreshes, 2);
    // A tone mark is taken here because the last character is now the Latin "b", not because of
    // the consonant further back.
    dime.OnKey(MAI_EK, 0);
    EXPECT_EQ(filled.text_, (std::u16string{KO_KAI, u'a', u'b', MAI_EK}));

    // Detached, keys change nothing of the old target.
    dime.Detach();
    EXPECT_TRUE(dime.OnKey(KO_KAI, 0));
    // Without a target there is nobody to finish the input, so the answer is 0 instead of the
    // target's 42.
    EXPECT_EQ(dime.OnCommand(WSTRING::ConstructLiteral(u"done"), WSTRING()), 0);
    EXPECT_EQ(filled.text_.size(), 4u);
}

TEST(DimeThaiRegistrationTest, RepositoryMakesItByName) {
    MODULE_RECORD executable{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY repository(&executable);
    SERVICE_OBJECT* made = repository.GetServiceByImplementation(IDIME::NAME(), "DIME_THAI", true);
    ASSERT_NE(made, nullptr);
    IDIME* dime = static_cast<IDIME*>(made);
    EXPECT_TRUE(dime->Init(WSTRING()));
    EXPECT_EQ(repository.GetImplementationName(made).GetText(), std::string("DIME_THAI"));
    // The object must not be used after this call; the checks on made and dime come before it.
    EXPECT_EQ(repository.ReleaseService(IDIME::NAME(), made), 1);

    // Its factory makes a new instance each time.
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    IMPL_FACTORY* factory = nullptr;
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        // Found by name, so the test does not depend on the order in which the implementations are
        // registered.
        if (std::string(entry.name) == "DIME_THAI") factory = entry.factory;
    }
    ASSERT_NE(factory, nullptr);
    std::unique_ptr<SERVICE_OBJECT> first(factory->Create());
    // Both instances are held at the same time. Had the first been deleted before, the second
    // could get the same address and the comparison would say nothing.
    std::unique_ptr<SERVICE_OBJECT> second(factory->Create());
    EXPECT_NE(first.get(), second.get());
}

}  // namespace

}  // namespace dime_thai_test
