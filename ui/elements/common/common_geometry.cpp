/*
 * Turns script values into an element's box and carries each change on to the elements that depend
 * on it. A value is resolved against the parent, written through COMMON_AXIS and stored in the
 * element, and only then are OnMoved and OnResized called, since they pass the stored box and the
 * deltas down the tree. Flags set on the parent during the write decide whether those two look at
 * dependents. The draw position is derived separately from the box and the content size, and the
 * screen rectangle and hit test build on it.
 */
#include "ui/elements/common/common_geometry.h"

#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/gui.h"
#include "ui/elements/anchor_math.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/slots.h"

#include <algorithm>
#include <vector>

// Returns a coordinate for an edge and a length for a size. Integers are scaled to display pixels,
// while doubles are fractions of the parent's extent and are not scaled.
int32_t COMMON_GEOMETRY::ResolveGeometryValue(const VARIANT& value, uint32_t mode) {
    const bool isDouble = value.GetType() == VT_DOUBLE;
    // A plain start or size in pixels does not depend on the parent, so the parent lookup is
    // skipped.
    if (!isDouble && (mode & ~(COMMON::MODE_START | COMMON::MODE_SIZE | COMMON::MODE_VERTICAL)) == 0) {
        return ToDisplayPixels(value.AsInt());
    }
    const bool vertical = (mode & COMMON::MODE_VERTICAL) != 0;
    int32_t origin = 0;
    int32_t size = 0;
    DYNAMIC_OBJECT* parent = element_.GetParent();
    // A layer parent contributes its size with origin 0, because its elements use layer
    // coordinates. With no parent, or a layer without a graphic, origin and size both stay 0.
    if (parent != nullptr && parent->GetKind() == KVUI_LAYER::KIND) {
        const KVLAYER* graphic = static_cast<KVUI_LAYER*>(parent)->GetGraphicLayer();
        if (graphic != nullptr) size = vertical ? graphic->GetSize().height : graphic->GetSize().width;
    } else if (parent != nullptr && parent->GetKind() == COMMON::KIND) {
        int32_t rect[4];
        static_cast<COMMON*>(parent)->GetChildLayoutRect(element_, rect);
        origin = vertical ? rect[1] : rect[0];
        size = vertical ? rect[3] : rect[2];
    }
    // Row groups of list containers give their members a box of their own
    // once the containers exist; any other parent has an empty box.
    if ((mode & COMMON::AXIS_MASK) == COMMON::MODE_SIZE) origin = 0;
    // Far values count inward from the parent's far edge. With origin 10 and width 200 the
    // reference is 210, so 15 pixels give 195 and a fraction of 0.25 gives 210 - 50 = 160.
    const bool far = (mode & COMMON::AXIS_FAR) != 0;
    const int32_t reference = far ? origin + size : origin;
    if (!isDouble) {
        const int32_t pixels = ToDisplayPixels(value.AsInt());
        return (mode & COMMON::MODE_START) != 0 ? reference + pixels : reference - pixels;
    }
    const double extent = far ? -double(size) : double(size);
    // The cast truncates toward zero.
    return int32_t(double(reference) + value.AsDouble() * extent);
}

// The result is a copy: changing it has no effect on the element until the caller stores the
// fields back.
COMMON_AXIS COMMON_GEOMETRY::GetAxis(const COMMON& element, bool vertical) {
    COMMON_AXIS axis;
    axis.pos = vertical ? element.y : element.x;
    axis.size = vertical ? element.h : element.w;
    axis.flags = element.GetAxisFlags(vertical);
    const int32_t* params = vertical ? element.vAnchor : element.hAnchor;
    axis.anchor[0] = params[0];
    axis.anchor[1] = params[1];
    return axis;
}

