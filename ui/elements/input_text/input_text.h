// INPUTTEXT: the single-line text entry. A TEXT whose text the user types
// through the soft keyboard (ISOFTKEYMANAGER), one key at a time, each
// key tested by a numeric constraint and the element's input mask. It
// shows a title while empty, an optional completion hint behind the typed
// text, a password mask, a blinking cursor placed by keys and by touch,
// and scrolls its text sideways when it is wider than the element. The
// TEXT part holds the displayed text; the typed text is the element's
// value. Main thread only.
#pragma once

#include "basic/some_model.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/input_text/input_validators.h"
#include "ui/elements/text/text_element.h"

#include <cstdint>
#include <memory>
#include <vector>

class INPUTTEXT;
template <class KIND>
class PROPERTY_TABLE;

// What the text input needs of the running program: the clock-driven
// one-shot timer of the revealed password character. Tests put their own
// in its place.
class INPUTTEXT_TIMERS {
public:
    virtual ~INPUTTEXT_TIMERS() = default;
    // A one-shot timer after `delayMs` (callback owned); an empty holder
    // without a main thread.
    virtual CALLBACK_HOLDER StartOneShot(TIMER_CALLBACK* callback, uint32_t delayMs) = 0;
};
INPUTTEXT_TIMERS& ProgramInputTextTimers();

// The model of VALUE: no value of its own, the element's text.
class WSTRING_CALLBACK_MODEL : public SOME_MODEL<WSTRING, MODEL_KIND_WSTRING> {
public:
    explicit WSTRING_CALLBACK_MODEL(INPUTTEXT* owner) : owner_(owner) {}
    // Empty once the element is gone.
    WSTRING Get() override;
    // A different text goes through the element's SetText, then the
    // viewers hear of it.
    void Set(MODEL_ARG<WSTRING> value) override;
    void Detach() { owner_ = nullptr; }

private:
    INPUTTEXT* owner_;   // borrowed; cleared by the element's destructor
};

class INPUTTEXT : public TEXT {
public:
    // The cursor index after the last character.
    static constexpr int32_t END_MARKER = INT32_MAX;
    // The hint completion stands between two of these.
    static constexpr char16_t HIGHLIGHT_MARKER = 8447;
    static constexpr char16_t HIDDEN_MARKER = 0x109F;
    static constexpr uint32_t DEFAULT_LAST_CHAR_HIDE_MS = 1500;
    static constexpr int32_t CURSOR_BOX_WIDTH = 18;
    // Constraint bits.
    static constexpr uint32_t NON_ZERO = 0x01;
    static constexpr uint32_t INTEGER_TEXT = 0x02;
    static constexpr uint32_t DECIMAL = 0x04;
    static constexpr uint32_t NON_NEGATIVE = 0x08;
    static constexpr uint32_t RANGE_SET = 0x10;
    // Input flags.
    static constexpr uint8_t NOSPACE = 0x02;
    static constexpr uint8_t COMPOSING = 0x04;
    static constexpr uint8_t PASSWORD = 0x08;
    static constexpr uint8_t HINTHIGHLIGHT = 0x10;
    static constexpr uint8_t ALLOWCURSORCLICK = 0x20;
    static constexpr uint8_t ALLOWSCROLL = 0x40;
    static constexpr uint8_t CHANGE_SUPPRESSED = 0x80;
    // State flags.
    static constexpr uint8_t DIGIT_KEYS_ONLY = 0x01;
    static constexpr uint8_t HINT_SHOWN = 0x02;
    static constexpr uint8_t PASSWORD_SMARTPHONE = 0x04;
    static constexpr uint8_t LAST_CHAR_SHOWN = 0x08;
    // The keyboard's shift modes.
    static constexpr int32_t SHIFT_ONCE = 1;
    static constexpr int32_t SHIFT_ALL_CAPITALS = 13;

    explicit INPUTTEXT(KVUI_LAYER* ownerLayer);
    ~INPUTTEXT() override;

    // VALUE (the value model), MAXLENGTH, CURSOR_VISIBLE, ISEMPTY; TEXT and
    // "value" give the typed text; the others as TEXT.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before TEXT.
    static const PROPERTY_TABLE<INPUTTEXT>& Properties();
    // SELECT, BACKSPACE, SYNCKBPANEL, ISEMPTY; the others as TEXT.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    const char* GetClassName() override;
    // Clears the keyboard's target when it is this element.
    void OnHide() override;
    bool WantsEvent(const UI_EVENT& event) override;
    // The cursor's blink.
    void Animate(int32_t steps) override;
    // The bindings, then the element becomes the keyboard's target.
    void SubscribeBindings() override;
    int32_t OnPointerDown(int32_t x, int32_t y) override;
    // Drag scrolling.
    int32_t OnPointerMove(int32_t x, int32_t y) override;
    int32_t OnLongClick(uint8_t* suppressRelease, int32_t spare) override;
    int32_t OnPointerUp(int32_t x, int32_t y) override;
    void OnResized(int32_t dw, int32_t dh) override;
    // The element's box, the image offset taken in.
    bool HitTest(int32_t x, int32_t y) override;
    uint16_t GetEffectiveColor() override;
    // The cursor sprite goes with the element's other sprites (the layer
    // may be gone before a script lets go of the element).
    void ReleaseResources() override;
    void DropRendered() override;
    bool Rebuild() override;
    // The graphics rebuild: the displayed text, the scroll and the cursor.
    void UpdateFocusHighlight() override;
    void SyncGraphicNode() override;

