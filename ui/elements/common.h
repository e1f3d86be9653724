// COMMON: the base class of every UI element. An element is a UI object of
// kind 5 that lives in one owner layer (which holds the counted reference
// keeping it alive), is drawn through sprites of that layer's sprite layer
// and sits in a parent: the layer or another element. X and Y are layer
// coordinates; W and H are -1 while not set. Elements that attach to
// another element (their parent element, or one named by WATCHSTATE) sit in
// its dependents list and hear its state changes, moves, resizes, alpha and
// phase. Main thread only.
//
// The operations follow the element's slot order; the pointer input,
// property, blend and handler operations join with the classes that
// define them.
//
// The element owns parts with their own state: its links to other
// elements (COMMON_LINKS), its text settings (COMMON_TEXT) and its sprites
// and blend channels with their rules (COMMON_LOOK); the rules of an axis
// of its box are COMMON_AXIS's, those of the box over both axes
// COMMON_GEOMETRY's and its input and pressing COMMON_INPUT's (these two
// are made on each use). The element forwards to them. The box, the state
// word and the display word stay here: the kinds read the box directly,
// and the operations of every part read and set bits of the two words.

#pragma once

#include "ui/elements/animation/property_tween.h"
#include "ui/elements/common/common_axis.h"
#include "ui/elements/common/common_geometry.h"
#include "ui/elements/common/common_input.h"
#include "ui/elements/common/common_links.h"
#include "ui/elements/common/common_look.h"
#include "ui/elements/common/common_text.h"
#include "ui/elements/kvui_object.h"

#include <cstdint>
#include <memory>

class STYLE_REAPPLIER;
class COMMON;
template <class KIND>
class PROPERTY_TABLE;
class KVUI_LAYER;
class LAYER_SPRITE;
class PTRARRAY;
class ELEMENT_ROW;
class STYLED_GROUP;
struct PARSE_NODE;

class ELEMENT_BUILD_CONTEXT;

class COMMON : public KVUI_OBJECT {
public:
    static constexpr uint32_t KIND = 5;

    // --- Header word bits ---
    static constexpr uint32_t DEFINED_ELEMENT = 0x10000;
    static constexpr uint32_t ANCHORED_TO_SIZE = KVUI_OBJECT::HAS_ANCHORED_CHILDREN;   // 0x80000

    // --- State flags ---
    static constexpr uint32_t SHOWN = 0x1;
    static constexpr uint32_t ENABLED = 0x2;
    static constexpr uint32_t SELECTED = 0x4;
    static constexpr uint32_t FOCUSED = 0x8;
    static constexpr uint32_t FOCUS_PLACED = 0x20;
    static constexpr uint32_t PRESSED = 0x40;
    static constexpr uint32_t SELECTABLE = 0x80;
    static constexpr uint32_t ALIGN_SHIFT = 8;
    static constexpr uint32_t ALIGN_MASK = 0x300;
    static constexpr uint32_t VALIGN_SHIFT = 10;
    static constexpr uint32_t VALIGN_MASK = 0xC00;
    static constexpr uint32_t NOSTRESS = 0x1000;
    static constexpr uint32_t OVERMAPLAYER = 0x2000;
    static constexpr uint32_t DONTSHOWFOCUS = 0x10000;
    static constexpr uint32_t DRAGABLE = 0x20000;
    static constexpr uint32_t KEYS_DISABLED = 0x40000;
    static constexpr uint32_t DROPPED = 0x80000;
    static constexpr uint32_t OWN_COLOR = 0x100000;
    static constexpr uint32_t OWN_FONT = 0x200000;
    static constexpr uint32_t OWN_FONTSIZE = 0x400000;
    static constexpr uint32_t OWN_FONTASPECT = 0x800000;
    static constexpr uint32_t OWN_COLOR2 = 0x1000000;
    static constexpr uint32_t OWN_COLOR3 = 0x2000000;
    static constexpr uint32_t OWN_GLOWCOLOR = 0x4000000;
    static constexpr uint32_t DEFPHASEUSEDEFCOLOR = 0x8000000;
    static constexpr uint32_t VRCAPABLE = 0x10000000;
    static constexpr uint32_t DIRTY = 0x20000000;
    static constexpr uint32_t LAYOUT_DIRTY = 0x40000000;