// Applies one constraint to one axis and returns the axis flags in force afterwards, also when
// clearing a constraint that was not set.
uint32_t COMMON_GEOMETRY::SetAxisGeometry(const VARIANT& value, uint32_t mode) {
    const bool vertical = (mode & COMMON::MODE_VERTICAL) != 0;
    const bool isNil = value.GetType() == VT_NIL;
    const bool isDouble = value.GetType() == VT_DOUBLE;
    // A fractional start switches to the near-anchor mode, and only the vertical bit of the old
    // mode is carried over.
    if (isDouble && (mode & COMMON::AXIS_MASK) == COMMON::MODE_START) {
        mode = COMMON::MODE_NEAR_ANCHOR | (mode & COMMON::MODE_VERTICAL);
    }
    COMMON_AXIS axis = GetAxis(element_, vertical);
    // The old values are kept to work out the deltas for the notifications below.
    const int32_t pos = axis.pos;
    const int32_t size = axis.size;
    const int32_t pixels = isNil ? 0 : ResolveGeometryValue(value, mode);
    const COMMON_AXIS::VALUE kind = isNil      ? COMMON_AXIS::VALUE::NIL
                                    : isDouble ? COMMON_AXIS::VALUE::FRACTION
                                               : COMMON_AXIS::VALUE::PIXELS;
    uint32_t added = 0;
    if (!axis.Write(mode, kind, pixels, isDouble ? value.AsDouble() : 0.0, &added)) {
        return element_.GetAxisFlags(vertical);
    }
    int32_t* params = vertical ? element_.vAnchor : element_.hAnchor;
    params[0] = axis.anchor[0];
    params[1] = axis.anchor[1];
    const uint32_t flags = axis.flags;
    // Anchors and flags are stored before any notification, so code reached from OnMoved or
    // OnResized sees the new constraints.
    element_.SetAxisFlags(vertical, flags);
    const int32_t newPos = axis.pos;
    const int32_t newSize = axis.size;

    const bool member = (element_.display_ & COMMON::GROUP_MEMBER) != 0;
    COMMON* parentElement = element_.GetParentElement();
    // OnMoved skips its search for followers unless this mark is on the parent, so it must be set
    // as soon as an axis starts to follow. Only newly added flags count, as an axis that already
    // followed has been through here.
    if ((added & COMMON::AXIS_FOLLOW) != 0 && parentElement != nullptr && !member) {
        parentElement->display_ |= COMMON::MOVES_FOLLOWED;
    }
    // The same arrangement for resizing: OnResized returns early unless the parent has
    // ANCHORED_TO_SIZE.
    if ((added & COMMON::AXIS_ANCHORED) != 0 && !member) {
        // A group member tells its row group once the groups exist.
        if (auto* parent = dynamic_cast<KVUI_OBJECT*>(element_.GetParent())) parent->SetFlags(COMMON::ANCHORED_TO_SIZE);
    }
    // The move is reported before the resize. Writing a size can cause both, for example when the
    // far edge is fixed and the start has to shift.
    if (newPos != pos) {
        (vertical ? element_.y : element_.x) = int16_t(newPos);
        element_.OnMoved(vertical ? 0 : newPos - pos, vertical ? newPos - pos : 0, false);
    }
    if (newSize != size) {
        (vertical ? element_.h : element_.w) = int16_t(newSize);
        element_.OnResized(vertical ? 0 : newSize - size, vertical ? newSize - size : 0);
    }
    return flags;
}

// --- Following the parent ---

