// BUTTON's look: the phase from its state, the text colour index of the
// phase, rebuilding the background, icon and label, placing them, the
// icon from the icon manager, the hit test with its mask and dropping what
// it rendered.
#include "ui/elements/button/button.h"

#include "basic/ptr_array.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/disabled_effect.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

namespace {

// Levels above the button's own z, which the background takes. The glow lies over the icon but
// under the label, so it never covers the text.
constexpr int16_t ICON_Z = 1;
constexpr int16_t GLOW_Z = 2;
constexpr int16_t TEXT_Z = 3;

// Accepts null, because a button may lack any of its sprites.
void HideSprite(LAYER_SPRITE* sprite) {
    if (sprite != nullptr) sprite->SetVisible(false);
}

// The offset that aligns `size` inside `room` by the code (1 centre, 2 end).
int32_t AlignWithin(int32_t code, int32_t room, int32_t size) {
    // With room 100 and size 30, centring gives 35 and end alignment 70. A size larger than the
    // room gives a negative offset: room 20 and size 30 end-aligned give -10. Other codes mean the
    // start.
    if (code == 1) return (room - size) / 2;
    if (code == 2) return room - size;
    return 0;
}

}  // namespace

// Reads the settings afresh at each call, so nothing has to be told when they change. Without a
// screen the view keeps its default values.
BUTTON::FOCUS_VIEW BUTTON::ReadFocusView() {
    FOCUS_VIEW view;
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen == nullptr) return view;
    const FOCUS_SETTINGS& settings = screen->GetFocusSettings();
    view.bitmapFocus = settings.UsesBitmapFocus();
    view.shownFocus = settings.visible && settings.type != FOCUS_SETTINGS::TYPE_OFF;
    view.focusedButtonState = settings.focusedButtonState;
    return view;
}

// No background counts as 0 frames, which sends such a button through the short-strip rules of
// UpdatePhase.
int32_t BUTTON::BackgroundFrameCount() const {
    const LAYER_SPRITE* background = GetMainSprite();
    return background != nullptr ? background->GetFrameCount() : 0;
}

void BUTTON::StorePhase(int32_t value) {
    if (value == phase) return;
    phase = int16_t(value);
    PropagatePhase(value);
    MarkLayoutDirty();
    Invalidate();
}

// --- Phase ---

void BUTTON::UpdatePhase() {
    // Here p = -1 means not decided yet. The results are 0 for normal, 1 for pressed, 2 for
    // disabled, 3 for selected and 4 for selected while pressed or focused, which only a
    // background of exactly five frames can show.
    const int32_t n = BackgroundFrameCount();
    const FOCUS_VIEW focus = ReadFocusView();
    const uint32_t state = GetState();
    const bool pressed = (state & PRESSED) != 0;
    const bool focused = (state & FOCUSED) != 0;
    const bool enabled = IsEnabled();
    // A disabled button never counts as chosen, so its selection cannot hide the disabled frame.
    const bool chosen = (state & SELECTED) != 0 && (state & SELECTABLE) != 0 && enabled;
    const bool focusFrame = focused && focusPhase == 0 && focus.bitmapFocus;
    int32_t p = -1;
    // With fewer than four frames there is no frame for the selection, so a chosen button borrows
    // the pressed one. The same holds when the focus uses state 3, since frame 3 then means focus.
    // A focused chosen button is left to the rules below.
    if (n < 4 || focus.focusedButtonState == 3) {
        if (pressed || (chosen && !focused)) p = 1;
    }
    if (p < 0 && n >= 4) {
        if (n == 5 && chosen && (pressed || focusFrame)) {
            p = 4;
        } else if (pressed) {
            p = 1;
        } else if (focusFrame) {
            p = focus.focusedButtonState;
        } else if (chosen) {
            p = 3;
        } else {
            p = enabled ? 0 : 2;
        }
    } else if (p < 0) {
        // A short strip shows bitmap focus with frame 1. With a nonzero focusPhase the phase stays
        // 0, and SyncGraphicNode adds the focus offset to the frame instead.
        if (focused && focus.bitmapFocus) {
            p = focusPhase == 0 ? 1 : 0;
        } else {
            p = enabled ? 0 : 2;
        }
    }
    // One or two frames have no disabled picture, so phase 2 falls back to 0.
    if (n < 3 && p > 1) p = 0;
    // Taken before the owner layer is looked at, so a disabled layer changes the button's phase
    // but not the icon's.
    if ((buttonFlags & ICONPHASESYNC) != 0) iconPhase = uint16_t(p);
    // A disabled layer overrides whatever was chosen above, even a press.
    if (GetOwnerLayer() != nullptr && !GetOwnerLayer()->IsEnabled()) p = 2;
    // Stored without marking the layout or invalidating, unlike StorePhase. A caller outside a
    // drawing pass must ask for the redraw itself.
    phase = int16_t(p);
    PropagatePhase(p);
}

