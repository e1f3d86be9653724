// SLIDER's look and input: the arrows' frames, sizing and placing, the
// pointer on the arrows and the keys that step.
#include "ui/elements/slider/slider.h"

#include "basic/config_text_lookup.h"
#include "basic/ptr_array.h"
#include "basic/variant.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "ui/elements/disabled_effect.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

namespace {

constexpr uint32_t KEY_LEFT = 0;
constexpr uint32_t KEY_RIGHT = 1;
constexpr uint32_t KEY_SPACE = 4;
// The label lies one level above the arrows.
constexpr int16_t TEXT_Z = 1;
constexpr int32_t FRAME_UNAVAILABLE = 2;

// Without a screen there are no focus settings, and the highlight counts as off.
bool FocusHighlightOn() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen == nullptr) return false;
    const FOCUS_SETTINGS& settings = screen->GetFocusSettings();
    return settings.visible && settings.type != FOCUS_SETTINGS::TYPE_OFF;
}

bool Inside(const LAYER_SPRITE* sprite, int32_t left, int32_t top, int32_t x, int32_t y) {
    if (sprite == nullptr) return false;
    // The right and bottom edges are outside. With a left arrow at 10 that is 20 wide, x from 10
    // to 29 is on it and 30 already belongs to the right arrow.
    return x >= left && y >= top && x < left + sprite->GetDrawnWidth() && y < top + sprite->GetDrawnHeight();
}

// Only takes the sprite out of its layer; the sprite itself lives on and can be added again by
// AddToLayer.
void Detach(LAYER_SPRITE* sprite) {
    if (sprite != nullptr && sprite->GetLayer() != nullptr) sprite->GetLayer()->DetachSprite(sprite);
}

}  // namespace

// --- Arrows ---

void SLIDER::SetRightSprite(const char* name) {
    const bool empty = name == nullptr || name[0] == '\0';
    // The same name again keeps the loaded sprite. A null or empty name removes the arrow.
    if (rightSprite_ != nullptr && !empty && rightSprite_->GetName().Compare(name) == 0) return;
    rightSprite_.reset();
    if (!empty) {
        rightSprite_ = std::make_unique<LAYER_SPRITE>(name);
        // While the element is dropped the bitmap is not loaded; UpdateFocusHighlight does that
        // when it renders the slider again.
        if ((GetState() & DROPPED) == 0) {
            rightSprite_->SetHue(hueShift);
            rightSprite_->LoadBitmap();
        }
    }
    Invalidate();
}

int32_t SLIDER::ArrowAt(int32_t px, int32_t py) {
    LAYER_SPRITE* left = GetMainSprite();
    // The right arrow is placed by the left one's width, so without a left sprite neither arrow
    // can be hit.
    if (left == nullptr) return 0;
    const int32_t leftX = drawX + spriteOffsetX;
    const int32_t top = drawY + spriteOffsetY;
    if (Inside(left, leftX, top, px, py)) return STEP_BACK;
    if (Inside(rightSprite_.get(), leftX + left->GetDrawnWidth(), top, px, py)) return STEP_FORWARD;
    return 0;
}

int32_t SLIDER::ArrowFrame(bool right) {
    const LAYER_SPRITE* arrow = right ? rightSprite_.get() : GetMainSprite();
    const int32_t n = int32_t(items_.size());
    // Comes before the enabled and focus tests, so an arrow at the end of the list shows as
    // unavailable in any state. With three items that is the left arrow at index 0 and the right
    // one at index 2; with a single item it is both.
    if ((sliderFlags & NONCYCLIC) != 0 && n > 0) {
        const int32_t current = GetCurrentIndex();
        if (right ? current == n - 1 : current == 0) return FRAME_UNAVAILABLE;
    }
    if (!IsEnabled()) return 0;
    if ((GetState() & FOCUSED) != 0 && FocusHighlightOn()) {
        // The highlight's current frame, when the arrow has that many.
        const LAYER_SPRITE* highlight = GetFocusSprite();
        const int32_t frame = highlight != nullptr ? highlight->GetFrameIndex() : 1;
        // A highlight at frame 3 over an arrow with two frames falls back to frame 1.
        return arrow != nullptr && frame < arrow->GetFrameCount() ? frame : 1;
    }
    // The phase holds the STEP_ value of the pressed arrow, so at most one of the two matches.
    if (phase == (right ? STEP_FORWARD : STEP_BACK)) return 1;
    return 0;
}

// --- Rendering ---

void SLIDER::AddToLayer(LAYER_SPRITE& sprite, int32_t px, int32_t py, int32_t level) {
    SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
    // A sprite that is not yet in the owner's layer is added at its place; one already there, or
    // without a layer to go to, is only moved.
    if (layer != nullptr && sprite.GetLayer() != layer) {
        layer->AddSprite(&sprite, int16_t(px), int16_t(py), int16_t(level), 0, 0, 0);
    } else {
        sprite.SetPosition(int16_t(px), int16_t(py), int16_t(level));
    }
}

