// COMMON's geometry: resolving pixel and fractional values against the
// parent, keeping the start, size and far edge of an axis consistent,
// following the parent's moves and resizes, aligning the drawn content,
// screen rectangles, hit tests, measuring and right-to-left mirroring.
#include "ui/elements/common.h"

#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/gui.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/anchor_math.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

#include <cmath>

namespace {

int32_t Scaled(int32_t value) { return ToDisplayPixels(value); }

}  // namespace

// Both axes keep their flags inside display_, in fields of AXIS_MASK width at different shifts.
// The result is shifted down, so the same AXIS_ constants can test either axis.
uint32_t COMMON::GetAxisFlags(bool vertical) const {
    return (display_ >> (vertical ? V_AXIS_SHIFT : H_AXIS_SHIFT)) & AXIS_MASK;
}

void COMMON::SetAxisFlags(bool vertical, uint32_t flags) {
    const uint32_t shift = vertical ? V_AXIS_SHIFT : H_AXIS_SHIFT;
    // Empties the axis's field before filling it. Masking flags first keeps stray high bits out of
    // the other axis and out of the unrelated switches in display_.
    display_ = (display_ & ~(AXIS_MASK << shift)) | ((flags & AXIS_MASK) << shift);
}

// Turns a script value into display pixels: an integer is a distance in logical pixels, a double a
// fraction of the parent's extent. Anchors and fractions are measured against the parent's box as
// it is at the time of the call.
int32_t COMMON::ResolveGeometryValue(const VARIANT& value, uint32_t mode) {
    const bool isDouble = value.GetType() == VT_DOUBLE;
    // A plain pixel start or size does not depend on the parent, so it is scaled and returned
    // before the parent is looked up.
    if (!isDouble && (mode & ~(MODE_START | MODE_SIZE | MODE_VERTICAL)) == 0) return Scaled(value.AsInt());
    const bool vertical = (mode & MODE_VERTICAL) != 0;
    int32_t origin = 0;
    int32_t size = 0;
    DYNAMIC_OBJECT* parent = GetParent();
    if (parent != nullptr && parent->GetKind() == KVUI_LAYER::KIND) {
        const KVLAYER* graphic = static_cast<KVUI_LAYER*>(parent)->GetGraphicLayer();
        // Positions inside a layer count from the layer's own corner, so origin stays 0 and the
        // layer gives its size alone. Without a graphic layer the size stays 0 as well, and a
        // fraction then resolves to 0.
        if (graphic != nullptr) size = vertical ? graphic->GetSize().height : graphic->GetSize().width;
    } else if (parent != nullptr && parent->GetKind() == KIND) {
        int32_t rect[4];
        // A child element's position is in the same coordinates as its parent's, not relative to
        // it, so the start of the box is needed as well as its size.
        static_cast<COMMON*>(parent)->GetChildLayoutRect(*this, rect);
        origin = vertical ? rect[1] : rect[0];
        size = vertical ? rect[3] : rect[2];
    }
    // Row groups of list containers give their members a box of their own
    // once the containers exist; any other parent has an empty box.
    if ((mode & AXIS_MASK) == MODE_SIZE) origin = 0;
    const bool far = (mode & AXIS_FAR) != 0;
    // For a parent box starting at 100 with size 400, the near reference is 100 and the far one
    // 500.
    const int32_t reference = far ? origin + size : origin;
    if (!isDouble) {
        const int32_t pixels = Scaled(value.AsInt());
        // MODE_START decides the direction: with it the distance is added, without it subtracted.
        // From a far edge at 500, 20 pixels without the bit give 480.
        return (mode & MODE_START) != 0 ? reference + pixels : reference - pixels;
    }
    const double extent = far ? -double(size) : double(size);
    // With origin 100 and size 400, a fraction of 0.25 gives 200 from the near edge and 400 from
    // the far edge, where extent is negative. The cast cuts towards zero.
    return int32_t(double(reference) + value.AsDouble() * extent);
}

// Returns a copy: changes made to it reach the element when SetAxisGeometry or
// MirrorForRightToLeft writes them back.
COMMON_AXIS COMMON::GetAxis(bool vertical) const {
    COMMON_AXIS axis;
    axis.pos = vertical ? y : x;
    axis.size = vertical ? h : w;
    axis.flags = GetAxisFlags(vertical);
    const int32_t* params = vertical ? vAnchor : hAnchor;
    axis.anchor[0] = params[0];
    axis.anchor[1] = params[1];
    return axis;
}