    // --- Display word ---
    static constexpr uint32_t ALPHA_MASK = 0x3F;
    static constexpr uint32_t ALPHA_INHERITED = 0x40;
    static constexpr uint32_t ALPHA_FOLLOWED = 0x80;
    static constexpr uint32_t NOSOUND = 0x100;
    static constexpr uint32_t STATE_TO_PARENT = 0x200;
    static constexpr uint32_t USEFOCUS = 0x400;
    static constexpr uint32_t NONCYCLICFOCUS = 0x800;
    static constexpr uint32_t OWN_PHASE = 0x1000;
    static constexpr uint32_t FIXEDWIDTHNUMBERS = 0x2000;
    static constexpr uint32_t USE_SEPARATED_SAFETY_MODE = 0x4000;
    static constexpr uint32_t BLENDING = 0x8000;
    static constexpr uint32_t V_AXIS_SHIFT = 16;
    static constexpr uint32_t RESIZE_BMP = 0x400000;
    static constexpr uint32_t R2L_INVERT = 0x800000;
    static constexpr uint32_t H_AXIS_SHIFT = 24;
    static constexpr uint32_t GROUP_MEMBER = 0x40000000;
    static constexpr uint32_t MOVES_FOLLOWED = 0x80000000u;

    // --- Axis flags (six bits per axis) ---
    static constexpr uint32_t AXIS_START = COMMON_AXIS::START;
    static constexpr uint32_t AXIS_SIZE = COMMON_AXIS::SIZE;
    static constexpr uint32_t AXIS_FAR = COMMON_AXIS::FAR;
    static constexpr uint32_t AXIS_FRACTION_A = COMMON_AXIS::FRACTION_A;
    static constexpr uint32_t AXIS_FRACTION_B = COMMON_AXIS::FRACTION_B;
    static constexpr uint32_t AXIS_FOLLOW = COMMON_AXIS::FOLLOW;
    static constexpr uint32_t AXIS_MASK = COMMON_AXIS::MASK;
    static constexpr uint32_t AXIS_ANCHORED = COMMON_AXIS::ANCHORED;

    // --- Geometry write modes ---
    static constexpr uint32_t MODE_START = 0x1;
    static constexpr uint32_t MODE_SIZE = 0x2;
    static constexpr uint32_t MODE_NEAR_ANCHOR = 0x21;
    static constexpr uint32_t MODE_FAR_ANCHOR = 0x24;
    static constexpr uint32_t MODE_VERTICAL = 0x40;

    // --- CSS state pair codes ---
    static constexpr uint32_t CSS_SET_SELECTED = 1;
    static constexpr uint32_t CSS_CLEAR_SELECTED = 3;
    static constexpr uint32_t CSS_SET_FOCUS = 4;
    static constexpr uint32_t CSS_CLEAR_FOCUS = 12;
    static constexpr uint32_t CSS_SET_DISABLED = 16;
    static constexpr uint32_t CSS_CLEAR_DISABLED = 48;

    // --- Kinds of OnStateChanged ---
    static constexpr int32_t STATE_VISIBLE = 1;
    static constexpr int32_t STATE_ENABLED = 2;

    static constexpr int16_t FOCUS_Z = 1000;
    static constexpr int16_t FOCUS_SYNC_Z_OFFSET = 10;
    static constexpr uint8_t DEFAULT_DISABLED_EFFECT = 0x83;
    static constexpr uint16_t DEFAULT_COLOR3 = 0x8410;

    // ownerLayer may be null; with one the element starts shown, enabled,
    // aligned by the layer's default, VALIGN middle and dropped.
    explicit COMMON(KVUI_LAYER* ownerLayer);
    // Releases its resources when not yet released, leaves the element it
    // is attached to, detaches its dependents (deleting them when the list
    // owns them) and frees its records.
    ~COMMON() override;

    // --- Slots 1-5: the script interface (common_properties.cpp) ---
    // The properties are the table's; atoms the element base does not know
    // go on to KVUI_OBJECT.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<COMMON>& Properties();
    // 0, 1 or 2 results; an unknown method answers NO_SUCH_METHOD.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    uint32_t QueryCapability(uint32_t member) override;

