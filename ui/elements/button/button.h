// BUTTON: the pressable element. A TEXT whose background sprite (SPR or
// BMP, the element's main sprite) shows its phase in its frames (normal,
// pressed, disabled, focused ...), with an optional icon sprite, an
// optional hit mask that decides hits by its pixels, a click sound,
// handlers for press, release, long click and cancel, an optional command
// run on click (CLICKMODEL) and auto-repeat while it is held. A button
// without a background sprite renders neither its text nor its icon.
// Main thread only.
#pragma once

#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "ui/elements/text/text_element.h"

#include <cstdint>
#include <memory>

// What a button needs of the main thread: its timers, the 64-bit
// monotonic clock and the repaint that shows a press at once. Tests put
// their own in its place.
class BUTTON_MAIN_THREAD {
public:
    virtual ~BUTTON_MAIN_THREAD() = default;
    // Adds a timer (callback owned) and answers its holder; an empty holder
    // when there is no main thread.
    virtual CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, const TIMER_SPEC& spec) = 0;
    virtual uint64_t Now() = 0;
    virtual void Repaint() = 0;
};

// The program's main thread (RepaintMainWindow, the kernel clock).
BUTTON_MAIN_THREAD& ProgramMainThread();

// The program-wide no-stress switch: while on, elements with NOSTRESS
// ignore presses and releases. Off at start.
void SetNoStressSwitch(bool on);
bool IsNoStressSwitchOn();

class BUTTON : public TEXT {
public:
    // Button flags.
    static constexpr uint8_t ICONPHASESYNC = 0x01;
    static constexpr uint8_t INVERTSEL = 0x02;
    static constexpr uint8_t CLICKED_COLORING = 0x04;
    static constexpr uint8_t RELOAD_BACKGROUND = 0x08;
    static constexpr uint8_t RELEASE_ON_LONG_CLICK = 0x10;
    static constexpr uint8_t ICON_HUESHIFT = 0x20;
    static constexpr uint8_t REPEAT_RUNNING = 0x40;
    static constexpr uint8_t REPEAT_CATCHUP = 0x80;
    // Icon flags.
    static constexpr uint8_t PRESSED_HILITE_ONLY = 0x01;
    static constexpr uint8_t ICONGRABX_SHIFT = 1;
    static constexpr uint8_t ICONGRABY_SHIFT = 3;
    static constexpr uint8_t ICON_HALIGN_SHIFT = 5;
    // Hit byte.
    static constexpr uint8_t ICON_VALIGN_MASK = 0x03;
    static constexpr uint8_t CHECKHIT_SHIFT = 2;
    // The background sprite's grab point, bits 24-27 of the grab flags.
    static constexpr uint32_t GRAB_BOTTOM = 0x1000000;
    static constexpr uint32_t GRAB_RIGHT = 0x2000000;
    static constexpr uint32_t GRAB_CENTRE_X = 0x4000000;
    static constexpr uint32_t GRAB_CENTRE_Y = 0x8000000;
    static constexpr uint32_t GRAB_MASK = 0xF000000;
    static constexpr int16_t DEFAULT_PADDING = 3;
    static constexpr int16_t DEFAULT_REPEAT_INTERVAL = 100;
    // The repeat's timers: the first firing once after the delay, then a
    // fixed-rate timer told how many intervals passed.
    static constexpr uint32_t FIRST_REPEAT_FLAGS = TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED;
    static constexpr uint32_t REPEAT_FLAGS = 0x2B;
    // Catch-up repeats stop after this long; the rest waits for the next
    // firing.
    static constexpr uint64_t CATCH_UP_LIMIT_MS = 300;

    explicit BUTTON(KVUI_LAYER* ownerLayer);
    // Stops the repeat first.
    ~BUTTON() override;

    // ICONSPR gives the icon sprite's name or nil; others as TEXT.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // The button's properties; the others go to TEXT.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<BUTTON>& Properties();
    // PRESS, UNPRESS and CLEARFOCUS; others as TEXT.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // Every press, and any event with a handler.
    bool WantsEvent(const UI_EVENT& event) override;

    int32_t OnPointerDown(int32_t x, int32_t y) override;
    int32_t OnPointerCancel(int32_t x, int32_t y) override;
    int32_t OnLongClick(uint8_t* suppressRelease, int32_t spare) override;
    // x < 0: the release of a long click.
    int32_t OnPointerUp(int32_t x, int32_t y) override;
    void OnCheckedChanged() override;
    void GetContentBox(int32_t box[4]) override;
    bool HitTest(int32_t x, int32_t y) override;
    // The drawn place plus the image offset and, while pressed, the
    // clicked shift.
    void GetDrawPosition(int32_t* x, int32_t* y) override;
    const char* GetClassName() override;
    void UpdatePhase() override;
    void ReleaseResources() override;
    void DropRendered() override;
    // The button rebuilds in UpdateFocusHighlight: this answers only the
    // visibility.
    bool Rebuild() override;
    // RebuildGraphics.
    void UpdateFocusHighlight() override;
    void SyncGraphicNode() override;
    void RegisterForAnimation() override;
    void CollectGraphicNodes(PTRARRAY& nodes) override;