// The geometry properties of both axes come through here. The value is resolved,
// COMMON_AXIS::Write fits it to the constraints already on the axis, and the outcome is stored
// before the element's dependents are told. The return value is the axis's flags.
uint32_t COMMON::SetAxisGeometry(const VARIANT& value, uint32_t mode) {
    const bool vertical = (mode & MODE_VERTICAL) != 0;
    const bool isNil = value.GetType() == VT_NIL;
    const bool isDouble = value.GetType() == VT_DOUBLE;
    // A fractional start is treated as a near anchor, so X = 0.5 takes the same path as an
    // unmirrored LEFT = 0.5.
    if (isDouble && (mode & AXIS_MASK) == MODE_START) mode = MODE_NEAR_ANCHOR | (mode & MODE_VERTICAL);
    COMMON_AXIS axis = GetAxis(vertical);
    const int32_t pos = axis.pos;
    const int32_t size = axis.size;
    const int32_t pixels = isNil ? 0 : ResolveGeometryValue(value, mode);
    const COMMON_AXIS::VALUE kind =
        isNil ? COMMON_AXIS::VALUE::NIL : isDouble ? COMMON_AXIS::VALUE::FRACTION : COMMON_AXIS::VALUE::PIXELS;
    uint32_t added = 0;
    // Write worked on a copy, so a refusal leaves the element as it was.
    if (!axis.Write(mode, kind, pixels, isDouble ? value.AsDouble() : 0.0, &added)) return GetAxisFlags(vertical);
    int32_t* params = vertical ? vAnchor : hAnchor;
    params[0] = axis.anchor[0];
    params[1] = axis.anchor[1];
    const uint32_t flags = axis.flags;
    SetAxisFlags(vertical, flags);
    const int32_t newPos = axis.pos;
    const int32_t newSize = axis.size;

    const bool member = (display_ & GROUP_MEMBER) != 0;
    COMMON* parentElement = GetParentElement();
    // OnMoved skips its walk over the dependents unless this mark is set, so the parent has to
    // learn of its first follower here.
    if ((added & AXIS_FOLLOW) != 0 && parentElement != nullptr && !member) parentElement->display_ |= MOVES_FOLLOWED;
    // The matching mark for resizes: without ANCHORED_TO_SIZE the parent's OnResized returns
    // early. The parent may be a layer, hence the cast to KVUI_OBJECT instead of COMMON.
    if ((added & AXIS_ANCHORED) != 0 && !member) {
        // A group member tells its row group once the groups exist.
        if (auto* parent = dynamic_cast<KVUI_OBJECT*>(GetParent())) parent->SetFlags(ANCHORED_TO_SIZE);
    }
    if (newPos != pos) {
        (vertical ? y : x) = int16_t(newPos);
        // The field is stored before the call, because the code reached from OnMoved reads the
        // element's present position.
        OnMoved(vertical ? 0 : newPos - pos, vertical ? newPos - pos : 0, false);
    }
    // The size follows the move, so anchored dependents are worked out against the final start of
    // the axis.
    if (newSize != size) {
        (vertical ? h : w) = int16_t(newSize);
        OnResized(vertical ? 0 : newSize - size, vertical ? newSize - size : 0);
    }
    return flags;
}

// --- Following the parent ---

void COMMON::OnMoved(int32_t dx, int32_t dy, bool noFollow) {
    // A call with no distance is a plain repaint request; the Z setter uses it that way after
    // changing the depth.
    if (dx != 0 || dy != 0) {
        ELEMENT_SCREEN* screen = GetElementScreen();
        if (screen != nullptr && screen->IsInMapExclusionList(*this)) screen->UpdateMapExclusionArea(*this);
        if (!noFollow && (display_ & MOVES_FOLLOWED) != 0) {
            for (int32_t i = 0; i < GetDependentCount(); ++i) {
                COMMON* dependent = GetDependent(i);
                // Elements that merely depend on this one without being its children stay put, and
                // so do members of a row group.
                if (dependent->GetParent() != this || (dependent->display_ & GROUP_MEMBER) != 0) continue;
                const bool followsX = (dependent->GetAxisFlags(false) & AXIS_FOLLOW) != 0;
                const bool followsY = (dependent->GetAxisFlags(true) & AXIS_FOLLOW) != 0;
                // MoveBy calls OnMoved on the dependent, which carries the move down the tree.
                // After a move by (5, 3), a child following on x alone moves by (5, 0).
                if (followsX || followsY) dependent->MoveBy(followsX ? dx : 0, followsY ? dy : 0, 0, false);
            }
        }
    }
    Invalidate();
}