    // --- Slots 7-14 ---
    // Hides the focus highlight and leaves the map exclusion list.
    virtual void OnHide();
    // Attaches to the object when it is an element.
    virtual void AttachToElement(DYNAMIC_OBJECT* object);
    virtual void OnChildAdded(COMMON* child);
    // A child node of the element's description that the element takes
    // itself while its tree is built (containers' own child tags); true
    // keeps it from becoming an element. The base takes none.
    virtual bool ConsumeChildNode(ELEMENT_BUILD_CONTEXT& context, PARSE_NODE& node);
    virtual void OnAttributeHook();
    // Called after each restyling write pass.
    virtual void OnStyled();
    // After the element took its style in a restyling pass: the style of
    // descriptions it keeps besides its own node; none by default.
    virtual void ReapplyStyles(STYLE_REAPPLIER& /*styles*/) {}
    // The element group the element owns, restyled with it, or null.
    virtual STYLED_GROUP* GetStyledGroup() { return nullptr; }
    bool IsVisible() override;
    // SHOW for true, HIDE for false.
    void SetVisible(bool visible) override;
    bool IsEnabled() override;
    // The map exclusion area: the element's box moved by its layer's
    // place, while the element is visible in a layer that draws.
    bool GetExclusionArea(int32_t& top, int32_t& left, int32_t& width, int32_t& height) override {
        return GeometryPart().GetExclusionArea(top, left, width, height);
    }

    // --- Slot 16 and slots 24-30: pointer and key input (COMMON_INPUT) ---
    // The dispatched event, once per phase: nothing in the capture phase;
    // else the event becomes the operation of its kind at the element's
    // local point (keys only of the key class, offered to the list owner
    // when refused; a voice release runs ONVR_ACTIVATE then the cancel);
    // other kinds run their handler attribute. The answers reach the
    // dispatcher only as the canceled bit.
    void HandleEvent(UI_EVENT& event) override { InputPart().HandleEvent(event); }
    // Enabled and visible: ONCLICK's answer; without ONCLICK 1 when there
    // is an ONRELEASE handler (so the release comes here), else 0.
    virtual int32_t OnPointerDown(int32_t /*x*/, int32_t /*y*/) { return InputPart().OnPointerDown(); }
    virtual int32_t OnPointerMove(int32_t /*x*/, int32_t /*y*/) { return 0; }
    virtual int32_t OnPointerCancel(int32_t /*x*/, int32_t /*y*/) { return 0; }
    // Enabled and visible: ONLONGCLICK's answer. *suppressRelease tells
    // that the release is not to run (left alone here).
    virtual int32_t OnLongClick(uint8_t* /*suppressRelease*/, int32_t /*spare*/) { return InputPart().OnLongClick(); }
    // Enabled and visible: ONRELEASE's answer (0 without one).
    virtual int32_t OnPointerUp(int32_t /*x*/, int32_t /*y*/) { return InputPart().OnPointerUp(); }
    virtual int32_t OnKeyDown(uint32_t /*key*/, uint32_t /*rawKey*/) { return 0; }
    virtual int32_t OnKeyUp(uint32_t /*key*/, uint32_t /*rawKey*/) { return 0; }
    // A press on the disabled element: the nearest DTOOLTIP of the element
    // and its parents is shown as tooltip type 2 and, unless
    // "sound"/"click_sound_on_tooltip" is off then, "effects.ui.disabled"
    // sounds. Always 1.
    int32_t OnDisabledPress() { return InputPart().OnDisabledPress(); }
    // Plays the text of the sound attribute (SOUND or SOUND2), else the
    // default effect; nothing with NOSOUND.
    void PlayClickSound(const char* defaultEffect, uint32_t soundProperty) {
        InputPart().PlayClickSound(defaultEffect, soundProperty);
    }
    // The screen point in the owner layer's content (its scroll offset and
    // vertical wrap taken in).
    void ToLocalPoint(int32_t screenX, int32_t screenY, int32_t* x, int32_t* y) const {
        COMMON_INPUT::ToLocalPoint(*this, screenX, screenY, x, y);
    }

