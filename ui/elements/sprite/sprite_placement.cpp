// SPRITE's drawing: the fit factors, the placement of its node (loading,
// provider images, cropping, alignment, rotation), the per-frame sync and
// step, measuring, the input of opaque sprites, and dropping and releasing
// what it rendered.
#include "ui/elements/sprite/sprite_element.h"

#include "basic/ptr_array.h"
#include "basic/variant_array.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_image.h"
#include "graphics/core/sprite_layer.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/sprite/sprite_atoms.h"
#include "ui/elements/sprite/sprite_provider.h"
#include "ui/elements/ui_event.h"

#include <algorithm>

namespace {

// Zoom factors are fixed point with 1024 for 1.0, so lengths scale as zoom * length / ONE: a zoom
// of 1536 turns 100 pixels into 150.
constexpr int32_t ONE = 1024;
constexpr uint32_t H_ALIGN_BITS = LAYER_SPRITE::FLAG_ALIGN_RIGHT | LAYER_SPRITE::FLAG_ALIGN_CENTRE_X;
constexpr uint32_t V_ALIGN_BITS = LAYER_SPRITE::FLAG_ALIGN_BOTTOM | LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y;

bool HasImage(const LAYER_SPRITE* node) { return node != nullptr && node->GetBitmap() != nullptr; }

// The full frame of the node's bitmap (a crop of an earlier placement
// undone).
void ShowWholeFrame(LAYER_SPRITE& node) {
    const KVBITMAP* bitmap = node.GetBitmap();
    if (bitmap == nullptr) return;
    const int32_t frameHeight = node.GetFrameHeight() != 0 ? node.GetFrameHeight() : bitmap->GetHeight();
    node.SetSourceRect(0, 0, bitmap->GetWidth(), frameHeight);
}

}  // namespace

// The sprite's own bitmap node hides the provider's copy, which lives in COMMON's main sprite
// slot. Placement, sync and measuring of the image go through this choice, so they must not pick a
// node themselves.
LAYER_SPRITE* SPRITE::GetNode() const {
    if (bitmapNode_ != nullptr) return bitmapNode_.get();
    return GetMainSprite();
}

bool SPRITE::Rebuild() { return false; }

void SPRITE::DetachNode(LAYER_SPRITE* node) {
    if (node != nullptr && node->GetLayer() != nullptr) node->GetLayer()->DetachSprite(node);
}

void SPRITE::GetImageSize(int32_t* width, int32_t* height) const {
    const LAYER_SPRITE* node = GetNode();
    *width = 0;
    *height = 0;
    if (node == nullptr || !node->IsLoaded()) return;
    *width = node->GetDrawnWidth();
    *height = node->GetDrawnHeight();
    // Each angle other than a multiple of 180 degrees exchanges the sides, so a 200 x 50 image
    // turned by 90 degrees reports 50 x 200.
    if (rotation % HALF_TURN != 0) std::swap(*width, *height);
}

// --- Fit scaling ---

void SPRITE::ComputeScale() {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&width, &height);
    const bool hasBitmap = HasImage(GetNode());
    // A side that is not given (-1) or an image without extent yields 1.0, which also avoids a
    // division by zero. With w = 50 and an image 200 wide the factor is 50 * 1024 / 200 = 256, a
    // quarter.
    const int32_t sx = w != -1 && width > 0 ? w * ONE / width : ONE;
    const int32_t sy = h != -1 && height > 0 ? h * ONE / height : ONE;
    if (shrinkMode_ != SHRINK_NONE) {
        // Without a bitmap the zoom values keep what they held before.
        if (!hasBitmap) return;
        if (shrinkMode_ == SHRINK_KEEP_ASPECT) {
            // The smaller factor serves both axes, so the whole image fits the box: 256 and 512
            // give 256 for both.
            zoomX = zoomY = uint16_t(std::min(sx, sy));
        } else {
            zoomX = uint16_t(sx);
            zoomY = uint16_t(sy);
        }
    }
    // With a shrink mode on, zoom-to-fit acts only when that mode left zoomX at exactly 1.0; any
    // other result of the shrink stands.
    if (zoomToFit_ && (shrinkMode_ == SHRINK_NONE || zoomX == ONE) && hasBitmap) {
        zoomX = zoomY = uint16_t(std::min(sx, sy));
    }
}

// --- Placement ---

void SPRITE::UpdateFocusHighlight() {
    // The result of Place is not needed: the focus highlight is updated even when no image could
    // be placed.
    if (IsVisible()) Place();
    COMMON::UpdateFocusHighlight();
}

