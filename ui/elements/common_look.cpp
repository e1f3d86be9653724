// COMMON's appearance: the focus look, colours and tinting, the main
// sprite by name, and dropping, rebuilding and releasing what the element
// rendered.
#include "ui/elements/common.h"

#include "graphics/core/hue_shift.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/plane_memory.h"
#include "graphics/core/sprite_layer.h"
#include "platform/rgb565_pixel.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t BUILT_HIGHLIGHT_Z = 10000;

const FOCUS_SETTINGS* CurrentFocusSettings() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    return screen != nullptr ? &screen->GetFocusSettings() : nullptr;
}

// 0xRRGGBBAA to RGB565.
uint16_t FocusColorTo565(uint32_t color) {
    return platform::rgb565::Pack((color >> 24) & 0xFF, (color >> 16) & 0xFF, (color >> 8) & 0xFF);
}

// The offset of an aligned part inside a length: 0, half (rounded down) or
// all of it.
int32_t AlignedOffset(int32_t align, int32_t length) {
    if (align == FOCUS_SETTINGS::ALIGN_END) return length;
    if (align == FOCUS_SETTINGS::ALIGN_CENTRE) return length / 2;
    return 0;
}

// Gives `to` (a plain bitmap) an alpha plane copied from the current frame
// of `source` when that has one; a compressed source is expanded first, as
// drawing it would. What the frame does not cover stays transparent. False
// when the source has no alpha plane.
bool CopyCurrentFrameAlpha(const LAYER_SPRITE& source, KVBITMAP& to) {
    KVBITMAP* from = source.GetBitmap();
    if (from == nullptr || to.GetColorPlane() == nullptr) return false;
    from->Decompress();
    const uint8_t* alphas = from->GetAlphaPlane();
    if (alphas == nullptr) return false;
    const int32_t height = to.GetHeight();
    const int32_t pitch = to.GetPitch() > 0 ? to.GetPitch() : to.GetWidth();
    PLANE_PTR<uint8_t> plane = AllocPlane<uint8_t>(size_t(pitch) * size_t(height));
    if (!plane) return false;
    std::memset(plane.get(), 0, size_t(pitch) * size_t(height));
    SOURCE_RECT frame = source.GetSourceRect();
    if (frame.width <= 0 || frame.height <= 0) frame = SOURCE_RECT{0, 0, from->GetWidth(), from->GetHeight()};
    const int32_t left = std::max(frame.x, 0);
    const int32_t columns = std::min({int32_t(to.GetWidth()), frame.width, from->GetWidth() - left});
    const int32_t rows = std::min(height, frame.height);
    for (int32_t row = 0; row < rows && columns > 0; ++row) {
        const int32_t sourceRow = frame.y + row;
        if (sourceRow < 0 || sourceRow >= from->GetHeight()) continue;
        std::memcpy(plane.get() + size_t(row) * size_t(pitch),
                    alphas + size_t(sourceRow) * size_t(from->GetPitch()) + size_t(left), size_t(columns));
    }
    to.SetAlphaData(std::move(plane));
    to.SetFlags(to.GetFlags() | KVBITMAP::FLAG_ALPHA);
    return true;
}

}  // namespace

// --- Focus look ---

void COMMON::PlaceFocusSprite(int16_t px, int16_t py, int16_t pz) {
    SPRITE_LAYER* layer = ownerLayer_ != nullptr ? ownerLayer_->GetSpriteLayer() : nullptr;
    LAYER_SPRITE* highlight = look_.GetFocusSprite();
    if (layer != nullptr && highlight != nullptr) layer->AddSprite(highlight, px, py, pz, 0, 0, 0);
}

void COMMON::ShowFocus() {
    if ((state_ & FOCUSED) != 0) return;
    if ((state_ & FOCUS_PLACED) == 0) {
        if (look_.GetFocusSprite() != nullptr) {
            PlaceFocusSprite(drawX, drawY, FOCUS_Z);
        } else {
            BuildFocusHighlight();
        }
        state_ |= FOCUS_PLACED;
    }
    state_ |= FOCUSED;
    RestyleElementTree(CSS_SET_FOCUS);
    OnFocusChanged(true);
}

void COMMON::HideFocus() {
    DeleteFocusSprite();
    state_ &= ~FOCUS_PLACED;
    if ((state_ & FOCUSED) == 0) return;
    state_ &= ~FOCUSED;
    RestyleElementTree(CSS_CLEAR_FOCUS);
    OnFocusChanged(false);
}