void COMMON_GEOMETRY::OnMoved(int32_t dx, int32_t dy, bool noFollow) {
    if (dx != 0 || dy != 0) {
        ELEMENT_SCREEN* screen = GetElementScreen();
        // The map exclusion area depends on the element's position, so it is refreshed with every
        // real move.
        if (screen != nullptr && screen->IsInMapExclusionList(element_)) screen->UpdateMapExclusionArea(element_);
        if (!noFollow && (element_.display_ & COMMON::MOVES_FOLLOWED) != 0) {
            for (int32_t i = 0; i < element_.GetDependentCount(); ++i) {
                COMMON* dependent = element_.GetDependent(i);
                // Only direct children follow, and group members are left out here.
                if (dependent->GetParent() != &element_ || (dependent->display_ & COMMON::GROUP_MEMBER) != 0) continue;
                const bool followsX = (dependent->GetAxisFlags(false) & COMMON::AXIS_FOLLOW) != 0;
                const bool followsY = (dependent->GetAxisFlags(true) & COMMON::AXIS_FOLLOW) != 0;
                // Each axis follows on its own. MoveBy ends in the child's OnMoved with noFollow
                // false, so the move travels on to the child's own followers.
                if (followsX || followsY) dependent->MoveBy(followsX ? dx : 0, followsY ? dy : 0, 0, false);
            }
        }
    }
    element_.Invalidate();
}

// Shifts the stored box and reports the same deltas. A change of z alone reaches OnMoved as a zero
// move and so only invalidates.
void COMMON_GEOMETRY::MoveBy(int32_t dx, int32_t dy, int32_t dz, bool noFollow) {
    element_.x = int16_t(element_.x + dx);
    element_.y = int16_t(element_.y + dy);
    element_.z = int16_t(element_.z + dz);
    element_.OnMoved(dx, dy, noFollow);
}

// Changes the position without touching constraints or anchors, so a later parent resize can still
// move an anchored element.
void COMMON_GEOMETRY::SetPosition(int32_t newX, int32_t newY) {
    const int32_t oldX = element_.x;
    const int32_t oldY = element_.y;
    element_.x = int16_t(newX);
    element_.y = int16_t(newY);
    element_.OnMoved(newX - oldX, newY - oldY, false);
}

void COMMON_GEOMETRY::SetSize(int32_t newW, int32_t newH) {
    const int32_t oldW = element_.w;
    const int32_t oldH = element_.h;
    element_.w = int16_t(newW);
    element_.h = int16_t(newH);
    element_.OnResized(newW - oldW, newH - oldH);
}

// The new size must be stored before the call, because dependents are given the current box
// together with the deltas.
void COMMON_GEOMETRY::OnResized(int32_t dw, int32_t dh) {
    if (dw == 0 && dh == 0) return;
    element_.Invalidate();
    if (!element_.HasFlags(COMMON::ANCHORED_TO_SIZE)) return;
    // The loop runs over a copy of the list, since ApplyAnchors sets off further notifications
    // while it is in progress.
    std::vector<COMMON*> dependents;
    for (int32_t i = 0; i < element_.GetDependentCount(); ++i) dependents.push_back(element_.GetDependent(i));
    for (COMMON* dependent : dependents) {
        if ((dependent->display_ & COMMON::GROUP_MEMBER) != 0) continue;
        // An axis needs work only if the parent changed along it and the dependent is anchored on
        // it; a pure width change leaves vertical anchors alone.
        const bool horizontal = dw != 0 && (dependent->GetAxisFlags(false) & COMMON::AXIS_ANCHORED) != 0;
        const bool verticalAxis = dh != 0 && (dependent->GetAxisFlags(true) & COMMON::AXIS_ANCHORED) != 0;
        if (horizontal || verticalAxis) dependent->ApplyAnchors(element_.x, element_.y, element_.w, element_.h, dw, dh);
    }
}

