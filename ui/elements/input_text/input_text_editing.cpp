// INPUTTEXT: typing one key, the numeric constraint and its range, a new
// text as a whole, the displayed text with its hint and password mask,
// the keyboard's shift state and the write-back into a bound model.
#include "ui/elements/input_text/input_text.h"

#include "basic/char_map.h"
#include "basic/config_text_lookup.h"
#include "basic/text_types.h"
#include "basic/viewer.h"
#include "kvcore/interface/ifont.h"
#include "regional/collator.h"
#include "services/textdraw/text_font_state.h"
#include "services/textlayout/bidi_layout.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/ui_handler_atoms.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The leading decimal integer (optional sign, then digits; 0 when none),
// saturated to 32 bits.
int32_t LeadingInteger(const WSTRING& text) {
    const char16_t* units = text.GetText();
    const int32_t length = text.GetLength();
    int32_t at = 0;
    bool negative = false;
    if (at < length && (units[at] == u'-' || units[at] == u'+')) negative = units[at++] == u'-';
    int64_t value = 0;
    for (; at < length && units[at] >= u'0' && units[at] <= u'9'; ++at) {
        // Stopping at 2147483648 keeps a long run of digits from overflowing the 64-bit value,
        // while -2147483648 stays reachable. "3000000000" stops there and the final clamp turns it
        // into 2147483647.
        value = std::min<int64_t>(value * 10 + (units[at] - u'0'), int64_t(INT32_MAX) + 1);
    }
    if (negative) value = -value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Works on a clone because removing the marker and mapping the characters change the string in
// place. Hint and value must both go through here before they are compared.
WSTRING Folded(const WSTRING& text) {
    WSTRING copy = WSTRING::CloneText(text);
    copy.RemoveChar(INPUTTEXT::HIGHLIGHT_MARKER);
    GetCollator().GetCharMap().MapWString(copy, true);
    return copy;
}

// Carries the end of the reveal delay back into the element. It holds a plain reference, so the
// element must outlive a pending timer.
class LAST_CHAR_CALLBACK : public TIMER_CALLBACK {
public:
    explicit LAST_CHAR_CALLBACK(INPUTTEXT& element) : element_(element) {}
    void Invoke(const TIMER_PAYLOAD*) override { element_.HideLastChar(); }
    bool IsBoundTo(const void* object) const override { return object == &element_; }

private:
    INPUTTEXT& element_;
};

}  // namespace

// --- One key ---

int32_t INPUTTEXT::InsertionPosition() const {
    // cursorIndex_ counts places as they are seen, while the value is edited in logical order, so
    // visualOrder_ translates between the two. In right-to-left text the cursor stands behind the
    // character logically, hence the 1 added.
    if (cursorIndex_ == END_MARKER) return END_MARKER;
    if (cursorIndex_ >= 0 && size_t(cursorIndex_) < visualOrder_.size()) {
        return visualOrder_[size_t(cursorIndex_)] + (IsRightToLeft() ? 1 : 0);
    }
    // An index past the last visual place is the right edge: the logical start of right-to-left
    // text, the end otherwise.
    return IsRightToLeft() ? 0 : END_MARKER;
}

void INPUTTEXT::FailureFeedback() {
    if (ReadConfigBool(u"sound", u"failed_event_on_delete", true)) PlayUiSoundEffect("effects.ui.failed");
}