    // --- Slots 31-56 ---
    virtual void OnMoved(int32_t dx, int32_t dy, bool noFollow) { GeometryPart().OnMoved(dx, dy, noFollow); }
    virtual void OnResized(int32_t dw, int32_t dh) { GeometryPart().OnResized(dw, dh); }
    virtual void ShowFocus();
    virtual void HideFocus();
    virtual void OnFocusChanged(bool focused);
    virtual bool UsesFocus();
    virtual bool CanTakeFocus();
    virtual void OnCheckedChanged();
    virtual bool IsArranger();
    // {x, y, w, h} of the drawn content.
    virtual void GetContentBox(int32_t box[4]);
    // x, y in layer coordinates.
    virtual bool HitTest(int32_t x, int32_t y) { return GeometryPart().HitTest(x, y); }
    // {X, Y, W, H}.
    virtual void GetLayoutRect(int32_t rect[4]) { GeometryPart().GetLayoutRect(rect); }
    // {X, Y, W, H} of the box a child's anchors and fractions refer to:
    // the layout rectangle; a container may give each child its own cell.
    virtual void GetChildLayoutRect(const COMMON& /*child*/, int32_t rect[4]) { GetLayoutRect(rect); }
    // result: {width, height, extent, ascent, middle}.
    virtual void Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) {
        COMMON_GEOMETRY::Measure(result, availableW, availableH, maxW, maxH);
    }
    virtual uint16_t GetEffectiveColor();
    virtual void GetDrawPosition(int32_t* x, int32_t* y);
    const char* GetClassName() override;
    virtual void SetPhase(int32_t phase);
    virtual void UpdatePhase();
    virtual void ReleaseResources();
    virtual void DropRendered();
    // True when the element is visible (and no longer dropped).
    virtual bool Rebuild();
    virtual void UpdateFocusHighlight();
    virtual void SyncGraphicNode();
    virtual void RegisterForAnimation();
    // One frame of the owner layer: pulses the focus highlight and steps
    // the running blends `steps` times (COMMON_LOOK).
    virtual void Animate(int32_t steps) { look_.Animate(*this, steps); }
    // The owner layer's frame: Animate with the steps due.
    void Tick(const TIMER_PAYLOAD& frame) override;
    virtual void DropFocusIfUnavailable();
    // Gives the input focus up when the element has it (in a layer, with a
    // screen), then lets the dispatcher check its focus (the buttons'
    // CLEARFOCUS does the same).
    void ReleaseFocus();
    // FOCUS_GROUP from the element's own cells, else from the nearest
    // parent element that has it; 0 when none has.
    int32_t GetFocusGroupId() const;
    // Appends the focus highlight and main sprite, when present.
    virtual void CollectGraphicNodes(PTRARRAY& nodes);

    // --- Visibility and enabling ---
    void Show();
    void Hide();
    void Enable();
    void Disable();
    void SetEnabled(bool enabled);
    virtual void OnStateChanged(int32_t kind, int32_t value);

    // --- Marks ---
    // Sets the dirty bit (once) and the owner layer's relayout mark.
    void Invalidate();
    void MarkLayoutDirty();

    // --- Dependents ---
    // Enters the dependents list of the target (leaving the previous one).
    void AttachTo(COMMON* target);
    void DetachFromAttached();
    COMMON* GetAttached() const { return links_.GetAttached(); }
    ELEMENT_ATTACHMENT& GetOrMakeAttachment() { return links_.GetOrMakeAttachment(); }
    ELEMENT_ATTACHMENT* GetAttachment() const { return links_.GetAttachment(); }
    int32_t GetDependentCount() const { return links_.GetDependentCount(); }
    COMMON* GetDependent(int32_t index) const { return links_.GetDependent(index); }
    // Where the object (held by the value) stands in the dependents list,
    // -1 when it is not there or the value holds no object.
    int32_t FindDependent(const VARIANT& object) const;

    // --- Alpha ---
    // Stores the low 6 bits; passes a change to inheriting dependents.
    void SetAlphaLevel(int32_t level);
    void SetAlphaInherited(bool on);
    // The own level, or the parent element's when inherited.
    uint32_t GetInheritedAlpha();

    // --- Phase ---
    void PropagatePhase(int32_t phase);

    // --- Pressing (COMMON_INPUT) ---
    // Sets the pressed flag, restyles with the selected state, runs
    // ONSELECT, then updates the phase and the focus; nothing when the
    // element is pressed already. Deselect is the mirror image (ONDESELECT).
    void Select() { InputPart().Select(); }
    void Deselect() { InputPart().Deselect(); }

    // --- Switches ---
    // State bit DRAGABLE; a change drops the focus when it is no longer
    // allowed.
    void SetDraggable(bool on);

    // --- Blends (COMMON_LOOK): 10 channels made on first need ---
    static constexpr int32_t BLEND_CHANNELS = COMMON_LOOK::BLEND_CHANNELS;
    enum BLEND_CHANNEL : int32_t {
        BLEND_DRAW_X, BLEND_DRAW_Y, BLEND_Z, BLEND_ZOOM_X, BLEND_ZOOM_Y,
        BLEND_ALPHA, BLEND_ROTATION, BLEND_PHASE, BLEND_W, BLEND_H,
    };
    // Values in 16.16; the channel gets the configured effect.
    void StartBlend(int32_t channel, int32_t start, int32_t end, int32_t steps) {
        look_.StartBlend(channel, start, end, steps);
    }
    // Whole numbers, shifted into 16.16.
    void StartBlendInt(int32_t channel, int32_t start, int32_t end, int32_t steps) {
        look_.StartBlendInt(channel, start, end, steps);
    }
    // Applies the channels (stepping each once with advance, timed by the
    // controller when there is one); true when any ran. sizeChanged tells
    // whether W or H was written.
    bool ApplyBlendChannels(bool* sizeChanged, bool advance, ISCHEDULE_CONTROLLER* controller = nullptr) {
        return look_.ApplyBlendChannels(*this, sizeChanged, advance, controller);
    }
    // Null before the first blend.
    const PROPERTY_TWEEN* GetBlendChannel(int32_t channel) const { return look_.GetBlendChannel(channel); }

    // --- Geometry (COMMON_GEOMETRY) ---
    // The pixel value of a geometry write against the parent's box.
    int32_t ResolveGeometryValue(const VARIANT& value, uint32_t mode) {
        return GeometryPart().ResolveGeometryValue(value, mode);
    }
    // One axis write; answers the new axis flags (already stored).
    uint32_t SetAxisGeometry(const VARIANT& value, uint32_t mode) { return GeometryPart().SetAxisGeometry(value, mode); }
    void MoveBy(int32_t dx, int32_t dy, int32_t dz, bool noFollow) { GeometryPart().MoveBy(dx, dy, dz, noFollow); }
    void SetPosition(int32_t x, int32_t y) { GeometryPart().SetPosition(x, y); }
    void OffsetPosition(int32_t dx, int32_t dy, bool noFollow) { MoveBy(dx, dy, 0, noFollow); }
    void SetSize(int32_t w, int32_t h) { GeometryPart().SetSize(w, h); }
    // Re-anchors to a parent box that changed size by (dw, dh).
    void ApplyAnchors(int32_t parentX, int32_t parentY, int32_t parentW, int32_t parentH, int32_t dw, int32_t dh) {
        GeometryPart().ApplyAnchors(parentX, parentY, parentW, parentH, dw, dh);
    }
    void UpdateDrawPosition() { GeometryPart().UpdateDrawPosition(); }
    // {left, top, right, bottom} in screen pixels.
    void GetScreenRect(int32_t rect[4]) { GeometryPart().GetScreenRect(rect); }
    bool IsOnScreen() { return GeometryPart().IsOnScreen(); }
    void SetDrawPosition(int32_t x, int32_t y, int32_t z) { GeometryPart().SetDrawPosition(x, y, z); }
    // The image offset for a sprite aligned by its flags.
    static void SpriteAlignOffset(const LAYER_SPRITE& sprite, int32_t* x, int32_t* y) {
        COMMON_GEOMETRY::SpriteAlignOffset(sprite, x, y);
    }
    // {x, y} and {w, h}; answers the size packed (w low, h high).
    uint32_t GetBox(int16_t position[2], int16_t size[2]) { return GeometryPart().GetBox(position, size); }
    // Sets the content size to the sprite's (plus the inset), stretching
    // the sprite to W and H first with RESIZE_BMP.
    void SizeToSprite(LAYER_SPRITE& sprite, int32_t inset) { GeometryPart().SizeToSprite(sprite, inset); }
    // R2L_INVERT; a change in a right-to-left language mirrors the element.
    void SetR2LInvert(bool on) { GeometryPart().SetR2LInvert(on); }
    // R2L_INVERT changed: mirrors the horizontal placement in a
    // right-to-left language.
    void MirrorForRightToLeft() { GeometryPart().MirrorForRightToLeft(); }
    uint32_t GetAxisFlags(bool vertical) const {
        return (display_ >> (vertical ? V_AXIS_SHIFT : H_AXIS_SHIFT)) & AXIS_MASK;
    }
    void SetAxisFlags(bool vertical, uint32_t flags) {
        const uint32_t shift = vertical ? V_AXIS_SHIFT : H_AXIS_SHIFT;
        display_ = (display_ & ~(AXIS_MASK << shift)) | ((flags & AXIS_MASK) << shift);
    }
    // A copy of one axis of the box (its flags and anchor fractions with it).
    COMMON_AXIS GetAxis(bool vertical) const { return COMMON_GEOMETRY::GetAxis(*this, vertical); }

    // --- Appearance (common_look.cpp) ---
    void BuildFocusHighlight() { look_.BuildFocusHighlight(*this); }
    // Kind 1 fills with COLOR2, kind 2 with the disabled colour, else COLOR.
    void TintSprite(int32_t kind, LAYER_SPRITE& sprite, bool onlyIfNeeded) {
        COMMON_LOOK::TintSprite(*this, kind, sprite, onlyIfNeeded);
    }
    static std::unique_ptr<LAYER_SPRITE> MakePrivateSpriteCopy(const LAYER_SPRITE& sprite);
    void ApplyScaleAndAlphaToNode(LAYER_SPRITE& sprite) { COMMON_LOOK::ApplyScaleAndAlphaToNode(*this, sprite); }
    // The effective first, second and third colours.
    uint16_t GetColor(int32_t which);
    // Replaces the main sprite by the named bitmap (empty: none).
    void SetSpriteByName(const char* name) { look_.SetSpriteByName(*this, name); }
    // Re-applies the style sheets to the element and what lies inside it.
    void RestyleElementTree(uint32_t stateChange);

    // --- Record ---
    KVUI_LAYER* GetOwnerLayer() const { return ownerLayer_; }
    // The owner layer goes while the element lives on (a script holds it):
    // the element forgets the layer, and its parent when that was the
    // layer.
    void ForgetOwnerLayer();
    // The parent when it is an element, else null.
    COMMON* GetParentElement() const;
    PARSE_NODE* GetDescriptionNode() const { return description_; }
    void SetDescriptionNode(PARSE_NODE* node) { description_ = node; }
    uint32_t GetState() const { return state_; }
    void SetStateBits(uint32_t bits) { state_ |= bits; }
    void ClearStateBits(uint32_t bits) { state_ &= ~bits; }
    uint32_t GetDisplay() const { return display_; }
    void SetDisplayBits(uint32_t bits) { display_ |= bits; }
    void ClearDisplayBits(uint32_t bits) { display_ &= ~bits; }
    LAYER_SPRITE* GetMainSprite() const { return look_.GetMainSprite(); }
    void SetMainSprite(std::unique_ptr<LAYER_SPRITE> sprite);
    LAYER_SPRITE* GetFocusSprite() const { return look_.GetFocusSprite(); }
    ELEMENT_FONT_SETTINGS& GetOrMakeFontSettings() { return text_.GetOrMakeFontSettings(); }
    ELEMENT_TEXT_OPTIONS& GetOrMakeTextOptions() { return text_.GetOrMakeTextOptions(); }
    // Null until made.
    const ELEMENT_FONT_SETTINGS* GetFontSettings() const { return text_.GetFontSettings(); }
    const ELEMENT_TEXT_OPTIONS* GetTextOptions() const { return text_.GetTextOptions(); }
    DYNAMIC_OBJECT* GetFontType() const { return text_.GetFontType(); }
    bool IsReleased() const { return released_ != 0; }

    int16_t x = 0;
    int16_t y = 0;
    int16_t w = -1;
    int16_t h = -1;
    int16_t drawX = -1;
    int16_t drawY = -1;
    int16_t contentW = 0;
    int16_t contentH = 0;
    int16_t imageOffsetX = 0;
    int16_t imageOffsetY = 0;
    int32_t rotation = 0;
    int16_t z = 10;
    uint16_t zoomX = 1024;
    uint16_t zoomY = 1024;
    int16_t phase = 0;
    int16_t focusPhase = 0;
    uint16_t color = 0;
    uint16_t color2 = 0;
    uint16_t color3 = DEFAULT_COLOR3;
    uint16_t glowColor = 0;
    uint16_t disabledColor = 0xFFFF;
    int16_t defFocus = 0;
    int16_t rawKey = 0;
    int8_t hueShift = 0;
    uint8_t disabledColorSet = 0;
    uint8_t disabledEffect = DEFAULT_DISABLED_EFFECT;
    // Fractions of the parent per axis, 1/65536.
    int32_t hAnchor[2] = {0, 0};
    int32_t vAnchor[2] = {0, 0};

    // Runs the handler with an empty argument array: RunHandler's result
    // (1 when there was a handler), the handler's truth value in *answer.
    int32_t RunHandlerNoArgs(DYNAMIC_OBJECT* handler, int32_t* answer = nullptr);