// Fills the main sprite slot from the provider. The slot goes in by reference, so the provider may
// empty it. Afterwards the slot holds its old node, a fresh copy of the returned image, or nothing
// when the provider returned null.
void SPRITE::AskProvider() {
    std::unique_ptr<LAYER_SPRITE>& graphic = MainSpriteSlot();
    bool keep = false;
    std::unique_ptr<LAYER_SPRITE> image = provider_->GetImage(w, h, graphic, &keep);
    if (image == nullptr) {
        // A node the provider kept was moved out of the slot.
        graphic.reset();
        return;
    }
    if (!keep && graphic != nullptr) return;   // the node shown stays
    // The flags are written to the image record before the copy is made from it. The returned
    // image itself is deleted when this method ends.
    if (SPRITE_IMAGE* record = image->GetImage()) record->defaultFlags = image->GetFlags();
    graphic = LAYER_SPRITE::ConstructCopy(*image, true);
    if (graphic->GetBitmap() != nullptr && graphic->GetBitmap()->GetHue() != hueShift) graphic->SetBitmapHue(hueShift);
}

// The requested length is in element pixels, nodeLength in unzoomed bitmap pixels. With zoom 2048
// and length 100 the scaled length is 200; a request of 150 cuts the node to 150 * 1024 / 2048 =
// 75 and returns 150. A request beyond the zoomed full frame cuts nothing and returns the scaled
// length. nodeLength is written only for a crop, so the caller must preset it.
int32_t SPRITE::FitAxis(int32_t requested, int32_t zoom, int32_t length, int32_t fullLength, int32_t* nodeLength) {
    const int32_t scaled = zoom * length / ONE;
    // A zoom of 0 shows nothing to cut.
    const bool crop = zoom != 0 && (requested < scaled || (requested > scaled && requested <= zoom * fullLength / ONE));
    if (!crop) return scaled;
    *nodeLength = requested * ONE / zoom;
    return requested;
}