// Takes the parent's box after the resize, with dw and dh as the change that led to it.
void COMMON_GEOMETRY::ApplyAnchors(int32_t parentX, int32_t parentY, int32_t parentW, int32_t parentH, int32_t dw,
                                   int32_t dh) {
    int32_t newX = element_.x;
    int32_t newW = element_.w;
    int32_t newY = element_.y;
    int32_t newH = element_.h;
    const uint32_t hFlags = element_.GetAxisFlags(false);
    const uint32_t vFlags = element_.GetAxisFlags(true);
    // The caller calls when either axis qualifies, so each is tested again here.
    if (dw != 0 && (hFlags & COMMON::AXIS_ANCHORED) != 0) {
        ApplyAxisAnchor(element_.hAnchor, hFlags, &newX, &newW, parentX, parentW, dw);
    }
    if (dh != 0 && (vFlags & COMMON::AXIS_ANCHORED) != 0) {
        ApplyAxisAnchor(element_.vAnchor, vFlags, &newY, &newH, parentY, parentH, dh);
    }
    // Deltas are taken before the box is overwritten. If they are all zero nobody is notified,
    // which ends the spread down this branch.
    const int32_t movedX = newX - element_.x;
    const int32_t movedY = newY - element_.y;
    const int32_t grownW = newW - element_.w;
    const int32_t grownH = newH - element_.h;
    element_.x = int16_t(newX);
    element_.y = int16_t(newY);
    element_.w = int16_t(newW);
    element_.h = int16_t(newH);
    // All four values are in place by now, so a child reacting to the move already sees the new
    // size.
    if (movedX != 0 || movedY != 0) element_.OnMoved(movedX, movedY, false);
    if (grownW != 0 || grownH != 0) element_.OnResized(grownW, grownH);
}

// --- Drawn content and the screen ---