void SLIDER::UpdateFocusHighlight() {
    LAYER_SPRITE* left = GetMainSprite();
    // Without a left sprite or items there is nothing to size the element from, so only the text
    // is rebuilt.
    if (!IsVisible() || left == nullptr || items_.empty()) {
        RebuildText();
        return;
    }
    // Must come before RenderText below, which draws the text set here. In speed mode this is also
    // where an empty label picks up the variable's present number.
    SetText(items_[size_t(GetCurrentIndex())].label);
    const bool dropped = (GetState() & DROPPED) != 0;
    for (LAYER_SPRITE* arrow : {left, rightSprite_.get()}) {
        if (arrow == nullptr) continue;
        // Taken out of the layer before a possible reload; AddToLayer puts the arrow back at the
        // end, once the new position is known.
        Detach(arrow);
        if (dropped || !arrow->IsLoaded()) {
            arrow->SetHue(hueShift);
            arrow->LoadBitmap();
        }
        if (phase < arrow->GetFrameCount()) arrow->SetFrame(phase);
    }
    if (left->GetBitmap() == nullptr) {
        RebuildText();
        // The call is qualified because the slider's own Rebuild does nothing but return false.
        COMMON::Rebuild();
        COMMON::UpdateFocusHighlight();
        return;
    }
    SizeToSprite(*left, 0);
    // The right arrow starts where the left one ends, so its width is added to the box.
    if (rightSprite_ != nullptr) contentW = int16_t(contentW + rightSprite_->GetDrawnWidth());
    spriteOffsetX = 0;
    // The element's box is aligned in its place as a whole (VALIGN): the
    // arrows are centred in the sized box.
    spriteOffsetY = int16_t((contentH - left->GetDrawnHeight()) / 2);
    // The label inside the slider's box: rendering must not resize it.
    const int16_t keptW = contentW;
    const int16_t keptH = contentH;
    RenderText();
    contentW = keptW;
    contentH = keptH;
    // Has to follow the sizing and come before the arrows are placed, which reads drawX and drawY.
    UpdateDrawPosition();
    AddToLayer(*left, drawX + spriteOffsetX, drawY + spriteOffsetY, z);
    if (rightSprite_ != nullptr) {
        AddToLayer(*rightSprite_, drawX + spriteOffsetX + left->GetDrawnWidth(), drawY + spriteOffsetY, z);
    }
    if (dropped) COMMON::Rebuild();
    COMMON::UpdateFocusHighlight();
}

void SLIDER::PlaceArrow(LAYER_SPRITE& arrow, int32_t frame, int32_t px, int32_t py) {
    // A frame the arrow does not have leaves the present one: an arrow with two frames has no
    // frame 2 to show as unavailable.
    if (frame < arrow.GetFrameCount()) arrow.SetFrame(frame);
    ApplyScaleAndAlphaToNode(arrow);
    AddToLayer(arrow, px, py, z);
    arrow.SetVisible(true);
}

void SLIDER::SyncGraphicNode() {
    LAYER_SPRITE* left = GetMainSprite();
    LAYER_SPRITE* text = GetTextSprite();
    if (!IsVisible()) {
        // The slider places these sprites itself, so it also has to hide them itself.
        for (LAYER_SPRITE* sprite : {text, left, rightSprite_.get()}) {
            if (sprite != nullptr) sprite->SetVisible(false);
        }
        COMMON::SyncGraphicNode();
        return;
    }
    const int32_t arrowX = drawX + spriteOffsetX;
    const int32_t arrowY = drawY + spriteOffsetY;
    // The frame is worked out anew on each sync, so changes of phase, focus or target show without
    // rendering the arrows again.
    if (left != nullptr) PlaceArrow(*left, ArrowFrame(false), arrowX, arrowY);
    if (rightSprite_ != nullptr) {
        // Without a left sprite the right arrow moves to the left one's place.
        const int32_t leftW = left != nullptr ? left->GetDrawnWidth() : 0;
        PlaceArrow(*rightSprite_, ArrowFrame(true), arrowX + leftW, arrowY);
    }
    if (text != nullptr) {
        ApplyScaleAndAlphaToNode(*text);
        if (!IsEnabled()) BuildElementBitmapNode(*this, *text);
        AddToLayer(*text, drawX + GetTextX(), drawY + GetTextY(), z + TEXT_Z);
        text->SetVisible(true);
    }
    COMMON::SyncGraphicNode();
}

void SLIDER::CollectGraphicNodes(PTRARRAY& nodes) {
    // Hands out a bare pointer; the slider keeps ownership of the sprite.
    if (rightSprite_ != nullptr) nodes.Add(rightSprite_.get());
    TEXT::CollectGraphicNodes(nodes);
}

// Only the bitmaps go. The sprite objects stay, so UpdateFocusHighlight can load them again and
// put them back in the layer, whereas ReleaseResources destroys the right arrow.
void SLIDER::DropRendered() {
    for (LAYER_SPRITE* arrow : {GetMainSprite(), rightSprite_.get()}) {
        if (arrow == nullptr) continue;
        Detach(arrow);
        arrow->UnloadBitmap();
    }
    DropRenderedText();
}