// Turns a phase into the text colour index. With PRESSED_HILITE_ONLY the index counts from the
// phase base, so a phase equal to the base gives colour 0.
int32_t BUTTON::MapPhase(int32_t p) {
    const int32_t base = PhaseBase();
    if ((iconFlags & PRESSED_HILITE_ONLY) != 0) return p - base;
    // The fifth frame is the selected one while pressed or focused, and it takes the pressed
    // colour.
    if (p == 4 && BackgroundFrameCount() == 5) return 1;
    const FOCUS_VIEW focus = ReadFocusView();
    // With a nonzero focusPhase the focus shows only in the frame number and the phase stays at
    // its base, so the focus colour has to be picked here.
    if ((GetState() & FOCUSED) != 0 && focus.bitmapFocus && p == base && focusPhase != 0) {
        return focus.focusedButtonState;
    }
    return p;
}

int32_t BUTTON::PhaseColourIndex() { return MapPhase(phase); }

// --- Rebuilding ---

void BUTTON::AddToLayer(LAYER_SPRITE& sprite, int32_t px, int32_t py, int32_t level) {
    SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
    // A sprite already in this layer is only moved, so repeated calls do not add it twice. Without
    // a sprite layer just the position is stored. Coordinates are cut to 16 bits and must fit
    // them.
    if (layer != nullptr && sprite.GetLayer() != layer) {
        layer->AddSprite(&sprite, int16_t(px), int16_t(py), int16_t(level), 0, 0, 0);
    } else {
        sprite.SetPosition(int16_t(px), int16_t(py), int16_t(level));
    }
}

// The order matters: the background is loaded first because its drawn size gives the grab offsets,
// the icon needs those offsets, and the background is placed last, once the draw position has been
// updated.
void BUTTON::RebuildGraphics() {
    LAYER_SPRITE* background = GetMainSprite();
    if (IsVisible() && background != nullptr) {
        // Taken out of its layer while its bitmap and size change. AddToLayer at the end of this
        // block puts it back.
        if (background->GetLayer() != nullptr) background->GetLayer()->DetachSprite(background);
        if ((buttonFlags & RELOAD_BACKGROUND) != 0) {
            background->UnloadBitmap();
            // DROPPED forces the load just below, and further down also reloads the hit mask and
            // runs the base rebuild. The reload flag is cleared so that one request reloads once.
            SetStateBits(DROPPED);
            buttonFlags &= ~RELOAD_BACKGROUND;
        }
        background->SetHue(hueShift);
        if ((GetState() & DROPPED) != 0 || !background->IsLoaded()) {
            background->LoadBitmap();
            // The frame height is applied only to a loaded bitmap, and 0 leaves the sprite's own
            // height alone.
            if (backgroundFrameHeight != 0 && background->IsLoaded()) background->SetFrameHeight(backgroundFrameHeight);
        }
        SizeToSprite(*background, 0);
        // The sprite's alignment flags are replaced as a group, and only when the button declares
        // some. Otherwise the sprite keeps its own.
        if ((grabFlags & GRAB_MASK) != 0) {
            background->ClearFlags(GRAB_MASK);
            background->SetFlags(grabFlags & GRAB_MASK);
        }
        const int32_t spriteW = background->GetDrawnWidth();
        const int32_t spriteH = background->GetDrawnHeight();
        // The distance from the grab point to the picture's left edge: a background 100 wide gives
        // -100 for a right grab and -50 for a centred one. Icon, label and glow start from the
        // same offsets, so they move with the picture.
        imageOffsetX = int16_t((grabFlags & GRAB_RIGHT) != 0 ? -spriteW : (grabFlags & GRAB_CENTRE_X) != 0 ? -spriteW / 2 : 0);
        imageOffsetY = int16_t((grabFlags & GRAB_BOTTOM) != 0 ? -spriteH : (grabFlags & GRAB_CENTRE_Y) != 0 ? -spriteH / 2 : 0);
        if ((buttonFlags & INVERTSEL) != 0 && (GetState() & FOCUSED) != 0) {
            const uint16_t first = GetColor(1);
            const uint16_t second = GetColor(2);
            SetColor(second);
            SetColor2(first);
        }
        // Reads the grab offsets set above, and refreshes the phase through UpdatePhase before the
        // label is rendered.
        LayoutIcon();
        // The label inside the button's box: rendering must not resize it.
        const int16_t keptW = contentW;
        const int16_t keptH = contentH;
        RenderText();
        contentW = keptW;
        contentH = keptH;
        MakeGlow();
        const int32_t hCode = int32_t((GetState() & ALIGN_MASK) >> ALIGN_SHIFT);
        const int32_t vCode = int32_t((GetState() & VALIGN_MASK) >> VALIGN_SHIFT);
        // contentW is the button's own width again here, not the label's. A background 100 wide
        // centred in a box of 120 starts at 10.
        spriteOffsetX = int16_t(AlignWithin(hCode, contentW, spriteW));
        spriteOffsetY = int16_t(AlignWithin(vCode, contentH, spriteH));
        UpdateDrawPosition();
        bool sizeChanged = false;
        ApplyBlendChannels(&sizeChanged, false);
        AddToLayer(*background, drawX + spriteOffsetX, drawY + spriteOffsetY, z);
    }
    // A hidden button gets no further, and its reload request stays pending until a rebuild finds
    // it visible.
    if (!IsVisible()) return;
    if ((GetState() & DROPPED) != 0) {
        if (hitMaskSprite_ != nullptr) hitMaskSprite_->LoadBitmap();
        COMMON::Rebuild();
    }
    // Without a background no picture gives the button a size.
    if (background == nullptr && GetCheckHit() == 0) {
        // The declared box takes the presses.
        contentW = w;
        contentH = h;
        drawX = x;
        drawY = y;
    }
    const FOCUS_VIEW focus = ReadFocusView();
    if (focus.shownFocus && (GetState() & DONTSHOWFOCUS) == 0) BuildFocusHighlight();
}

