// SPRITE: the bitmap element. It shows one image: the bitmap named by BMP
// (a vertical strip of frames, one picked by PHASE or played by a named
// frame sequence, ANIMATE), an icon of the icon manager (ICONID, ICONINDEX)
// or the image of a sprite provider. The image can be aligned on the
// element's point (BMPALIGN, BMPVALIGN), zoomed (ZOOM), fitted into W x H
// (SHRINKVISIBLE, ZOOMVISIBLE ...), cropped to W x H and rotated (ROTATE).
// The natural image size is published as two int models; OPAQUE keeps
// presses and drags from what lies below. The UI start makes one sprite
// without owner layer, "__SprDisp", for the scripts. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "databind/value_models.h"
#include "ui/elements/common.h"

#include <cstdint>
#include <memory>

class ISPRITE_PROVIDER;
template <class KIND>
class PROPERTY_TABLE;

class SPRITE : public COMMON {
public:
    // Sprite flag bits: an alignment was given, and the node's alignment
    // bits (the same positions as LAYER_SPRITE's) to copy.
    static constexpr uint32_t HALIGN_GIVEN = 0x1;
    static constexpr uint32_t VALIGN_GIVEN = 0x2;
    static constexpr uint32_t ALIGN_BOTTOM = 0x1000000;
    static constexpr uint32_t ALIGN_RIGHT = 0x2000000;
    static constexpr uint32_t ALIGN_CENTRE_X = 0x4000000;
    static constexpr uint32_t ALIGN_CENTRE_Y = 0x8000000;
    // Shrink modes.
    static constexpr int32_t SHRINK_NONE = 0;
    static constexpr int32_t SHRINK_KEEP_ASPECT = 1;
    static constexpr int32_t SHRINK_EACH_AXIS = 2;
    // 180 degrees in the 16.16 angle.
    static constexpr int32_t HALF_TURN = 180 * 65536;

    // ownerLayer may be null (the global sprite).
    explicit SPRITE(KVUI_LAYER* ownerLayer);
    // Releases its resources when not yet released; the image models tell
    // their viewers that they go.
    ~SPRITE() override;
    // The sprite without owner layer named "__SprDisp" (one reference).
    static SPRITE* ConstructGlobal();

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<SPRITE>& Properties();
    // STOPANIM, NEXTPHASE, PREVPHASE (each answering 0); others as COMMON.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // An opaque sprite wants every press and every drag-class event.
    bool WantsEvent(const UI_EVENT& event) override;
    // COMMON's handling; then an opaque sprite stops the propagation of a
    // press or drag-class event at the target.
    void HandleEvent(UI_EVENT& event) override;
    // Asks a provider again (visible), steps a running frame sequence
    // (ONANIMDONE at its end), then COMMON's step.
    void Animate(int32_t steps) override;
    void GetContentBox(int32_t box[4]) override;
    // From the bitmap node's drawn size where W or H is not given.
    void Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t maxW, int32_t maxH) override;
    const char* GetClassName() override;
    // Stores the phase; a change marks the element layout-dirty only.
    void SetPhase(int32_t value) override;
    void ReleaseResources() override;
    void DropRendered() override;
    // Nothing: the sprite reloads in its placement.
    bool Rebuild() override;
    // The placement, then the focus highlight.
    void UpdateFocusHighlight() override;
    void SyncGraphicNode() override;
    void RegisterForAnimation() override;
    void CollectGraphicNodes(PTRARRAY& nodes) override;

    // The fit factors of the shrink and zoom-to-fit modes into zoomX/zoomY.
    virtual void ComputeScale();
    // zoomX = zoomY = value; the fit modes off; dirty.
    virtual void SetZoom(int32_t value);

    // The node's drawn size, exchanged when the angle is not a multiple of
    // 180 degrees; 0 x 0 without a loaded node.
    void GetImageSize(int32_t* width, int32_t* height) const;
    // Sets BMP to the icon of (ICONID, ICONINDEX) and PHASE to its phase;
    // an unknown icon sets an empty BMP.
    void LoadIcon();
    // The provider (a reference taken); a dirty mark.
    void SetProvider(ISPRITE_PROVIDER* provider);
    void StopAnimation();

    // The node shown: the bitmap node, else the provider's, else null.
    LAYER_SPRITE* GetNode() const;
    LAYER_SPRITE* GetBitmapNode() const { return bitmapNode_.get(); }
    ISPRITE_PROVIDER* GetProvider() const { return provider_; }
    INT_VALUE_MODEL& GetImageWidthModel() { return imageW_; }
    INT_VALUE_MODEL& GetImageHeightModel() { return imageH_; }
    uint32_t GetSpriteFlags() const { return spriteFlags_; }
    int32_t GetShrinkMode() const { return shrinkMode_; }
    bool IsZoomToFit() const { return zoomToFit_; }
    bool IsAnimationRunning() const { return animationRunning_; }
    bool IsOpaque() const { return opaque_; }
    const CSTRING& GetAnimationName() const { return animationName_; }
    int32_t GetIconId() const { return iconId_; }

private:
    void SetAlignment(bool horizontal, const VARIANT& value);
    void SetZoomValue(const VARIANT& value);
    void SetAnimation(const VARIANT& value);
    void SetBitmapName(const char* name);
    void AttachProviderByCommand(const char* text);
    // Placement steps 2-11; false when it stops before placing a node.
    bool Place();
    // Steps 8 and 9 for one axis: the element's length, cutting the node
    // to it when the image is cropped.
    int32_t FitAxis(int32_t requested, int32_t zoom, int32_t length, int32_t fullLength, int32_t* nodeLength);
    void AskProvider();
    // The node's place: the draw position, its centre when rotated.
    void NodePosition(const LAYER_SPRITE& node, int32_t* px, int32_t* py) const;
    void DetachNode(LAYER_SPRITE* node);
    int32_t FrameCount() const;

    int32_t iconId_ = -1;
    DYNAMIC_OBJECT_REF iconIndex_;
    CSTRING animationName_;
    uint32_t spriteFlags_ = 0;
    std::unique_ptr<LAYER_SPRITE> bitmapNode_;
    ISPRITE_PROVIDER* provider_ = nullptr;   // one reference
    bool opaque_ = false;
    bool animationRunning_ = false;
    bool zoomToFit_ = false;
    int32_t shrinkMode_ = SHRINK_NONE;
    INT_VALUE_MODEL imageW_;
    INT_VALUE_MODEL imageH_;
};

// The first decimal integer of a counted wide text: blanks (space, tab,
// line feed, carriage return) are skipped wherever they stand, other
// characters before the first digit too (a '-' among them makes the number
// negative); the first other character after a digit ends it. False for a
// text without a digit.
bool ParseWideInt(const char16_t* text, int32_t length, int32_t* value);

// The creator of the element factory.
DYNAMIC_OBJECT* CreateSpriteElement(KVUI_LAYER& layer, uint32_t type);