void COMMON_GEOMETRY::UpdateDrawPosition() {
    int32_t px = element_.x;
    int32_t py = element_.y;
    if (element_.w >= 2 && element_.contentW >= 1 && element_.contentW <= element_.w - 1) {
        uint32_t align = (element_.state_ & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT;
        // Start and end change places in a right-to-left language while centre stays. With width
        // 100 and content 30, alignment 0 becomes 2 and the content starts at x + 70.
        if ((element_.display_ & COMMON::R2L_INVERT) != 0 && (align == 0 || align == 2) && IsRightToLeftLanguage()) {
            align = 2 - align;
        }
        px = COMMON_AXIS::AlignedStart(px, align, element_.w, element_.contentW);
    }
    py = COMMON_AXIS::AlignedStart(py, (element_.state_ & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT, element_.h,
                                   element_.contentH);
    element_.drawX = int16_t(px);
    element_.drawY = int16_t(py);
}

// Fills rect with edges (left, top, right, bottom), not a size, and refreshes drawX and drawY on
// the way. Without a graphic layer the result stays in the element's own coordinates.
void COMMON_GEOMETRY::GetScreenRect(int32_t rect[4]) {
    UpdateDrawPosition();
    int32_t layerX = 0;
    int32_t layerY = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t layerH = 0;
    const KVLAYER* graphic = element_.ownerLayer_ != nullptr ? element_.ownerLayer_->GetGraphicLayer() : nullptr;
    if (graphic != nullptr) {
        layerX = graphic->GetPosition().x;
        layerY = graphic->GetPosition().y;
        scrollX = graphic->GetOffsetX();
        scrollY = graphic->GetOffsetY();
        layerH = graphic->GetSize().height;
    }
    const int32_t left = layerX + element_.drawX - scrollX;
    int32_t top = layerY + element_.drawY - scrollY;
    int32_t wrapOffset = 0;
    bool fixedWrap = false;
    // On a wrapping layer the top is shifted down by the wrap offset, or by 16384 if the wrap is
    // fixed. With layer height 600, scroll 100 and offset 1000 the limit is 16084, so an element
    // at drawY 50 qualifies and lands at layerY + 950.
    if (element_.ownerLayer_ != nullptr && element_.ownerLayer_->GetVerticalWrap(&wrapOffset, &fixedWrap) &&
        element_.drawY < layerH + scrollY - wrapOffset + 16384) {
        top = layerY + element_.drawY + (fixedWrap ? 16384 : wrapOffset) - scrollY;
    }
    // The box stands in only when both content dimensions are 0; one non-zero dimension is enough
    // to use the content size for both.
    const bool noContent = element_.contentW == 0 && element_.contentH == 0;
    rect[0] = left;
    rect[1] = top;
    rect[2] = left + (noContent ? element_.w : element_.contentW);
    rect[3] = top + (noContent ? element_.h : element_.contentH);
}

// Also updates the draw position, through GetScreenRect. An element without a graphic layer counts
// as off screen.
bool COMMON_GEOMETRY::IsOnScreen() {
    int32_t rect[4];
    GetScreenRect(rect);
    const KVLAYER* graphic = element_.ownerLayer_ != nullptr ? element_.ownerLayer_->GetGraphicLayer() : nullptr;
    if (graphic == nullptr) return false;
    const int32_t layerW = graphic->GetSize().width;
    const int32_t layerH = graphic->GetSize().height;
    // The rectangle is brought back to layer coordinates and clipped to the layer.
    const int32_t left = std::max(rect[0] - graphic->GetPosition().x, 0);
    const int32_t top = std::max(rect[1] - graphic->GetPosition().y, 0);
    const int32_t right = std::min(rect[2] - graphic->GetPosition().x, layerW);
    const int32_t bottom = std::min(rect[3] - graphic->GetPosition().y, layerH);
    // The comparison is strict, so an element that only touches an edge is not on screen: at left
    // 800 on a layer 800 wide, both sides clip to 800.
    return left < right && top < bottom;
}

// Reports the layout box moved by the layer position, ignoring scrolling and content alignment.
// The outputs are left untouched when it returns false.
bool COMMON_GEOMETRY::GetExclusionArea(int32_t& top, int32_t& left, int32_t& width, int32_t& height) {
    const KVLAYER* graphic = element_.ownerLayer_ != nullptr ? element_.ownerLayer_->GetGraphicLayer() : nullptr;
    if (graphic == nullptr || !element_.IsVisible()) return false;
    top = element_.y + graphic->GetPosition().y;
    left = element_.x + graphic->GetPosition().x;
    width = element_.w;
    height = element_.h;
    return true;
}

// Gives the shift from an anchor point to the sprite's top left corner. Right wins over horizontal
// centre and bottom over vertical centre if both flags are set; an odd width of 25 centres at -12.
void COMMON_GEOMETRY::SpriteAlignOffset(const LAYER_SPRITE& sprite, int32_t* px, int32_t* py) {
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

// Overrides the draw position and leaves the box alone, so the next UpdateDrawPosition replaces px
// and py with values computed from the box.
void COMMON_GEOMETRY::SetDrawPosition(int32_t px, int32_t py, int32_t pz) {
    element_.drawX = int16_t(px);
    element_.drawY = int16_t(py);
    element_.z = int16_t(pz);
    ELEMENT_SCREEN* screen = GetElementScreen();
    if (screen != nullptr && screen->IsInMapExclusionList(element_)) screen->UpdateMapExclusionArea(element_);
}

// Tests the content rather than the box, using the draw position as last stored. The far edges are
// excluded: drawX 10 with content width 20 covers 10 to 29, and empty content is never hit.
bool COMMON_GEOMETRY::HitTest(int32_t px, int32_t py) const {
    const int32_t ix = px - element_.imageOffsetX;
    const int32_t iy = py - element_.imageOffsetY;
    return ix >= element_.drawX && ix < element_.drawX + element_.contentW && iy >= element_.drawY &&
           iy < element_.drawY + element_.contentH;
}

// The last two entries are width and height, unlike the edges GetScreenRect returns.
void COMMON_GEOMETRY::GetLayoutRect(int32_t rect[4]) const {
    rect[0] = element_.x;
    rect[1] = element_.y;
    rect[2] = element_.w;
    rect[3] = element_.h;
}

uint32_t COMMON_GEOMETRY::GetBox(int16_t position[2], int16_t size[2]) const {
    position[0] = element_.x;
    position[1] = element_.y;
    size[0] = element_.w;
    size[1] = element_.h;
    // Width goes into the low 16 bits and height into the high ones. The uint16_t step keeps a
    // negative width such as -1 from spreading its sign bits over the height.
    return uint32_t(uint16_t(element_.w)) | (uint32_t(uint16_t(element_.h)) << 16);
}

void COMMON_GEOMETRY::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) {
    // A maximum with bit 15 set would be negative as a 16-bit value, so it counts as 0.
    if ((maxW & 0x8000) != 0) maxW = 0;
    if ((maxH & 0x8000) != 0) maxH = 0;
    // The available length applies only when it is non-negative and below the maximum: with a
    // maximum of 300, 120 gives 120, while -1 or 400 gives 300.
    const int32_t width = availableW >= 0 && availableW < maxW ? availableW : maxW;
    const int32_t height = availableH >= 0 && availableH < maxH ? availableH : maxH;
    result[0] = int16_t(width);
    result[1] = int16_t(height);
    result[2] = -1;
    result[3] = int16_t(height);
    result[4] = -1;
}

void COMMON_GEOMETRY::SizeToSprite(LAYER_SPRITE& sprite, int32_t inset) {
    // One usable dimension is enough to fit the sprite to the box. If both are negative the box
    // has no size to offer and the other branch is tried.
    if ((element_.display_ & COMMON::RESIZE_BMP) != 0 && (element_.w - inset >= 0 || element_.h >= 0)) {
        sprite.SetSize(element_.w - inset, element_.h, 0, 0);
    } else if ((sprite.GetFlags() & LAYER_SPRITE::FLAG_RESIZED) != 0 && sprite.GetBitmap() != nullptr) {
        sprite.SetSize(-1, -1, 0, 0);
    }
    // Read after the resize, so the content size matches what is drawn. The inset taken off the
    // sprite's width is added back here.
    element_.contentW = int16_t(inset + sprite.GetDrawnWidth());
    element_.contentH = sprite.GetDrawnHeight();
}

// --- Right-to-left ---

void COMMON_GEOMETRY::SetR2LInvert(bool on) {
    const bool was = (element_.display_ & COMMON::R2L_INVERT) != 0;
    // Mirroring is its own reverse, so repeating it for an unchanged setting would flip the
    // element back.
    if (was == on) return;
    if (on) {
        element_.display_ |= COMMON::R2L_INVERT;
    } else {
        element_.display_ &= ~COMMON::R2L_INVERT;
    }
    // Runs for switching on and off alike, as the second mirroring undoes the first. In other
    // languages only the flag changes.
    if (IsRightToLeftLanguage()) MirrorForRightToLeft();
}

void COMMON_GEOMETRY::MirrorForRightToLeft() {
    COMMON_AXIS axis = GetAxis(element_, false);
    // An axis that does not follow its parent keeps both its constraints and its position.
    if (!axis.MirrorConstraints()) return;
    // Mirroring alters only the first anchor; the second is a span and reads the same from either
    // side.
    element_.hAnchor[0] = axis.anchor[0];
    element_.SetAxisFlags(false, axis.flags);
    VARIANT half;
    half.SetDouble(0.5);
    // Resolving one half as a start yields the middle of the parent's box, with its origin
    // included.
    const int32_t centre = ResolveGeometryValue(half, COMMON::MODE_START);
    half.Clear();
    // Reflects the box about that middle: in a parent from 0 to 200, x 20 with width 50 becomes
    // 200 - 20 - 50 = 130, leaving the same gap of 20 on the other side. An unset width of -1
    // counts as 0, so pos is reflected as a single point.
    const int32_t newX = 2 * centre - element_.x - (element_.w > 0 ? element_.w : 0);
    if (newX != element_.x) {
        const int32_t oldX = element_.x;
        element_.x = int16_t(newX);
        // Reported as an ordinary move, so followers shift along with the element.
        element_.OnMoved(newX - oldX, 0, false);
    }
}