// Builds the candidate text, has InsertCharacter judge and shape it, and hands the result to
// SetText. A backspace is carried out on the candidate right here; a typed key is only inserted
// later, by the mask.
bool INPUTTEXT::OnCharacter(char16_t key) {
    if (key == 0 || key == 27) return false;
    const char16_t typed = key;
    const int32_t position = InsertionPosition();
    WSTRING next = value_;
    int32_t step = 1;
    switch (key) {
    case 8:
        if (position == END_MARKER) {
            next = value_.Left(std::max(value_.GetLength() - 1, 0));
        } else if (position > 0) {
            // Removes the character before the cursor. With "abcd" and position 2, at is 1 and the
            // two pieces "a" and "cd" give "acd".
            const int32_t at = std::min(position, value_.GetLength()) - 1;
            next = WSTRING::ConstructConcat(value_.GetText(), at, value_.GetText() + at + 1, value_.GetLength() - at - 1);
        } else {
            FailureFeedback();
            return false;
        }
        // Key 0 tells the mask that nothing is to be inserted and that the text was just
        // shortened. The original key stays in typed for the decisions below.
        key = 0;
        step = -1;
        break;
    case 13:
        // Return ends the entry: the text stays as it is.
        return false;
    case 32:
        // Looks at the last character of the value, wherever the cursor stands, and refuses
        // without the failure sound.
        if (value_.GetLength() > 0 && value_.GetText()[value_.GetLength() - 1] == u' ') return false;
        if ((inputFlags & NOSPACE) != 0 && value_.IsEmpty()) {
            FailureFeedback();
            return false;
        }
        break;
    default:
        // In right-to-left text the new character takes the visual index the cursor already has,
        // so the cursor does not move.
        if (IsRightToLeft()) step = 0;
        break;
    }
    const bool accepted = InsertCharacter(next, key, position);
    // A backspace is stored even when it is refused, because RUNNING_GROUP_MASK and
    // BASE32_GROUP_MASK answer key 0 with false. Without this exception nothing could be deleted
    // under those masks.
    if (accepted || typed == 8) {
        // The flag has to be settled before SetText, which rebuilds the masked display from it.
        // Only a character typed at the end is revealed, since MaskPassword can leave just the
        // last one readable.
        if ((stateFlags & PASSWORD_SMARTPHONE) != 0 && cursorIndex_ == END_MARKER) {
            if (typed != 8) {
                stateFlags |= LAST_CHAR_SHOWN;
                StartLastCharTimer();
            } else {
                stateFlags &= ~LAST_CHAR_SHOWN;
            }
        }
        SetText(next);
        if (editing_ && !value_.IsEmpty()) {
            ShowCursor(true);
            // SetText may already have sent the cursor to the end, for instance when a mask added
            // a separator and the length grew by two. In that case it must not be stepped.
            if (cursorIndex_ != END_MARKER) cursorIndex_ += step;
            SetCursorIndex(cursorIndex_);
        }
        return true;
    }
    if (typed != 5) FailureFeedback();
    return false;
}

bool INPUTTEXT::InsertCharacter(WSTRING& text, char16_t& key, int32_t position) {
    // The constraint comes first and changes nothing, so a key it refuses leaves text and key as
    // they were.
    if (!CheckConstraint(text, key)) return false;
    return validator_->Apply(text, key, position);
}

bool INPUTTEXT::CheckConstraint(const WSTRING& text, char16_t key) {
    WSTRING appended = text;
    // The key is tested as if typed at the end, whatever the cursor position.
    if (key != 0) appended.AppendChar(key);
    // Control characters are refused even when no constraint is set. Key 0 passes, so a shortened
    // text is still tested.
    if (key >= 1 && key <= 31 && key != 8) return false;
    if (constraint == 0 || appended.IsEmpty()) return true;
    const int32_t value = LeadingInteger(WidenLatin1(appended.ToNarrow()));
    bool passed = true;
    if ((constraint & INTEGER_TEXT) != 0) {
        char printed[16];
        std::snprintf(printed, sizeof printed, "%d", value);
        // Printing the number back and comparing admits only the canonical form: "007" prints as
        // "7" and fails, as do "-", "12a" and a number beyond 32 bits.
        passed = appended.Equals(WidenLatin1(printed));
    }
    if ((constraint & NON_NEGATIVE) != 0 && value < 0) passed = false;
    if ((constraint & NON_ZERO) != 0 && value == 0) passed = false;
    if (passed && (constraint & RANGE_SET) != 0) {
        const int32_t wide = LeadingInteger(appended);
        WSTRING allowed;
        // The number need not lie in the range yet. It is enough that it does so now or can still
        // do so with more digits.
        passed = wide >= 0 && AllowedDigits(wide, allowed);
    }
    return passed;
}