// Moves by display pixels without touching anchors or flags. With noFollow set the dependents stay
// where they are; dz is not handed on to them in either case.
void COMMON::MoveBy(int32_t dx, int32_t dy, int32_t dz, bool noFollow) {
    x = int16_t(x + dx);
    y = int16_t(y + dy);
    z = int16_t(z + dz);
    OnMoved(dx, dy, noFollow);
}

void COMMON::OffsetPosition(int32_t dx, int32_t dy, bool noFollow) { MoveBy(dx, dy, 0, noFollow); }

void COMMON::SetPosition(int32_t newX, int32_t newY) {
    const int32_t oldX = x;
    const int32_t oldY = y;
    x = int16_t(newX);
    y = int16_t(newY);
    OnMoved(newX - oldX, newY - oldY, false);
}

void COMMON::SetSize(int32_t newW, int32_t newH) {
    const int32_t oldW = w;
    const int32_t oldH = h;
    w = int16_t(newW);
    h = int16_t(newH);
    OnResized(newW - oldW, newH - oldH);
}

void COMMON::OnResized(int32_t dw, int32_t dh) {
    if (dw == 0 && dh == 0) return;
    Invalidate();
    if (!HasFlags(ANCHORED_TO_SIZE)) return;
    // Works on a copy of the list, so its count and order stay fixed while ApplyAnchors sets off
    // further moves and resizes.
    std::vector<COMMON*> dependents;
    for (int32_t i = 0; i < GetDependentCount(); ++i) dependents.push_back(GetDependent(i));
    for (COMMON* dependent : dependents) {
        if ((dependent->display_ & GROUP_MEMBER) != 0) continue;
        const bool horizontal = dw != 0 && (dependent->GetAxisFlags(false) & AXIS_ANCHORED) != 0;
        const bool verticalAxis = dh != 0 && (dependent->GetAxisFlags(true) & AXIS_ANCHORED) != 0;
        // x, y, w and h already hold the new box here; dw and dh tell how far the size has
        // changed.
        if (horizontal || verticalAxis) dependent->ApplyAnchors(x, y, w, h, dw, dh);
    }
}

// Refits this element after its parent changed size. An axis takes part if the parent changed
// along it and the element is anchored on it.
void COMMON::ApplyAnchors(int32_t parentX, int32_t parentY, int32_t parentW, int32_t parentH, int32_t dw,
                          int32_t dh) {
    int32_t newX = x;
    int32_t newW = w;
    int32_t newY = y;
    int32_t newH = h;
    const uint32_t hFlags = GetAxisFlags(false);
    const uint32_t vFlags = GetAxisFlags(true);
    if (dw != 0 && (hFlags & AXIS_ANCHORED) != 0) ApplyAxisAnchor(hAnchor, hFlags, &newX, &newW, parentX, parentW, dw);
    if (dh != 0 && (vFlags & AXIS_ANCHORED) != 0) ApplyAxisAnchor(vAnchor, vFlags, &newY, &newH, parentY, parentH, dh);
    const int32_t movedX = newX - x;
    const int32_t movedY = newY - y;
    const int32_t grownW = newW - w;
    const int32_t grownH = newH - h;
    // The whole rectangle is stored before anything is announced, so dependents do not see a new
    // position with an old size.
    x = int16_t(newX);
    y = int16_t(newY);
    w = int16_t(newW);
    h = int16_t(newH);
    if (movedX != 0 || movedY != 0) OnMoved(movedX, movedY, false);
    // Resizing passes on to this element's own dependents and ends where a size comes out
    // unchanged.
    if (grownW != 0 || grownH != 0) OnResized(grownW, grownH);
}

// --- Drawn content and the screen ---

void COMMON::UpdateDrawPosition() {
    int32_t px = x;
    int32_t py = y;
    // Horizontal alignment applies when the content is narrower than the box: with w = 100, widths
    // 1 to 99 are aligned, while empty or wider content starts at x.
    if (w >= 2 && contentW >= 1 && contentW <= w - 1) {
        uint32_t align = (state_ & ALIGN_MASK) >> ALIGN_SHIFT;
        // Subtracting from 2 swaps codes 0 and 2; the other codes are not mirrored.
        if ((display_ & R2L_INVERT) != 0 && (align == 0 || align == 2) && IsRightToLeftLanguage()) align = 2 - align;
        px = COMMON_AXIS::AlignedStart(px, align, w, contentW);
    }
    py = COMMON_AXIS::AlignedStart(py, (state_ & VALIGN_MASK) >> VALIGN_SHIFT, h, contentH);
    drawX = int16_t(px);
    drawY = int16_t(py);
}

