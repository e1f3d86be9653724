// COMMON's appearance: showing and hiding the focus look, colours, and
// dropping, rebuilding and releasing what the element rendered; building
// the highlight, tinting and the sprites by name are COMMON_LOOK's.
#include "ui/elements/common.h"

#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

// --- Focus look ---

void COMMON::ShowFocus() {
    if ((state_ & FOCUSED) != 0) return;
    // FOCUS_PLACED is kept apart from FOCUSED, so a highlight that is already in place is not
    // placed or built a second time.
    if ((state_ & FOCUS_PLACED) == 0) {
        if (look_.GetFocusSprite() != nullptr) {
            PlaceFocusSprite(drawX, drawY, FOCUS_Z);
        } else {
            BuildFocusHighlight();
        }
        state_ |= FOCUS_PLACED;
    }
    // The state changes before styles and the focus handler run, so a script asking ISFOCUSED in
    // the handler already gets 1.
    state_ |= FOCUSED;
    RestyleElementTree(CSS_SET_FOCUS);
    OnFocusChanged(true);
}

// The highlight and its placed mark go even if the element was not focused. Restyling and the
// focus handler run solely when focus is really lost.
void COMMON::HideFocus() {
    DeleteFocusSprite();
    state_ &= ~FOCUS_PLACED;
    if ((state_ & FOCUSED) == 0) return;
    state_ &= ~FOCUSED;
    RestyleElementTree(CSS_CLEAR_FOCUS);
    OnFocusChanged(false);
}

void COMMON::UpdateFocusHighlight() {
    const FOCUS_SETTINGS* settings = COMMON_LOOK::FocusSettings();
    if (settings == nullptr || !settings->visible || settings->highlightMode == 0) return;
    // Builds the highlight without setting FOCUSED; whether the element has focus is not asked
    // here.
    if (IsVisible() && (state_ & DONTSHOWFOCUS) == 0) BuildFocusHighlight();
}

void COMMON::SyncGraphicNode() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen != nullptr && screen->IsInMapExclusionList(*this)) screen->UpdateMapExclusionArea(*this);
    if (look_.GetFocusSprite() == nullptr) return;
    // A highlight must not outlast the element's visibility or focus, so HideFocus drops the
    // sprite before it is touched again.
    if (!IsVisible() || (state_ & FOCUSED) == 0) {
        HideFocus();
        return;
    }
    LAYER_SPRITE& sprite = *look_.GetFocusSprite();
    if (zoomX != 1024 || zoomY != 1024) sprite.SetFlags(LAYER_SPRITE::FLAG_ZOOM);
    sprite.SetZoom(zoomX, zoomY);
    sprite.SetAngle(rotation);
    const uint32_t alpha = GetInheritedAlpha() * sprite.GetAlpha() / 32;
    if (alpha != 32) {
        sprite.SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    } else {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    }
    sprite.SetAlpha(uint8_t(alpha));
    const int16_t syncZ = int16_t(z + FOCUS_SYNC_Z_OFFSET);
    sprite.SetPosition(x, y, syncZ);
    if ((state_ & FOCUS_PLACED) == 0) {
        PlaceFocusSprite(x, y, syncZ);
        state_ |= FOCUS_PLACED;
    }
}

void COMMON::DropFocusIfUnavailable() {
    if ((state_ & FOCUSED) != 0 && (!IsVisible() || !IsEnabled())) {
        // With a screen and a layer the focus is given up through ReleaseFocus; without them there
        // is no one to hand it to, and just the element's own look and state are cleared.
        if (GetElementScreen() != nullptr && ownerLayer_ != nullptr) {
            ReleaseFocus();
        } else {
            HideFocus();
        }
    }
    Invalidate();
}

// --- Colours ---

uint16_t COMMON::GetColor(int32_t which) {
    // Colours are looked up in order: the element's own, the font type's, the owner layer's font
    // record, then 0. A number other than 2 or 3 asks for the main colour.
    uint32_t ownBit = OWN_COLOR;
    uint16_t own = color;
    if (which == 2) {
        ownBit = OWN_COLOR2;
        own = color2;
    } else if (which == 3) {
        ownBit = OWN_COLOR3;
        own = color3;
    }
    // The bit decides, not the colour's value, so an own colour of 0 still hides the font type's
    // and the layer's.
    if ((state_ & ownBit) != 0) return own;
    if (text_.FontTypeColor(which, ownBit, &own)) return own;
    const LAYER_FONT_RECORD* style = ownerLayer_ != nullptr ? ownerLayer_->GetFontRecord() : nullptr;
    if (style != nullptr && (style->setBits & ownBit) != 0) {
        return which == 2 ? style->color2 : which == 3 ? style->color3 : style->color;
    }
    return 0;
}

uint16_t COMMON::GetEffectiveColor() {
    // Normally phases other than 0 use the second colour. With DEFPHASEUSEDEFCOLOR phase 1 alone
    // does, so phase 2 goes back to the main colour.
    const bool second = (state_ & DEFPHASEUSEDEFCOLOR) != 0 ? phase == 1 : phase != 0;
    return GetColor(second ? 2 : 1);
}

// --- The main sprite by name ---

std::unique_ptr<LAYER_SPRITE> COMMON::MakePrivateSpriteCopy(const LAYER_SPRITE& sprite) {
    return COMMON_LOOK::MakePrivateSpriteCopy(sprite);
}

// --- Releasing rendered state ---

void COMMON::ReleaseResources() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    // The screen takes the focus away while the rendered state still exists, before the sprites
    // below are let go.
    if ((state_ & FOCUSED) != 0 && ownerLayer_ != nullptr && screen != nullptr) screen->TakeFocusFrom(*this);
    const FOCUS_SETTINGS* settings = COMMON_LOOK::FocusSettings();
    const bool keepHighlight = settings != nullptr && settings->visible && settings->highlightMode == 2;
    // Highlight mode 2 with visible focus keeps the sprite through the release.
    if (!keepHighlight) DeleteFocusSprite();
    look_.MainSpriteSlot().reset();
    if (screen != nullptr) {
        screen->ForgetPressedElement(*this);
        if ((state_ & OVERMAPLAYER) != 0) screen->LeaveMapExclusionList(*this);
    }
    released_ = 1;
}

void COMMON::DropRendered() {
    LAYER_SPRITE* highlight = look_.GetFocusSprite();
    if (highlight != nullptr && highlight->GetLayer() != nullptr) {
        // The sprite leaves its layer but is not destroyed, so Rebuild can load its bitmap again
        // later.
        highlight->GetLayer()->DetachSprite(highlight);
    }
    state_ |= DROPPED;
    if (IsVisible()) Invalidate();
}

bool COMMON::Rebuild() {
    // A hidden element is not rebuilt and keeps its DROPPED mark, so a later call can still do the
    // work.
    if (!IsVisible()) return false;
    if (look_.GetFocusSprite() != nullptr) look_.GetFocusSprite()->LoadBitmap();
    state_ &= ~DROPPED;
    return true;
}