// Collects the digits that can follow value on the way to a number in the range, and appends a
// line feed when value itself already lies in it. True with an empty list means that no range is
// set. A value below 1 asks for the first digit.
bool INPUTTEXT::AllowedDigits(int32_t value, WSTRING& allowed) const {
    allowed.Clear();
    if ((constraint & RANGE_SET) == 0) return true;
    if (rangeMin < 0 || rangeMax < 0) return false;
    // 64 bits leave room for hi at 2147483648 and for the multiplications by ten that go past it.
    const uint64_t minimum = uint64_t(rangeMin);
    const uint64_t hi = uint64_t(rangeMax) + 1;
    bool digits[10] = {};
    bool complete = false;
    uint64_t lo = 1;
    uint64_t top = 10;
    uint64_t base = 0;
    if (value >= 1) {
        complete = minimum <= uint64_t(value) && uint64_t(value) < hi;
        lo = base = uint64_t(value) * 10;
        top = lo + 10;
    }
    // Each pass looks one digit further ahead.
    for (uint64_t factor = 1; lo < hi; factor *= 10) {
        if (minimum < top) {
            const uint64_t last = (std::min(hi, top) - base - 1) / factor;
            const uint64_t first = (std::max(minimum, lo) - base) / factor;
            for (uint64_t d = first; d <= last && d <= 9; ++d) digits[d] = true;
        }
        lo *= 10;
        top *= 10;
        base *= 10;
    }
    for (char16_t d = 0; d < 10; ++d)
        if (digits[d]) allowed.AppendChar(char16_t(u'0' + d));
    if (complete) allowed.AppendChar(u'\n');
    return !allowed.IsEmpty();
}

void INPUTTEXT::SetMinMax(int32_t first, int32_t second, bool digitsOnly) {
    constraint |= RANGE_SET;
    stateFlags = digitsOnly ? (stateFlags | DIGIT_KEYS_ONLY) : (stateFlags & ~DIGIT_KEYS_ONLY);
    // The bounds may come in either order. They must be stored before the keyboard is
    // synchronized, because the available digit keys are worked out from them.
    rangeMin = std::min(first, second);
    rangeMax = std::max(first, second);
    if (digitsOnly) SyncKeyboardPanel();
}

// --- A whole text ---

void INPUTTEXT::SetText(const WSTRING& text) {
    int32_t oldCount = characterCount_;
    WSTRING next = WSTRING::CloneText(text);
    next.RemoveChar(HIDDEN_MARKER);
    const int32_t maxLength = validator_->GetMaxLength();
    // A text exactly one character longer than the value is not cut, so the validity test can
    // refuse it as a whole. Cutting it would let a key typed in the middle of a full text push out
    // the last character.
    if (next.GetLength() > maxLength && next.GetLength() != value_.GetLength() + 1) next = next.Left(maxLength);
    // A composition in the making is taken as it stands and announced
    // once it is done.
    const bool composing = keyboard_ && keyboard_->IsComposing();
    // A text one character shorter passes even if the mask finds it invalid, so that deleting
    // remains possible.
    const bool rejected =
        !validator_->IsValid(next) && !(composing || next.GetLength() == value_.GetLength() - 1);
    // The same text still counts as a change when the composing state differs. This lets a
    // finished composition clear COMPOSING and run the change handler.
    const bool unchanged = next.Equals(value_) && composing == ((inputFlags & COMPOSING) != 0);
    if (!rejected && !unchanged) {
        inputFlags = composing ? (inputFlags | COMPOSING) : (inputFlags & ~COMPOSING);
        if (upper) next.MakeUpper();
        value_ = next;
        RebuildDisplayText();
        const int32_t count = characterCount_;
        // A cursor index survives only a change of at most one character; after a larger one it no
        // longer marks a known place.
        if (cursorIndex_ > count || std::abs(count - oldCount) > 1) cursorIndex_ = END_MARKER;
        if (keyboard_ && keyboard_->GetTargetInput() == this) keyboard_->RefreshPanelKeys();
        SyncKeyboardPanel();
        Invalidate();
        if (valueModel_ != nullptr) valueModel_->NotifyViewers();
        // Viewers are notified during a composition too, but the handler waits for its end. By now
        // value, display and keyboard are up to date, so a handler finds the new state.
        if ((inputFlags & (COMPOSING | CHANGE_SUPPRESSED)) == 0) {
            DYNAMIC_OBJECT_REF keepSelf(this);
            RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE));
        }
        oldCount = count;
    }
    if (oldCount > 0) SetCursorIndex(cursorIndex_);
}

// --- The displayed text ---