// Fills left, top, right and bottom edges, unlike GetLayoutRect, which gives a size. The drawn
// position is refreshed first; with a layer at 200, drawX 30 and a scroll of 10, left is 220.
void COMMON::GetScreenRect(int32_t rect[4]) {
    UpdateDrawPosition();
    int32_t layerX = 0;
    int32_t layerY = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t layerH = 0;
    const KVLAYER* graphic = ownerLayer_ != nullptr ? ownerLayer_->GetGraphicLayer() : nullptr;
    if (graphic != nullptr) {
        layerX = graphic->GetPosition().x;
        layerY = graphic->GetPosition().y;
        scrollX = graphic->GetOffsetX();
        scrollY = graphic->GetOffsetY();
        layerH = graphic->GetSize().height;
    }
    const int32_t left = layerX + drawX - scrollX;
    int32_t top = layerY + drawY - scrollY;
    int32_t wrapOffset = 0;
    bool fixedWrap = false;
    if (ownerLayer_ != nullptr && ownerLayer_->GetVerticalWrap(&wrapOffset, &fixedWrap) &&
        drawY < layerH + scrollY - wrapOffset + 16384) {
        // With layerY 0, drawY 20, a wrap offset of 1000 and a scroll of 980, the content appears
        // at 40 instead of 960 pixels above the layer.
        top = layerY + drawY + (fixedWrap ? 16384 : wrapOffset) - scrollY;
    }
    // An element that has drawn nothing answers with its layout size. Both content sizes must be 0
    // for that.
    const bool noContent = contentW == 0 && contentH == 0;
    rect[0] = left;
    rect[1] = top;
    rect[2] = left + (noContent ? w : contentW);
    rect[3] = top + (noContent ? h : contentH);
}

bool COMMON::IsOnScreen() {
    int32_t rect[4];
    GetScreenRect(rect);
    const KVLAYER* graphic = ownerLayer_ != nullptr ? ownerLayer_->GetGraphicLayer() : nullptr;
    if (graphic == nullptr) return false;
    const int32_t layerW = graphic->GetSize().width;
    const int32_t layerH = graphic->GetSize().height;
    const int32_t left = std::max(rect[0] - graphic->GetPosition().x, 0);
    const int32_t top = std::max(rect[1] - graphic->GetPosition().y, 0);
    const int32_t right = std::min(rect[2] - graphic->GetPosition().x, layerW);
    const int32_t bottom = std::min(rect[3] - graphic->GetPosition().y, layerH);
    // Edges that merely touch do not count: in a layer 800 wide, an element from 800 to 850 is
    // clipped to 800 on both sides and is off screen.
    return left < right && top < bottom;
}

// Reports the layout box, not the drawn content. The outputs stay untouched when the result is
// false.
bool COMMON::GetExclusionArea(int32_t& top, int32_t& left, int32_t& width, int32_t& height) {
    const KVLAYER* graphic = ownerLayer_ != nullptr ? ownerLayer_->GetGraphicLayer() : nullptr;
    if (graphic == nullptr || !IsVisible()) return false;
    top = y + graphic->GetPosition().y;
    left = x + graphic->GetPosition().x;
    width = w;
    height = h;
    return true;
}

// Gives the step from a sprite's anchor point to its top left corner. Right and bottom win over
// centring if both flags are set; a centred width of 41 gives -20.
void COMMON::SpriteAlignOffset(const LAYER_SPRITE& sprite, int32_t* px, int32_t* py) {
    const uint32_t flags = sprite.GetFlags();
    const int32_t width = sprite.GetDrawnWidth();
    const int32_t height = sprite.GetDrawnHeight();
    *px = 0;
    *py = 0;
    if ((flags & LAYER_SPRITE::FLAG_ALIGN_RIGHT) != 0) {
        *px = -width;
    } else if ((flags & LAYER_SPRITE::FLAG_ALIGN_CENTRE_X) != 0) {
        *px = -(width >> 1);
    }
    if ((flags & LAYER_SPRITE::FLAG_ALIGN_BOTTOM) != 0) {
        *py = -height;
    } else if ((flags & LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y) != 0) {
        *py = -(height >> 1);
    }
}