void BUTTON::LayoutIcon() {
    if (iconSprite_ == nullptr) return;
    LAYER_SPRITE& icon = *iconSprite_;
    if (icon.GetLayer() != nullptr) icon.GetLayer()->DetachSprite(&icon);
    // The icon follows the button's hue unless it was given one of its own.
    icon.SetHue((buttonFlags & ICON_HUESHIFT) != 0 ? iconHue : hueShift);
    if (!icon.IsLoaded()) icon.LoadBitmap();
    // Starts again from the declared offsets each time. The code below adds to these fields, so
    // without the reset the icon would drift at every rebuild.
    iconOffsetX = iconAlignOffsetX;
    iconOffsetY = iconAlignOffsetY;
    // Must come before the frame is set, because with ICONPHASESYNC it writes iconPhase.
    UpdatePhase();
    icon.SetFrame(iconPhase);
    int32_t hCode = (iconFlags >> ICON_HALIGN_SHIFT) & 3;
    // In a right-to-left language a start-aligned icon moves to the end and its offset changes
    // sign: 5 in from the left becomes 5 in from the right. An end-aligned icon moves only with
    // R2L_INVERT, a centred one stays, and a nonzero l2r turns the mirroring off.
    if (l2r == 0 && IsRightToLeftLanguage()) {
        if (hCode == 0) {
            hCode = 2;
            iconOffsetX = int16_t(-iconOffsetX);
        } else if (hCode == 2 && (GetDisplay() & R2L_INVERT) != 0) {
            hCode = 0;
            iconOffsetX = int16_t(-iconOffsetX);
        }
    }
    const LAYER_SPRITE* background = GetMainSprite();
    const int32_t backgroundW = background != nullptr ? background->GetDrawnWidth() : 0;
    const int32_t backgroundH = background != nullptr ? background->GetDrawnHeight() : 0;
    const int32_t iconW = icon.GetDrawnWidth();
    const int32_t iconH = icon.GetDrawnHeight();
    // The room is at least the icon's own size, so an icon larger than the background gets no
    // negative offset. An icon 40 wide centred on a background of 100 adds 30, one 120 wide adds
    // 0.
    iconOffsetX = int16_t(iconOffsetX + AlignWithin(hCode, std::max(iconW, backgroundW), iconW));
    iconOffsetY = int16_t(iconOffsetY + AlignWithin(hitByte & ICON_VALIGN_MASK, std::max(iconH, backgroundH), iconH));
    // Placed without the press shift, which SyncGraphicNode adds when it places the icon again.
    AddToLayer(icon, drawX + imageOffsetX + iconOffsetX, drawY + imageOffsetY + iconOffsetY, z + ICON_Z);
}

void BUTTON::UpdateFocusHighlight() { RebuildGraphics(); }

bool BUTTON::Rebuild() { return IsVisible(); }