protected:
    // Runs the handler attribute with no arguments: its truth value, 0
    // without one.
    int32_t RunHandlerAttr(uint32_t atom);
    // The model binding of a *MODEL property: a narrow path naming a model
    // of the kind makes the property follow it; any other value removes
    // the property's binding.
    void BindModelProperty(const VARIANT& path, int32_t kind, uint32_t property);
    // Evaluates the property's binding again, when it has one.
    void UpdateBinding(uint32_t property);
    // The main sprite's slot, for elements that hand their node to others.
    std::unique_ptr<LAYER_SPRITE>& MainSpriteSlot() { return look_.MainSpriteSlot(); }

private:
    friend class COMMON_GEOMETRY;
    friend class COMMON_INPUT;

    // The geometry part over this element's box.
    COMMON_GEOMETRY GeometryPart() { return COMMON_GEOMETRY(*this); }
    // The input part of this element.
    COMMON_INPUT InputPart() { return COMMON_INPUT(*this); }
    void PlaceFocusSprite(int16_t px, int16_t py, int16_t pz) { look_.PlaceFocusSprite(*this, px, py, pz); }
    void SetAlphaProperty(const VARIANT& value);
    void SetFocusIndex(const VARIANT& value);
    void SetSelectable(bool on);
    void SetSelected(bool on);
    // The parent's SET_CHILD_PROPERTY / GET_CHILD_PROPERTY.
    void SetChildProperty(uint32_t member, const VARIANT& value);
    void GetChildProperty(uint32_t member, VARIANT& out);
    int32_t CallGet(CALL_ARGS& frame);
    int32_t CallGetNodesByTagName(CALL_ARGS& frame);
    int32_t CallMeasure(CALL_ARGS& frame);
    // The effective font size in display pixels.
    int32_t GetEffectiveFontSize();
    // BLENDPOS ... BLENDPHASE; false for another atom.
    bool CallBlend(uint32_t member, CALL_ARGS& frame) { return look_.CallBlend(*this, member, frame); }
    void DeleteFocusSprite() { look_.DeleteFocusSprite(); }
    void FreeDependents();

    PARSE_NODE* description_ = nullptr;         // borrowed
    COMMON_LINKS links_;
    COMMON_LOOK look_;
    COMMON_TEXT text_;
    KVUI_LAYER* ownerLayer_ = nullptr;           // borrowed
    uint32_t state_ = 0;
    uint32_t display_ = 32;
    uint8_t released_ = 0;
};

// The program-wide counters of elements (main thread only): the focus
// index that FOCUSINDEX numbers from, and the pulse of focus highlights.
void SetFocusIndexCounter(uint16_t value);
uint16_t GetFocusIndexCounter();
void SetFocusPulseCounter(int32_t value);
int32_t GetFocusPulseCounter();

// Takes the object out of the layer: removes its bindings; when listed,
// unlists it, releases an element's resources, removes a non-layer from the
// layer's namespace and drops the layer's reference.
void RemoveElementFromLayer(KVUI_LAYER& layer, DYNAMIC_OBJECT* object);
// The localization's text direction (false without the service).
bool IsRightToLeftLanguage();
// Plays the named effect through the sound graph service, looked up for
// the call; nothing without the service or for an empty name.
void PlayUiSoundEffect(const char* name);
// The atoms of SOUND / SOUND2 and TOOLTIP / DTOOLTIP.
uint32_t GetSoundAttributeAtom(bool second);
uint32_t GetTooltipAttributeAtom(bool disabled);
// Whether the ancestor is on the element's chain of parents (the element
// itself not counted).
bool IsAncestorOf(const DYNAMIC_OBJECT* ancestor, const KVUI_OBJECT* element);