// Overrides where the content is drawn and leaves x and y alone, so dependents do not move. The
// next UpdateDrawPosition, which GetScreenRect also runs, replaces drawX and drawY.
void COMMON::SetDrawPosition(int32_t px, int32_t py, int32_t pz) {
    drawX = int16_t(px);
    drawY = int16_t(py);
    z = int16_t(pz);
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen != nullptr && screen->IsInMapExclusionList(*this)) screen->UpdateMapExclusionArea(*this);
}

// Tests the drawn content, not the layout box. The far edges are excluded: drawX 10 with contentW
// 20 is hit from 10 to 29, and an element without content is not hit.
bool COMMON::HitTest(int32_t px, int32_t py) {
    const int32_t ix = px - imageOffsetX;
    const int32_t iy = py - imageOffsetY;
    return ix >= drawX && ix < drawX + contentW && iy >= drawY && iy < drawY + contentH;
}

void COMMON::GetLayoutRect(int32_t rect[4]) {
    rect[0] = x;
    rect[1] = y;
    rect[2] = w;
    rect[3] = h;
}

void COMMON::GetChildLayoutRect(const COMMON& /*child*/, int32_t rect[4]) { GetLayoutRect(rect); }

uint32_t COMMON::GetBox(int16_t position[2], int16_t size[2]) {
    position[0] = x;
    position[1] = y;
    size[0] = w;
    size[1] = h;
    // Width goes in the low half, height in the high half. The uint16_t casts stop a negative
    // width such as -1 from spreading its sign bits over the height.
    return uint32_t(uint16_t(w)) | (uint32_t(uint16_t(h)) << 16);
}

void COMMON::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) {
    // A maximum with bit 15 set is negative as a 16-bit value, so -1 becomes 0 here.
    if ((maxW & 0x8000) != 0) maxW = 0;
    if ((maxH & 0x8000) != 0) maxH = 0;
    // The available size counts if it is not negative and below the maximum: 300 with a maximum of
    // 500 gives 300, -1 gives 500.
    const int32_t width = availableW >= 0 && availableW < maxW ? availableW : maxW;
    const int32_t height = availableH >= 0 && availableH < maxH ? availableH : maxH;
    result[0] = int16_t(width);
    result[1] = int16_t(height);
    result[2] = -1;
    result[3] = int16_t(height);
    result[4] = -1;
}

void COMMON::SizeToSprite(LAYER_SPRITE& sprite, int32_t inset) {
    if ((display_ & RESIZE_BMP) != 0 && (w - inset >= 0 || h >= 0)) {
        sprite.SetSize(w - inset, h, 0, 0);
    } else if ((sprite.GetFlags() & LAYER_SPRITE::FLAG_RESIZED) != 0 && sprite.GetBitmap() != nullptr) {
        sprite.SetSize(-1, -1, 0, 0);
    }
    // The inset belongs to the content, so alignment and hit tests include it: an inset of 4 and a
    // sprite 60 wide give 64.
    contentW = int16_t(inset + sprite.GetDrawnWidth());
    contentH = sprite.GetDrawnHeight();
}

// --- Right-to-left ---

void COMMON::SetR2LInvert(bool on) {
    const bool was = (display_ & R2L_INVERT) != 0;
    // Mirroring is its own inverse, so repeating the same setting must do nothing, or it would
    // flip the element back. Turning the switch off mirrors once more and restores the place.
    if (was == on) return;
    if (on) {
        display_ |= R2L_INVERT;
    } else {
        display_ &= ~R2L_INVERT;
    }
    if (IsRightToLeftLanguage()) MirrorForRightToLeft();
}

void COMMON::MirrorForRightToLeft() {
    COMMON_AXIS axis = GetAxis(false);
    if (!axis.MirrorConstraints()) return;
    hAnchor[0] = axis.anchor[0];
    SetAxisFlags(false, axis.flags);
    VARIANT half;
    half.SetDouble(0.5);
    // Half of the parent's box measured from its start is its centre line: 300 for a box from 100
    // to 500.
    const int32_t centre = ResolveGeometryValue(half, MODE_START);
    half.Clear();
    // With centre 300, x = 120 and w = 50, the new x is 430: the gap of 20 on the left becomes a
    // gap of 20 on the right. A negative width counts as 0.
    const int32_t newX = 2 * centre - x - (w > 0 ? w : 0);
    if (newX != x) {
        const int32_t oldX = x;
        x = int16_t(newX);
        OnMoved(newX - oldX, 0, false);
    }
}