// --- Placing ---

void BUTTON::SyncGraphicNode() {
    // Frames and colours below depend on the phase, so it is brought up to date first.
    UpdatePhase();
    LAYER_SPRITE* background = GetMainSprite();
    LAYER_SPRITE* text = GetTextSprite();
    LAYER_SPRITE* glow = GetGlowSprite();
    if (!IsVisible()) {
        for (LAYER_SPRITE* sprite : {text, glow, GetBackgroundSprite(), background, iconSprite_.get()}) HideSprite(sprite);
        COMMON::SyncGraphicNode();
        return;
    }
    const bool pressed = (GetState() & PRESSED) != 0;
    // The shift of a pressed button moves icon, label and glow. The background stays where it is.
    const int32_t shiftX = pressed ? clickedDx : 0;
    const int32_t shiftY = pressed ? clickedDy : 0;
    const FOCUS_VIEW focus = ReadFocusView();
    if (background != nullptr) {
        const int32_t n = background->GetFrameCount();
        const int32_t f = focusPhase;
        // A nonzero focusPhase splits the strip: the plain frames come first and the focused ones
        // start at that number. With 8 frames and focusPhase 4, phase 1 shows frame 1, or frame 5
        // while focused. A phase at or beyond the split shows frame 0, and a sum beyond the strip
        // leaves the plain frame.
        int32_t frame = (f == 0 || phase < f) ? phase : 0;
        if ((GetState() & FOCUSED) != 0 && focus.bitmapFocus && f != 0 && phase < f && phase + f < n) frame = phase + f;
        background->SetFrame(frame);
        AddToLayer(*background, drawX + spriteOffsetX, drawY + spriteOffsetY, z);
        background->SetVisible(true);
        ApplyScaleAndAlphaToNode(*background);
    }
    if (hitMaskSprite_ != nullptr) {
        // The mask follows the background but is never drawn; HitTest alone uses it.
        hitMaskSprite_->SetPosition(int16_t(drawX + spriteOffsetX), int16_t(drawY + spriteOffsetY), z);
        hitMaskSprite_->SetVisible(false);
    }
    const int32_t baseX = drawX + imageOffsetX + shiftX;
    const int32_t baseY = drawY + imageOffsetY + shiftY;
    if (iconSprite_ != nullptr) {
        LAYER_SPRITE& icon = *iconSprite_;
        icon.SetVisible(true);
        icon.SetFrame(iconPhase);
        ApplyScaleAndAlphaToNode(icon);
        const uint32_t grabX = uint32_t(IconGrabX());
        const uint32_t grabY = uint32_t(IconGrabY());
        // Zero leaves the sprite's own alignment flags. Otherwise they are cleared, so 1 means the
        // start, 2 the centre and 3 the right edge.
        if (grabX != 0) {
            icon.ClearFlags(LAYER_SPRITE::FLAG_ALIGN_CENTRE_X | LAYER_SPRITE::FLAG_ALIGN_RIGHT);
            if (grabX == 2) icon.SetFlags(LAYER_SPRITE::FLAG_ALIGN_CENTRE_X);
            if (grabX == 3) icon.SetFlags(LAYER_SPRITE::FLAG_ALIGN_RIGHT);
        }
        if (grabY != 0) {
            icon.ClearFlags(LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y | LAYER_SPRITE::FLAG_ALIGN_BOTTOM);
            if (grabY == 2) icon.SetFlags(LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y);
            if (grabY == 3) icon.SetFlags(LAYER_SPRITE::FLAG_ALIGN_BOTTOM);
        }
        AddToLayer(icon, baseX + iconOffsetX, baseY + iconOffsetY, z + ICON_Z);
    }
    const int32_t colourIndex = (buttonFlags & CLICKED_COLORING) != 0 ? PhaseColourIndex() : 0;
    if (text != nullptr) {
        text->SetVisible(true);
        // A label with fewer frames than the phase asks for keeps the frame it has.
        if (phase < text->GetFrameCount()) text->SetFrame(phase);
        ApplyScaleAndAlphaToNode(*text);
        if (!IsEnabled()) BuildElementBitmapNode(*this, *text);
        AddToLayer(*text, baseX + GetTextX(), baseY + GetTextY(), z + TEXT_Z);
        if ((buttonFlags & CLICKED_COLORING) != 0) TintSprite(colourIndex, *text, false);
    }
    if (glow != nullptr) {
        // The glow takes the contrasting colour: index 1 behind a label of colour 0, and 0 behind
        // any other.
        if ((buttonFlags & CLICKED_COLORING) != 0) TintSprite(colourIndex != 0 ? 0 : 1, *glow, false);
        glow->SetVisible(true);
        const uint32_t level = GetInheritedAlpha();
        // 32 is full opacity. Levels multiply, so a glow of 16 under an inherited 16 is drawn at
        // 8.
        if (glowAlpha != 32 || level != 32) glow->SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
        glow->SetAlpha(uint8_t(glowAlpha * level / 32));
        glow->SetHue(hueShift);
        // Starts glowSize further up and left than the label, so the border around the text is
        // even.
        AddToLayer(*glow, baseX + GetTextX() - glowSize, baseY + GetTextY() - glowSize, z + GLOW_Z);
    }
    COMMON::SyncGraphicNode();
}