void SLIDER::ReleaseResources() {
    // The sprite's destructor takes it out of its sprite layer.
    rightSprite_.reset();
    TEXT::ReleaseResources();
}

// --- Pointer ---

bool SLIDER::ActsOnPointer() { return IsEnabled() && IsVisible(); }

bool SLIDER::WantsEvent(const UI_EVENT& event) {
    // A press beside the arrows is not wanted, even when the slider has a handler for it.
    if (event.type == UI_EVENT_PRESS) {
        auto* pointer = const_cast<UI_EVENT&>(event).AsPointer();
        if (pointer == nullptr) return false;
        VARIANT value;
        pointer->GetProperty(ATOM_EL_SCREENX, value);
        const int32_t screenX = value.AsInt();
        pointer->GetProperty(ATOM_EL_SCREENY, value);
        const int32_t screenY = value.AsInt();
        value.Clear();
        int32_t px = 0;
        int32_t py = 0;
        // The event gives screen coordinates, while ArrowAt compares with the element's draw
        // position, so the point is converted first.
        ToLocalPoint(screenX, screenY, &px, &py);
        return ArrowAt(px, py) != 0;
    }
    return GetEventHandler(event) != nullptr;
}

int32_t SLIDER::OnPointerDown(int32_t px, int32_t py) {
    if (!ActsOnPointer() || items_.empty()) return 0;
    const int32_t arrow = ArrowAt(px, py);
    if (arrow == 0) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);
    // A press on an unavailable arrow does not set the phase, yet ONCLICK still runs and the press
    // is still answered with 1.
    if (ArrowFrame(arrow == STEP_FORWARD) != FRAME_UNAVAILABLE) phase = int16_t(arrow);
    MarkLayoutDirty();
    RunHandlerAttr(ATOM_UI_ONCLICK);
    if (ReadConfigBool(u"sound", u"sound_on_click", false)) PlayUiSoundEffect("effects.ui.button");
    return 1;
}

int32_t SLIDER::OnPointerMove(int32_t px, int32_t py) {
    if (!ActsOnPointer()) return 0;
    const int32_t arrow = ArrowAt(px, py);
    // Off both arrows the phase is kept, so a pointer that slips off and comes back can still
    // step. Moving from one arrow to the other switches the phase, and the release then steps the
    // other way.
    if (arrow != 0) {
        const int32_t next = ArrowFrame(arrow == STEP_FORWARD) == FRAME_UNAVAILABLE ? 0 : arrow;
        if (next != phase) MarkLayoutDirty();
        phase = int16_t(next);
    }
    return 1;
}

int32_t SLIDER::OnPointerCancel(int32_t /*x*/, int32_t /*y*/) {
    if (phase != 0) MarkLayoutDirty();
    phase = 0;
    return 1;
}

int32_t SLIDER::OnPointerUp(int32_t px, int32_t py) {
    // Without a held arrow the release is not taken; OnPointerCancel brings this about by setting
    // the phase to 0.
    if (!ActsOnPointer() || phase == 0 || items_.empty()) return 0;
    DYNAMIC_OBJECT_REF keepSelf(this);
    const int32_t arrow = ArrowAt(px, py);
    // Steps only when released on the arrow the phase names: phase 2 needs the right arrow. Step
    // clears the phase and runs ONSELECT, so ONRELEASE comes after it.
    if (arrow == phase) {
        Step(arrow);
        RunHandlerAttr(ATOM_UI_ONRELEASE);
    } else {
        phase = 0;
    }
    MarkLayoutDirty();
    return 1;
}

// --- Keys ---

int32_t SLIDER::OnKeyDown(uint32_t key, uint32_t /*rawKey*/) {
    const bool wheelLocked = ReadConfigBool(u"screen", u"do_not_move_sliders_with_wheel", false);
    // With MUSTENABLE, space works in turns: the first press is ignored here and its release
    // activates the slider; the next press steps forward and its release deactivates it again.
    if ((sliderFlags & MUSTENABLE) != 0 && (sliderFlags & ACTIVATED) == 0) return 0;
    if (items_.empty()) return 0;
    // The wheel setting blocks the left and right keys alike; space still steps.
    if ((key == KEY_LEFT || key == KEY_RIGHT) && !wheelLocked) return Step(key == KEY_LEFT ? STEP_BACK : STEP_FORWARD);
    if (key == KEY_SPACE) return Step(STEP_FORWARD);
    return 0;
}

int32_t SLIDER::OnKeyUp(uint32_t key, uint32_t /*rawKey*/) {
    if ((sliderFlags & MUSTENABLE) == 0 || key != KEY_SPACE) return 0;
    // Toggles, so each release of space changes between active and inactive, whether or not the
    // press made a step.
    sliderFlags ^= ACTIVATED;
    return 1;
}
