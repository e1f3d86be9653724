/*
 * Filters typed characters by looking up their class bits and comparing them with the bits of the
 * character taken before. OnKey passes an ordinary key to Accept and gives the character to the
 * attached target only when it was accepted. Two states run side by side: previous_ decides
 * whether a character is taken, and excluded_ decides which ones RebuildAllowed lists. After an
 * attach, a backspace or inserted text, Rederive starts again from the target's last character.
 */
#include "regional/dime_thai.h"

#include <string>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"

namespace {

constexpr char16_t FIRST = 0x0E00;
constexpr char16_t LAST = 0x0E5B;

// Bits: 0x04 consonant, 0x08 leading vowel (and U+0E2D), 0x20 a vowel or
// sign after or above the consonant (and U+0E22, U+0E27 to U+0E2A), 0x40
// tone mark, 0x80 digit or symbol.
const uint8_t CLASSES[LAST - FIRST + 1] = {
    0x00, 0x16, 0x17, 0x17, 0x15, 0x15, 0x15, 0x15,  // 0E00
    0x16, 0x07, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16,  // 0E08
    0x17, 0x15, 0x15, 0x15, 0x16, 0x16, 0x17, 0x15,  // 0E10
    0x15, 0x15, 0x16, 0x16, 0x07, 0x07, 0x15, 0x15,  // 0E18
    0x15, 0x15, 0x25, 0x15, 0x80, 0x15, 0x80, 0x25,  // 0E20
    0x27, 0x27, 0x27, 0x07, 0x15, 0x1E, 0x05, 0x80,  // 0E28
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,  // 0E30
    0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0x00, 0x80,  // 0E38
    0x08, 0x08, 0x08, 0x08, 0x08, 0x20, 0x80, 0x20,  // 0E40
    0x40, 0x40, 0x40, 0x40, 0x20, 0x20, 0x20, 0x80,  // 0E48
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,  // 0E50
    0x80, 0x80, 0x80, 0x80,                          // 0E58
};

constexpr int32_t KEY_NONE = 0;
constexpr int32_t KEY_BACKSPACE = 8;
constexpr int32_t KEY_ESCAPE = 27;

class DIME_THAI_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new DIME_THAI(); }
};

DIME_THAI_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IDIME::NAME(), "DIME_THAI");

}  // namespace

// excluded_ starts at 0x60, so the list is filled before a target is attached.
DIME_THAI::DIME_THAI() { RebuildAllowed(); }

uint8_t DIME_THAI::ClassesOf(char16_t character) {
    return character >= FIRST && character <= LAST ? CLASSES[character - FIRST] : 0;
}

bool DIME_THAI::Init(const WSTRING&) { return true; }

bool DIME_THAI::IsOnDuty(int32_t, int32_t) { return false; }

void DIME_THAI::Attach(int32_t, TEXT_INPUT_TARGET* target) {
    // The target has to be set first, because Rederive reads its text.
    target_ = target;
    previous_ = 0;
    Rederive();
}

void DIME_THAI::Detach() { target_ = nullptr; }

void DIME_THAI::InsertText(const WSTRING& text, int32_t) {
    if (text.IsEmpty()) return;
    if (target_) {
        target_->InsertText(text);
        target_->Refresh();
    }
    previous_ = 0;
    Rederive();
}

bool DIME_THAI::OnKey(int32_t key, int32_t) {
    switch (key) {
        case KEY_NONE:
            return false;
        case KEY_BACKSPACE:
            if (target_) target_->DeleteBeforeCursor();
            // Runs after the deletion, since it looks at the last character that is left.
            Rederive();
            if (target_) target_->Refresh();
            return true;
        case KEY_ESCAPE:
            if (target_) target_->FinishInput();
            previous_ = 0;
            return false;
        default: {
            const char16_t character = static_cast<char16_t>(key);
            // Accept runs without a target too, so the state still follows the keys. A refused
            // character is not inserted, but its key counts as handled.
            const bool accepted = Accept(character);
            if (target_) {
                if (accepted) target_->InsertChar(character);
                target_->Refresh();
            }
            return true;
        }
    }
}

int32_t DIME_THAI::OnCommand(const WSTRING& command, const WSTRING&) {
    if (ToStd(command) != u"done") return 1;
    previous_ = 0;
    return target_ ? target_->FinishInput() : 0;
}

WSTRING DIME_THAI::GetAllowedCharacters() { return allowed_; }

bool DIME_THAI::Accept(char16_t c) {
    if (c < FIRST || c > LAST) {
        previous_ = 0;
        excluded_ = 0x60;
        RebuildAllowed();
        return true;
    }
    const uint8_t classes = CLASSES[c - FIRST];
    const uint8_t shared = previous_ & classes;
    // With previous_ at 0 no bit is shared, so the first character after a reset is taken. U+0E49
    // typed after U+0E48 shares 0x40 and is refused, and previous_ stays as it was.
    if ((shared & 0x40) || (shared & 0x20) || (shared & 0x0C)) return false;
    // Later tests overwrite earlier ones: U+0E22 has 0x25, so bit 0x04 first gives 0x08 and bit
    // 0x20 then leaves 0x20. A class of 0 passes no test and keeps the old excluded_.
    if (classes & 0x94) excluded_ = 0x08;
    if ((classes & 0x0C) == 0x08) excluded_ = 0x28;
    if (classes & 0x20) excluded_ = 0x20;
    if (classes & 0x40) excluded_ = 0x60;
    previous_ = classes;
    RebuildAllowed();
    return true;
}

void DIME_THAI::RebuildAllowed() {
    std::u16string allowed;
    for (char16_t c = FIRST; c <= LAST; ++c) {
        const uint8_t classes = CLASSES[c - FIRST];
        if (classes != 0 && (classes & excluded_) == 0) allowed.push_back(c);
    }
    allowed_ = FromStd(allowed);
}

void DIME_THAI::Rederive() {
    previous_ = 0;
    if (!target_ || target_->IsEmpty()) {
        excluded_ = 0x60;
        RebuildAllowed();
        return;
    }
    const WSTRING text = target_->GetText();
    if (text.IsEmpty()) {
        excluded_ = 0x60;
        RebuildAllowed();
        return;
    }
    // previous_ is 0 here, so Accept cannot refuse and only sets the state. The checks for empty
    // text above keep the index from becoming -1.
    Accept(text.GetText()[text.GetLength() - 1]);
}