    // --- Editing (input_text_editing.cpp) ---
    // Replaces the typed text: markers removed, cut to the maximum length,
    // judged by the mask; a change runs ONCHANGE (unless suppressed).
    void SetText(const WSTRING& text) override;
    // One key of the keyboard; true when the text changed.
    virtual bool OnCharacter(char16_t key);
    // The constraint, then the mask; text and key hold the result.
    bool InsertCharacter(WSTRING& text, char16_t& key, int32_t position);
    // The text with the key appended passes the numeric constraint.
    bool CheckConstraint(const WSTRING& text, char16_t key);
    // The digits that may follow the value within the range ("\n" after
    // them when the value itself lies in it); true when any.
    bool AllowedDigits(int32_t value, WSTRING& allowed) const;
    void SetMinMax(int32_t first, int32_t second, bool digitsOnly);
    // The text with the hint's completion between two markers.
    WSTRING ComposeHintText(const WSTRING& text, const WSTRING& hint, int32_t mode) const;
    WSTRING MaskPassword(const WSTRING& displayed) const;
    // The keyboard's shift state and digit keys for this element.
    virtual void SyncKeyboardPanel();
    // The text into the model bound to TEXT.
    virtual void WriteBackText();
    void RebuildDisplayText();
    void StartLastCharTimer();
    void HideLastChar();

    // --- Cursor (input_text_cursor.cpp) ---
    // The arrow keys of the keyboard ('%' left, '\'' right).
    virtual bool MoveCursorByKey(char16_t key);
    // The stop at or next to x (direction 0), or the one before or after
    // the stop at x.
    void MoveCursor(int32_t x, int32_t direction);
    void SetCursorIndex(int32_t index);
    void PlaceCursor();
    void PlaceCursorAtX(int32_t x);
    // Shows (blinking) or hides the cursor; shown only with CURSOR_VISIBLE.
    void ShowCursor(bool wanted);
    // The named cursor sprite, or the default two-frame cursor.
    void CreateCursor(const char* name);
    // The keyboard made (or stopped making) this element its target.
    void OnKeyboardTarget(bool isTarget);
    // The stops of a laid-out text from its advances (1/64 pixel).
    static std::vector<int32_t> MeasureStops(const std::u16string& laidOut, const std::vector<int32_t>& advances,
                                             int32_t count);

    // --- State (tests and the keyboard) ---
    const WSTRING& GetValue() const { return value_; }
    const WSTRING& GetTitle() const { return title_; }
    const WSTRING& GetHint() const { return hint_; }
    const WSTRING& GetDisplayText() const { return GetText(); }
    VALIDATOR& GetValidator() { return *validator_; }
    bool IsEditing() const { return editing_; }
    int32_t GetCursorIndex() const { return cursorIndex_; }
    int32_t GetCursorX() const { return cursorX_; }
    int32_t GetScrollOffset() const { return scrollOffset_; }
    int32_t GetPendingScroll() const { return pendingScroll_; }
    int32_t GetTextWidth() const { return textWidth_; }
    LAYER_SPRITE* GetCursorSprite() const { return cursor_.get(); }
    std::vector<int32_t>& CursorStops() { return stops_; }
    void SetTextWidthForCursor(int32_t width) { textWidth_ = width; }
    void SetTimers(INPUTTEXT_TIMERS* timers) { timers_ = timers; }
    bool IsRightToLeft() const;
    // The text's alignment inside the field (0 left, 1 centre, 2 right):
    // the ALIGN bits, left and right exchanged in a right-to-left language
    // unless L2R; a text wider than the field starts left (right in a
    // right-to-left language unless L2R).
    int32_t GetAlignment() const;

    uint8_t capitalizeMode = 1;
    uint32_t constraint = 0;
    int32_t rangeMin = -1;
    int32_t rangeMax = -1;
    uint32_t valueFont = 0;
    int32_t valueFontSize = 0;
    int16_t highlightedHeight = 0;
    int16_t textOffsetX = 0;
    int16_t textOffsetY = 0;
    bool cursorVisible = true;
    uint8_t inputFlags = HINTHIGHLIGHT;
    uint8_t stateFlags = 0;

protected:
    // The value font in place of the element's while the text is typed.
    void ChooseFont(TEXT_FONT_STATE& state) override;

private:
    void SetValidator(const VARIANT& value);
    void SetHint(const WSTRING& hint);
    void SetConstraint(const VARIANT& value);
    void SetTitle(const VARIANT& value);
    void SetTextProperty(const VARIANT& value, bool suppressChange);
    bool IsKeyboardTarget();
    void MakeKeyboardTarget();
    void FailureFeedback();
    // The logical position the next key goes to.
    int32_t InsertionPosition() const;
    void MeasureCursorStops(const std::u16string& laidOut);
    int32_t HorizontalAlignment() const;

    SERVICE_REF<ISOFTKEYMANAGER> keyboard_;
    WSTRING value_;
    WSTRING hint_;
    WSTRING title_;
    std::unique_ptr<VALIDATOR> validator_;
    std::unique_ptr<WSTRING_CALLBACK_MODEL> valueModel_;
    std::unique_ptr<LAYER_SPRITE> cursor_;
    bool cursorGenerated_ = false;
    bool resourcesLoaded_ = false;
    bool editing_ = false;
    bool destroying_ = false;
    int32_t scrollOffset_ = 0;
    int32_t pendingScroll_ = 0;
    int32_t textWidth_ = 0;
    int32_t characterCount_ = 0;
    int32_t cursorIndex_ = END_MARKER;
    int32_t cursorX_ = 0;
    // The pointer's x at the last press or move (drag scrolling).
    int32_t lastPointerX_ = 0;
    std::vector<int32_t> stops_;
    std::vector<int32_t> visualOrder_;
    CALLBACK_HOLDER lastCharTimer_;
    INPUTTEXT_TIMERS* timers_;
};

DYNAMIC_OBJECT* CreateInputTextElement(KVUI_LAYER& layer, uint32_t type);