void COMMON::UpdateFocusHighlight() {
    const FOCUS_SETTINGS* settings = CurrentFocusSettings();
    if (settings == nullptr || !settings->visible || settings->highlightMode == 0) return;
    if (IsVisible() && (state_ & DONTSHOWFOCUS) == 0) BuildFocusHighlight();
}

void COMMON::SyncGraphicNode() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen != nullptr && screen->IsInMapExclusionList(*this)) screen->UpdateMapExclusionArea(*this);
    if (look_.GetFocusSprite() == nullptr) return;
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

void COMMON::ApplyScaleAndAlphaToNode(LAYER_SPRITE& sprite) {
    if ((zoomX == 1024 && zoomY == 1024) || rotation != 0) {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_ZOOM);
    } else {
        sprite.SetFlags(LAYER_SPRITE::FLAG_ZOOM);
    }
    sprite.SetZoom(zoomX, zoomY);
    const uint32_t alpha = GetInheritedAlpha();
    if (alpha != 32) {
        sprite.SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    } else {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    }
    sprite.SetAlpha(uint8_t(alpha));
    if (rotation != 0) {
        sprite.SetFlags(LAYER_SPRITE::FLAG_ROTATE);
    } else {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_ROTATE);
    }
    sprite.SetAngle(rotation);
}

void COMMON::DropFocusIfUnavailable() {
    if ((state_ & FOCUSED) != 0 && (!IsVisible() || !IsEnabled())) {
        if (GetElementScreen() != nullptr && ownerLayer_ != nullptr) {
            ReleaseFocus();
        } else {
            HideFocus();
        }
    }
    Invalidate();
}

void COMMON::BuildFocusHighlight() {
    const FOCUS_SETTINGS* settings = CurrentFocusSettings();
    LAYER_SPRITE* mainSprite = look_.GetMainSprite();
    if (mainSprite == nullptr || settings == nullptr || !settings->visible) return;
    if (settings->type != FOCUS_SETTINGS::TYPE_COLOR && settings->type != FOCUS_SETTINGS::TYPE_ICON) return;
    if ((state_ & DROPPED) != 0) return;
    mainSprite->LoadBitmap();
    DeleteFocusSprite();
    auto highlight = std::make_unique<LAYER_SPRITE>(true);
    if (settings->type == FOCUS_SETTINGS::TYPE_COLOR) {
        // The element's box; the sprite's size before the first layout.
        const int32_t width = contentW > 0 ? contentW : mainSprite->GetDrawnWidth();
        const int32_t height = contentH > 0 ? contentH : mainSprite->GetDrawnHeight();
        auto bitmap = std::make_unique<KVBITMAP>();
        bitmap->CreateColor(int16_t(width), int16_t(height), FocusColorTo565(settings->color));
        const bool shaped = CopyCurrentFrameAlpha(*mainSprite, *bitmap);
        highlight->SetBitmap(bitmap.release(), false, true);
        uint32_t flags = mainSprite->GetFlags() & ~LAYER_SPRITE::FLAG_ALPHA_PLANE;
        if (shaped) flags |= LAYER_SPRITE::FLAG_ALPHA_PLANE;
        // The level (below 32) is drawn through the translucent bit.
        highlight->SetFlagsQuietly(flags | LAYER_SPRITE::FLAG_TRANSLUCENT);
        const uint32_t level = (settings->color & 0xFF) >> 3;
        highlight->SetAlpha(uint8_t(level != 0 ? level : 16));
    } else {
        const int32_t width = mainSprite->GetDrawnWidth();
        const int32_t height = mainSprite->GetDrawnHeight();
        highlight->CreateSolid(width, height, 0, false);
        highlight->SetFlagsQuietly(mainSprite->GetFlags() | LAYER_SPRITE::FLAG_ALPHA_PLANE);
        highlight->SetAlpha(31);
        const char* iconName = settings->sprite.GetText();
        LAYER_SPRITE icon(iconName != nullptr ? iconName : "");
        if (iconName != nullptr && iconName[0] != '\0') icon.LoadBitmap();
        if (icon.IsLoaded()) {
            const int32_t iconX = icon.GetX() + AlignedOffset(settings->halign, width);
            const int32_t iconY = icon.GetY() + AlignedOffset(settings->valign, height);
            highlight->BlendSprite(icon, iconX, iconY, 1, nullptr);
        }
    }
    look_.SetFocusSprite(std::move(highlight));
    if ((state_ & FOCUS_PLACED) != 0) {
        look_.GetFocusSprite()->SetVisible(true);
        PlaceFocusSprite(x, y, BUILT_HIGHLIGHT_Z);
    }
}