bool SPRITE::Place() {
    // DROPPED means that the bitmap has to be loaded again. It is cleared further down, only for a
    // visible element that got past loading.
    const bool notLoaded = (GetState() & DROPPED) != 0;
    DetachNode(bitmapNode_.get());
    DetachNode(GetMainSprite());
    if (bitmapNode_ != nullptr) {
        bitmapNode_->SetHue(hueShift);
        if (notLoaded) bitmapNode_->LoadBitmap();
        // This exit leaves DROPPED set, so the next placement tries to load again. The nodes are
        // already detached, so the sprite layer shows no old image meanwhile.
        if (!HasImage(bitmapNode_.get())) return false;
        // The crop must be undone before the sizes are read: the two models publish the natural
        // size, and ComputeScale would otherwise fit the cut part instead of the frame.
        ShowWholeFrame(*bitmapNode_);
        imageW_.Set(bitmapNode_->GetDrawnWidth());
        imageH_.Set(bitmapNode_->GetDrawnHeight());
        // The sequence starts only together with a fresh load; a later placement, for example
        // after a move, does not restart it.
        if (notLoaded && animationRunning_ && !animationName_.IsEmpty()) {
            bitmapNode_->StartAnimation(animationName_.GetText());
        }
        SizeToSprite(*bitmapNode_, 0);
    } else if (provider_ != nullptr) {
        AskProvider();
    }
    if (IsVisible()) {
        if (GetFocusSprite() != nullptr) GetFocusSprite()->LoadBitmap();
        ClearStateBits(DROPPED);
    }
    LAYER_SPRITE* node = GetNode();
    if (node == nullptr) {
        // With nothing to show the element still takes up its requested box; a side that is not
        // given counts as 0.
        drawX = x;
        drawY = y;
        contentW = int16_t(std::max<int32_t>(w, 0));
        contentH = int16_t(std::max<int32_t>(h, 0));
        return false;
    }

    ComputeScale();
    drawX = x;
    drawY = y;
    int32_t imageW = 0;
    int32_t imageH = 0;
    GetImageSize(&imageW, &imageH);
    const bool turned = rotation % HALF_TURN != 0;
    const KVBITMAP* bitmap = node->GetBitmap();
    // The full lengths are those of the uncut frame along the element's axes, so FitAxis can widen
    // a node that currently shows only part of its frame.
    const int32_t fullW = bitmap != nullptr ? (turned ? node->GetFrameHeight() : bitmap->GetWidth()) : 0;
    const int32_t fullH = bitmap != nullptr ? (turned ? bitmap->GetWidth() : node->GetFrameHeight()) : 0;
    // The node's own axes: exchanged with the element's when turned.
    int32_t cutAlongX = turned ? node->GetDrawnHeight() : node->GetDrawnWidth();
    int32_t cutAlongY = turned ? node->GetDrawnWidth() : node->GetDrawnHeight();
    const int32_t width = w != -1 ? FitAxis(w, zoomX, imageW, fullW, &cutAlongX) : zoomX * imageW / ONE;
    const int32_t height = h >= 0 ? FitAxis(h, zoomY, imageH, fullH, &cutAlongY) : zoomY * imageH / ONE;
    // The cuts go back to the node's own axes here. For a 200 x 50 bitmap turned by 90 degrees
    // with w = 30 at zoom 1.0, cutAlongX becomes 30, and the node shows 200 x 30 of its frame.
    const int32_t nodeW = turned ? cutAlongY : cutAlongX;
    const int32_t nodeH = turned ? cutAlongX : cutAlongY;
    if (nodeW != node->GetDrawnWidth() || nodeH != node->GetDrawnHeight()) node->SetSourceRect(0, 0, nodeW, nodeH);
    contentW = int16_t(width);
    contentH = int16_t(height);

    imageOffsetX = 0;
    imageOffsetY = 0;
    // Alignment applies only to an unrotated image; a rotated one keeps zero offsets and is placed
    // by its centre in NodePosition.
    if (rotation == 0) {
        // A given alignment replaces the node's bits on that axis; otherwise the bits the node
        // already carries decide.
        if ((spriteFlags_ & HALIGN_GIVEN) != 0) {
            node->ClearFlags(H_ALIGN_BITS);
            node->SetFlags(spriteFlags_ & H_ALIGN_BITS);
        }
        if ((spriteFlags_ & VALIGN_GIVEN) != 0) {
            node->ClearFlags(V_ALIGN_BITS);
            node->SetFlags(spriteFlags_ & V_ALIGN_BITS);
        }
        const uint32_t flags = node->GetFlags();
        // Right wins over centre when both bits are set. A width of 101 gives an offset of -101
        // for right and -50 for centre.
        if ((flags & LAYER_SPRITE::FLAG_ALIGN_RIGHT) != 0) {
            imageOffsetX = int16_t(-width);
        } else if ((flags & LAYER_SPRITE::FLAG_ALIGN_CENTRE_X) != 0) {
            imageOffsetX = int16_t(-(width / 2));
        }
        if ((flags & LAYER_SPRITE::FLAG_ALIGN_BOTTOM) != 0) {
            imageOffsetY = int16_t(-height);
        } else if ((flags & LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y) != 0) {
            imageOffsetY = int16_t(-(height / 2));
        }
    }

    UpdateDrawPosition();
    // RIGHT given without a width: X holds the right edge.
    if (w < 0 && (GetDisplay() & (AXIS_FAR << H_AXIS_SHIFT)) != 0) drawX = int16_t(drawX - width);
    int32_t px = 0;
    int32_t py = 0;
    NodePosition(*node, &px, &py);
    node->SetPosition(int16_t(px), int16_t(py), z);
    SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
    // Without an owner layer, as for the global sprite, the node gets its position but joins no
    // sprite layer.
    if (layer != nullptr) layer->AddSprite(node, int16_t(px), int16_t(py), 0, 0, 0, 0);
    return true;
}

// Place and SyncGraphicNode both use this, so they agree on the position. A rotated 40 x 20 node
// with its draw position at 100, 50 goes to 120, 60.
void SPRITE::NodePosition(const LAYER_SPRITE& node, int32_t* px, int32_t* py) const {
    *px = drawX;
    *py = drawY;
    if (rotation == 0) return;
    // A rotated node is placed by its centre.
    *px += node.GetDrawnWidth() / 2;
    *py += node.GetDrawnHeight() / 2;
}

// --- Per frame ---

void SPRITE::SyncGraphicNode() {
    LAYER_SPRITE* node = GetNode();
    if (node == nullptr) return;
    if (IsVisible()) {
        // A running sequence picks its own frames, so the phase must not overwrite them.
        if (!animationRunning_) {
            const int32_t count = std::max(node->GetFrameCount(), 1);
            // The second modulo brings negative phases into range: with 4 frames, phase -1 shows
            // frame 3 and phase 5 shows frame 1. The count is at least 1, which keeps the division
            // valid.
            int32_t frame = ((phase % count) + count) % count;
            // For an element that uses the focus, the focus state replaces the phase: frame 1 with
            // focus, frame 0 without.
            if (UsesFocus()) frame = (GetState() & FOCUSED) != 0 ? 1 : 0;
            node->SetFrame(frame);
        }
        node->SetVisible(true);
        ApplyScaleAndAlphaToNode(*node);
        int32_t px = 0;
        int32_t py = 0;
        NodePosition(*node, &px, &py);
        node->SetPosition(int16_t(px), int16_t(py), z);
    } else {
        node->SetVisible(false);
    }
    COMMON::SyncGraphicNode();
}