WSTRING INPUTTEXT::ComposeHintText(const WSTRING& text, const WSTRING& hint, int32_t mode) const {
    if (text.IsEmpty()) return WSTRING();
    const WSTRING foldedText = Folded(text);
    const WSTRING foldedHint = Folded(hint);
    // A hint is shown only if it is longer than the text and begins with it after folding. Text
    // "ab" with hint "abcd" gives "ab" followed by "cd" between two highlight markers.
    if (foldedHint.GetLength() <= foldedText.GetLength() || !foldedHint.StartsWithCStr(foldedText.GetText())) {
        return text;
    }
    WSTRING shown = WSTRING::CloneText(hint);
    if (upper || mode == 7) shown.MakeUpper();
    const int32_t typed = text.GetLength();
    // The typed part is taken from the hint too, so the display follows the hint's spelling while
    // value_ keeps the user's.
    WSTRING result = shown.Left(typed);
    result.AppendChar(HIGHLIGHT_MARKER);
    const WSTRING rest = shown.Mid(typed, shown.GetLength() - typed);
    result.AppendChars(rest.GetText(), rest.GetLength());
    result.AppendChar(HIGHLIGHT_MARKER);
    return result;
}

void INPUTTEXT::SetHint(const WSTRING& hint) {
    const WSTRING foldedHint = Folded(hint);
    const WSTRING foldedText = Folded(value_);
    const int32_t common = std::min(foldedHint.GetLength(), foldedText.GetLength());
    // Only the common length is compared, so an empty value agrees with any hint. Value "abx" and
    // hint "abc" differ at the third character, and the hint is dropped.
    const bool agree = std::equal(foldedHint.GetText(), foldedHint.GetText() + common, foldedText.GetText());
    hint_ = agree ? WSTRING::CloneText(hint) : WSTRING();
    RebuildDisplayText();
}

WSTRING INPUTTEXT::MaskPassword(const WSTRING& displayed) const {
    if (displayed.IsEmpty()) return WSTRING();
    WSTRING masked = WSTRING::ConstructFilled(u'*', displayed.GetLength());
    // Both flags are needed to leave the last character readable: "abcd" then becomes "***d". The
    // length is the same either way.
    if ((stateFlags & (PASSWORD_SMARTPHONE | LAST_CHAR_SHOWN)) == (PASSWORD_SMARTPHONE | LAST_CHAR_SHOWN)) {
        masked = masked.Left(displayed.GetLength() - 1);
        masked.AppendChar(displayed.GetText()[displayed.GetLength() - 1]);
    }
    return masked;
}

void INPUTTEXT::RebuildDisplayText() {
    stateFlags &= ~HINT_SHOWN;
    WSTRING shown;
    if (value_.IsEmpty()) {
        shown = title_;
    } else {
        shown = ComposeHintText(value_, hint_, capitalizeMode);
        if (!shown.Equals(value_)) stateFlags |= HINT_SHOWN;
    }
    std::u16string units(shown.GetText(), size_t(shown.GetLength()));
    std::replace(units.begin(), units.end(), u'\n', u' ');
    shown = WSTRING::ConstructFromChars(units.data(), int32_t(units.size()));
    // The title shown for an empty value stays readable; only a real value is masked.
    if ((inputFlags & PASSWORD) != 0 && !value_.IsEmpty()) shown = MaskPassword(shown);
    // The base class must be named here: the element's own SetText calls this method and would
    // recurse.
    TEXT::SetText(shown);

    TEXT_FONT_STATE state(IsRightToLeftLanguage());
    ConstructForElement(state, *this);
    ChooseFont(state);
    std::u16string laidOut = units;
    // Without a font the text stays in logical order.
    visualOrder_.resize(units.size());
    for (size_t i = 0; i < units.size(); ++i) visualOrder_[i] = int32_t(i);
    if (I_FONT* font = state.font) {
        font->SetSize(state.fontSize);
        BIDI_PARAMS params;
        params.Init();
        params.direction = IsRightToLeft() ? -1 : 1;
        params.flags = uint8_t(BIDI_PARAMS::SHAPE_ARABIC);
        params.font = font;
        laidOut.clear();
        std::vector<int32_t> order;
        LayoutTextRun(shown, laidOut, params, -1, 1, &order);
        visualOrder_ = order;
    }
    // A title has been laid out but offers no cursor stops, and it counts as zero characters for
    // SetText.
    if (value_.IsEmpty()) {
        stops_.clear();
        characterCount_ = 0;
        textWidth_ = 0;
        return;
    }
    MeasureCursorStops(laidOut);
}