void BUTTON::GetContentBox(int32_t box[4]) {
    const LAYER_SPRITE* background = GetMainSprite();
    if (background == nullptr) {
        COMMON::GetContentBox(box);
        return;
    }
    box[0] = background->GetX() + spriteOffsetX;
    box[1] = background->GetY() + spriteOffsetY;
    box[2] = background->GetDrawnWidth();
    box[3] = background->GetDrawnHeight();
}

void BUTTON::GetDrawPosition(int32_t* px, int32_t* py) {
    const bool shifted = phase != 0;
    *px = drawX + imageOffsetX + (shifted ? clickedDx : 0);
    *py = drawY + imageOffsetY + (shifted ? clickedDy : 0);
}

// --- Hit test ---

bool BUTTON::HitTest(int32_t px, int32_t py) {
    // A loaded mask decides alone. Neither the button's box nor its background is asked, and the
    // point is first moved by the mask's offset.
    if (hitMaskSprite_ != nullptr && hitMaskSprite_->IsLoaded() && hitMaskSprite_->GetBitmap() != nullptr) {
        return hitMaskSprite_->HitTestPixel(px - hitMaskOffsetX, py - hitMaskOffsetY, 0, 0);
    }
    if (!COMMON::HitTest(px, py)) return false;
    if (GetCheckHit() == 0) return true;
    const LAYER_SPRITE* background = GetMainSprite();
    // With no pixels to test, a point inside the box counts as a hit.
    if (background == nullptr || !background->IsLoaded() || background->GetBitmap() == nullptr) return true;
    return background->HitTestPixel(px, py, 0, 0);
}

// --- Icon ---

void BUTTON::LoadIcon() {
    SERVICE_REF<IICON_MANAGER> icons;
    const ICON_ENTRY* entry = icons.Acquire() ? icons->GetIconEntry(iconId, iconIndex) : nullptr;
    // Without the manager or an entry the old icon goes too, so a changed id cannot leave the
    // previous picture behind.
    if (entry == nullptr) {
        iconSprite_.reset();
        iconPhase = 0;
        return;
    }
    LAYER_SPRITE* icon = NewIconSprite(entry->file.GetText());
    // The entry also chooses the icon's frame. The layout is marked only when that frame changes.
    if (icon != nullptr && entry->phase != iconPhase) {
        iconPhase = uint16_t(entry->phase);
        MarkLayoutDirty();
    }
}

// --- Dropping and releasing ---

void BUTTON::DropRendered() {
    // Frees bitmaps but keeps the icon, mask and background sprites, so RebuildGraphics can load
    // them again. ReleaseResources destroys the icon and mask sprites themselves.
    if (GetMainSprite() != nullptr) GetMainSprite()->UnloadBitmap();
    if (iconSprite_ != nullptr) iconSprite_->UnloadBitmap();
    if (hitMaskSprite_ != nullptr) hitMaskSprite_->UnloadBitmap();
    DeleteTextSprites();
    DropRenderedText();
}

void BUTTON::ReleaseResources() {
    // Stopped before the sprites go, so that no repeat is left running for a button without its
    // resources.
    StopRepeat();
    iconSprite_.reset();
    hitMaskSprite_.reset();
    TEXT::ReleaseResources();
}

void BUTTON::RegisterForAnimation() {
    for (LAYER_SPRITE* sprite : {GetMainSprite(), iconSprite_.get(), hitMaskSprite_.get()}) {
        if (sprite != nullptr) sprite->SetAttachedData(this);
    }
    TEXT::RegisterForAnimation();
}

void BUTTON::CollectGraphicNodes(PTRARRAY& nodes) {
    if (iconSprite_ != nullptr) nodes.Add(iconSprite_.get());
    if (hitMaskSprite_ != nullptr) nodes.Add(hitMaskSprite_.get());
    TEXT::CollectGraphicNodes(nodes);
}