void SPRITE::Animate(int32_t steps) {
    // Invalidating on each step leads to a new placement, and only there is the provider asked for
    // its image.
    if (provider_ != nullptr && IsVisible()) Invalidate();
    // The step count is converted to unsigned, so a negative one is raised to 0 first; it would
    // otherwise become a huge number.
    if (animationRunning_ && bitmapNode_ != nullptr &&
        bitmapNode_->AdvanceAnimation(uint32_t(std::max(steps, 0))) == 1) {
        if (DYNAMIC_OBJECT* handler = GetObjectAttr(SpriteAtoms().onAnimDone)) {
            VARIANT_ARRAY arguments;
            RunHandler(handler, arguments);
        }
    }
    COMMON::Animate(steps);
}

void SPRITE::RegisterForAnimation() {
    if (LAYER_SPRITE* node = GetNode()) node->SetAttachedData(this);
}

// The provider's copy is collected even while a bitmap node hides it. The pointers stay owned by
// the element.
void SPRITE::CollectGraphicNodes(PTRARRAY& nodes) {
    for (LAYER_SPRITE* node : {bitmapNode_.get(), GetMainSprite(), GetFocusSprite()}) {
        if (node != nullptr) nodes.Add(node);
    }
}

// --- Measuring ---

void SPRITE::GetContentBox(int32_t box[4]) {
    const LAYER_SPRITE* node = GetNode();
    if (node == nullptr) {
        COMMON::GetContentBox(box);
        return;
    }
    // The box is position and size, not two corners, and follows the node as last positioned.
    box[0] = node->GetX();
    box[1] = node->GetY();
    box[2] = node->GetDrawnWidth();
    box[3] = node->GetDrawnHeight();
}

void SPRITE::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) {
    int32_t width = maxW;
    int32_t height = maxH;
    if (bitmapNode_ != nullptr) {
        if (!bitmapNode_->IsLoaded()) {
            bitmapNode_->SetHue(hueShift);
            // Measuring can come before the first placement, so the bitmap may have to be loaded
            // here. DROPPED stays set, and Place therefore still starts a frame sequence.
            if ((GetState() & DROPPED) != 0) bitmapNode_->LoadBitmap();
        }
        if (HasImage(bitmapNode_.get())) {
            ApplyScaleAndAlphaToNode(*bitmapNode_);
            const platform::RECT rect = bitmapNode_->GetRect(0, 0);
            // A negative maximum means that the side is not given, and the image supplies it: maxW
            // = -1, an image 200 wide and availableW = 150 end as 150. A negative available size
            // sets no limit.
            if (maxW < 0) width = rect.right - rect.left;
            if (maxH < 0) height = rect.bottom - rect.top;
        }
    }
    if (availableW >= 0 && width > availableW) width = availableW;
    if (availableH >= 0 && height > availableH) height = availableH;
    result[0] = int16_t(width);
    result[1] = int16_t(height);
    result[2] = -1;
    result[3] = int16_t(height);
    result[4] = -1;
}

// --- Input ---

bool SPRITE::WantsEvent(const UI_EVENT& event) {
    if (opaque_ && (event.type == UI_EVENT_PRESS || event.GetClass() == UI_EVENT::CLASS_DRAG)) return true;
    return COMMON::WantsEvent(event);
}

void SPRITE::HandleEvent(UI_EVENT& event) {
    COMMON::HandleEvent(event);
    // In the other phases the event travels on, even through an opaque sprite.
    if (opaque_ && event.GetPhase() == UI_EVENT::PHASE_TARGET &&
        (event.type == UI_EVENT_PRESS || event.GetClass() == UI_EVENT::CLASS_DRAG)) {
        event.StopPropagation();
    }
}

// --- Dropping and releasing ---

void SPRITE::DropRendered() {
    // The node object survives and only its bitmap goes, so Place can load it again once it sees
    // DROPPED.
    if (bitmapNode_ != nullptr) {
        DetachNode(bitmapNode_.get());
        bitmapNode_->UnloadBitmap();
    }
    if (provider_ != nullptr) provider_->ReleaseImages();
    DetachNode(GetFocusSprite());
    SetStateBits(DROPPED);
    if (IsVisible()) Invalidate();
}

void SPRITE::ReleaseResources() {
    // Unlike DropRendered this destroys the node itself, so there is nothing left to reload.
    bitmapNode_.reset();
    COMMON::ReleaseResources();
}