    // --- The button's own operations ---
    // One repeat while held: a BUTTON presses again.
    virtual void RepeatClick();
    // The text colour index of the phase (1 pressed, 2 disabled, else
    // normal) under CLICKED_COLORING: MapPhase of the phase.
    virtual int32_t PhaseColourIndex();
    virtual int32_t PhaseBase();
    // The phase p as its look reads it: with PRESSED_HILITE_ONLY, p minus
    // the base phase; else 4 on a background of exactly 5 frames shows 1,
    // and a focused button with bitmap focus and a FOCUSPHASE whose p is
    // its base phase shows the focused-button state; else p.
    int32_t MapPhase(int32_t p);
    // "effects.ui.button" through the sound graph.
    virtual void PlayButtonSound();

    // Runs the CLICKMODEL attribute as a handler (nothing without one).
    void RunClickAction();
    // The repeat callback's firing with the periods that elapsed.
    void OnRepeatTimer(class BUTTON_REPEAT_CALLBACK& callback, uint32_t periods);
    // Drops a running repeat timer.
    void StopRepeat();
    bool IsRepeating() const { return (buttonFlags & REPEAT_RUNNING) != 0; }

    void RebuildGraphics();
    void LayoutIcon();
    // The icon of (icon id, icon index) from the icon manager; none
    // deletes the icon sprite and resets the icon phase.
    void LoadIcon();

    // Tests give the button a main thread of their own (borrowed).
    void SetMainThread(BUTTON_MAIN_THREAD* thread) { mainThread_ = thread; }
    LAYER_SPRITE* GetIconSprite() const { return iconSprite_.get(); }
    LAYER_SPRITE* GetHitMaskSprite() const { return hitMaskSprite_.get(); }
    int32_t GetCheckHit() const { return (hitByte >> CHECKHIT_SHIFT) & 3; }
    int32_t IconGrabX() const { return (iconFlags >> ICONGRABX_SHIFT) & 3; }
    int32_t IconGrabY() const { return (iconFlags >> ICONGRABY_SHIFT) & 3; }

    int16_t iconAlignOffsetX = 0;
    int16_t iconAlignOffsetY = 0;
    int32_t iconId = -1;
    int32_t iconIndex = 0;
    uint32_t grabFlags = 0;
    int16_t spriteOffsetX = 0;
    int16_t spriteOffsetY = 0;
    int16_t iconOffsetX = 0;
    int16_t iconOffsetY = 0;
    int16_t hitMaskOffsetX = 0;
    int16_t hitMaskOffsetY = 0;
    uint16_t iconPhase = 0;
    uint8_t buttonFlags = RELEASE_ON_LONG_CLICK;
    uint8_t iconFlags = 0;
    uint8_t hitByte = 1 << CHECKHIT_SHIFT;
    int8_t iconHue = 0;
    int16_t repeatDelay = 0;
    int16_t repeatInterval = DEFAULT_REPEAT_INTERVAL;
    // S: the background's frame height (0: the image's own), applied again
    // whenever the background is loaded.
    uint16_t backgroundFrameHeight = 0;

protected:
    // The focus settings as the buttons read them.
    struct FOCUS_VIEW {
        bool bitmapFocus = false;     // focus_visible and type "bmp"
        bool shownFocus = false;      // focus_visible and type not "off"
        int32_t focusedButtonState = 1;
    };
    static FOCUS_VIEW ReadFocusView();
    int32_t BackgroundFrameCount() const;
    bool HasSoundOnClick() const;
    BUTTON_MAIN_THREAD& MainThread() { return *mainThread_; }
    // Sets the phase as given (no recomputing) and tells the dependents.
    void StorePhase(int32_t value);

private:
    void SetHitMask(const VARIANT& value);
    void SetIconHueShift(const VARIANT& value);
    void SetClickModel(const VARIANT& value);
    void StartRepeatTimer(uint32_t period, uint32_t flags, bool first);
    int32_t ShowTooltipOnLongClick(uint8_t* suppressRelease);
    LAYER_SPRITE* NewIconSprite(const char* name);
    void AddToLayer(LAYER_SPRITE& sprite, int32_t x, int32_t y, int32_t level);

    std::unique_ptr<LAYER_SPRITE> iconSprite_;
    std::unique_ptr<LAYER_SPRITE> hitMaskSprite_;
    CALLBACK_HOLDER repeatTimer_;
    BUTTON_MAIN_THREAD* mainThread_;
};

// The repeat callback: {button, pending count, first}.
class BUTTON_REPEAT_CALLBACK : public TIMER_CALLBACK {
public:
    BUTTON_REPEAT_CALLBACK(BUTTON& button, bool first) : button_(button), first_(first) {}
    void Invoke(const TIMER_PAYLOAD* payload) override;
    bool IsBoundTo(const void* object) const override { return object == &button_; }

    int32_t pending = 0;
    bool IsFirst() const { return first_; }

private:
    BUTTON& button_;
    bool first_;
};

// The click action of CLICKMODEL "model word word ...": a call of the
// command model with the words as narrow texts, "$i" as the atom index.
// Null when the first word names no model.
DYNAMIC_OBJECT* CompileClickAction(const char* text);

DYNAMIC_OBJECT* CreateButtonElement(KVUI_LAYER& layer, uint32_t type);