// --- Colours ---

uint16_t COMMON::GetColor(int32_t which) {
    uint32_t ownBit = OWN_COLOR;
    uint16_t own = color;
    if (which == 2) {
        ownBit = OWN_COLOR2;
        own = color2;
    } else if (which == 3) {
        ownBit = OWN_COLOR3;
        own = color3;
    }
    if ((state_ & ownBit) != 0) return own;
    if (text_.FontTypeColor(which, ownBit, &own)) return own;
    const LAYER_FONT_RECORD* style = ownerLayer_ != nullptr ? ownerLayer_->GetFontRecord() : nullptr;
    if (style != nullptr && (style->setBits & ownBit) != 0) {
        return which == 2 ? style->color2 : which == 3 ? style->color3 : style->color;
    }
    return 0;
}

uint16_t COMMON::GetEffectiveColor() {
    const bool second = (state_ & DEFPHASEUSEDEFCOLOR) != 0 ? phase == 1 : phase != 0;
    return GetColor(second ? 2 : 1);
}

void COMMON::TintSprite(int32_t kind, LAYER_SPRITE& sprite, bool onlyIfNeeded) {
    if (onlyIfNeeded && (state_ & (OWN_COLOR2 | OWN_COLOR3)) == (OWN_COLOR2 | OWN_COLOR3) &&
        GetColor(2) == GetColor(3)) {
        return;
    }
    const uint16_t background = GetColor(3);
    uint16_t fill = GetColor(1);
    uint16_t other = GetColor(2);
    if (kind == 1) {
        fill = GetColor(2);
        other = GetColor(1);
    } else if (kind == 2) {
        fill = disabledColorSet != 0 ? disabledColor : GetColor(1);
    }
    KVBITMAP* bitmap = sprite.GetBitmap();
    if (bitmap == nullptr) return;
    if (hueShift != 0) {
        fill = ShiftHue565(fill, hueShift);
        other = ShiftHue565(other, bitmap->GetHue());
    }
    if (bitmap->IsCompressed()) bitmap->Decompress();
    uint16_t* pixels = bitmap->GetColorPlane();
    if (pixels == nullptr) return;
    const int32_t count = int32_t(bitmap->GetWidth()) * bitmap->GetHeight();
    const bool keepBackground = onlyIfNeeded && background != other;
    for (int32_t i = 0; i < count; ++i) {
        if (!keepBackground || pixels[i] != background) pixels[i] = fill;
    }
    sprite.Invalidate();
}

std::unique_ptr<LAYER_SPRITE> COMMON::MakePrivateSpriteCopy(const LAYER_SPRITE& sprite) {
    auto copy = std::make_unique<LAYER_SPRITE>(sprite.IsLoaded());
    const KVBITMAP* bitmap = sprite.GetBitmap();
    if (bitmap == nullptr) return copy;
    copy->SetBitmap(bitmap->Clone().release(), false, true);
    copy->SetFlagsQuietly(sprite.GetFlags());
    copy->SetAlpha(sprite.GetAlpha());
    return copy;
}

// --- The main sprite by name ---

void COMMON::SetSpriteByName(const char* name) {
    const bool empty = name == nullptr || name[0] == '\0';
    const LAYER_SPRITE* current = look_.GetMainSprite();
    if (current != nullptr && !empty && current->GetName().Compare(name) == 0) return;
    if (current == nullptr && empty) return;
    look_.MainSpriteSlot().reset();
    if (!empty) {
        look_.SetMainSprite(std::make_unique<LAYER_SPRITE>(name));
        if ((state_ & DROPPED) == 0) {
            look_.GetMainSprite()->SetHue(hueShift);
            look_.GetMainSprite()->LoadBitmap();
        }
    }
    Invalidate();
}

// --- Releasing rendered state ---

void COMMON::ReleaseResources() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    if ((state_ & FOCUSED) != 0 && ownerLayer_ != nullptr && screen != nullptr) screen->TakeFocusFrom(*this);
    const FOCUS_SETTINGS* settings = CurrentFocusSettings();
    const bool keepHighlight = settings != nullptr && settings->visible && settings->highlightMode == 2;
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
        highlight->GetLayer()->DetachSprite(highlight);
    }
    state_ |= DROPPED;
    if (IsVisible()) Invalidate();
}

bool COMMON::Rebuild() {
    if (!IsVisible()) return false;
    if (look_.GetFocusSprite() != nullptr) look_.GetFocusSprite()->LoadBitmap();
    state_ &= ~DROPPED;
    return true;
}