void INPUTTEXT::StartLastCharTimer() {
    // The delay is read at the first call and shared by all elements, so a later change of the
    // setting has no effect.
    static const uint32_t delay =
        uint32_t(ReadConfigInt(u"inputtext", u"last_char_hide", int32_t(DEFAULT_LAST_CHAR_HIDE_MS)));
    lastCharTimer_.Reset(0);
    lastCharTimer_ = timers_->StartOneShot(new LAST_CHAR_CALLBACK(*this), delay);
}

void INPUTTEXT::HideLastChar() {
    // The flag must be cleared before the rebuild, because MaskPassword reads it.
    stateFlags &= ~LAST_CHAR_SHOWN;
    lastCharTimer_ = CALLBACK_HOLDER();
    // The revealed character is masked at once.
    RebuildDisplayText();
    Invalidate();
}

// --- The keyboard ---

void INPUTTEXT::SyncKeyboardPanel() {
    if (!keyboard_) return;
    ISOFTKEYMANAGER& keyboard = *keyboard_.Get();
    const int32_t shift = keyboard.GetModifiers();
    const bool locked = (shift & 0x0D) == 5;
    switch (capitalizeMode) {
    case 0:
        if (shift != 0) keyboard.SetModifier(0);
        break;
    case 1:
    case 3: {
        // In modes 1 and 3 a locked shift is left as the user set it.
        if (locked) break;
        static const bool checkTitle = ReadConfigBool(u"interface", u"input_check_empty_title", true);
        const bool endsWithBlank = value_.GetLength() > 0 && value_.GetText()[value_.GetLength() - 1] == u' ';
        const bool equalsTitle = value_.Equals(title_);
        // Mode 1 raises shift for the start of the text only, mode 3 also after a blank, which
        // capitalizes each word.
        const bool shiftNow = capitalizeMode == 1 ? (value_.IsEmpty() || (checkTitle && equalsTitle))
                                                  : (value_.IsEmpty() || endsWithBlank || equalsTitle);
        if (shiftNow) {
            if ((shift & 0x0D) == SHIFT_ALL_CAPITALS) keyboard.SetModifier(0);
            keyboard.SetModifier(SHIFT_ONCE);
        } else {
            keyboard.SetModifier(shift & ~SHIFT_ONCE);
        }
        break;
    }
    case 7: keyboard.SetModifier(SHIFT_ALL_CAPITALS); break;
    case 255: keyboard.SetModifier(shift); break;
    default: break;
    }
    if ((stateFlags & DIGIT_KEYS_ONLY) == 0) return;
    // Everything is switched off first, so that only the keys enabled below remain.
    keyboard.SetAllKeysAvailable(false, true);
    // -1 keeps an empty text apart from a typed 0. With a range set, the empty text gets its
    // possible first digits, while after a 0 no digit key is enabled.
    const int32_t value = value_.IsEmpty() ? -1 : LeadingInteger(value_);
    WSTRING keys;
    if ((constraint & RANGE_SET) == 0) {
        for (char16_t d = value < 1 ? u'1' : u'0'; d <= u'9'; ++d) keys.AppendChar(d);
    } else if (value == -1 || value > 0) {
        AllowedDigits(value, keys);
    }
    for (int32_t i = 0; i < keys.GetLength(); ++i) {
        // The line feed is AllowedDigits' mark for a complete number, not a digit key.
        if (keys.GetText()[i] != u'\n') keyboard.SetKeyAvailable(keys.GetText()[i], true);
    }
    keyboard.RefreshPanelKeys();
}

void INPUTTEXT::WriteBackText() {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    VIEWER* binding = bindings != nullptr ? bindings->Find(this, ATOM_TX_TEXT) : nullptr;
    IMODEL* model = binding != nullptr ? binding->GetModel() : nullptr;
    if (model == nullptr) return;
    // The casts rest on the model's kind, so each may only follow its own check. A model that
    // offers neither kind is left unchanged.
    if (model->GetKind() == MODEL_KIND_WSTRING) {
        static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)->Set(value_);
    } else if (IMODEL* narrow = model->AsKind(MODEL_KIND_CSTRING)) {
        static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(narrow)->Set(value_.ToNarrow());
    }
}
