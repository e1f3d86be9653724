// VSPRITE: the vector sprite element. It draws the filled polygons of a
// vector definition file (VEC: "file", or "file#object" for the sections
// whose names begin with the object's name; "polygon" without one) into a
// bitmap of its own, rotated about a centre point, scaled and tilted, and
// shows that bitmap. Every change of angle, size, centre, scale or tilt
// asks for a new drawing, made once at the next update pass. Vector files
// are found only through the theme manager's resource folders. Main
// thread only.
#pragma once

#include "basic/kvstring.h"
#include "graphics/core/color_effect_list.h"
#include "ui/elements/common.h"

#include <cstdint>
#include <memory>

class RASTER_CANVAS;
template <class KIND>
class PROPERTY_TABLE;

class VSPRITE : public COMMON {
public:
    static constexpr int32_t ONE = 65536;   // scale 1.0 in 16.16

    explicit VSPRITE(KVUI_LAYER* ownerLayer);
    // Releases its resources when not yet released; frees the canvas.
    ~VSPRITE() override;

    // The vector sprite's properties; the others go to COMMON.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<VSPRITE>& Properties();
    const char* GetClassName() override;
    void ReleaseResources() override;
    // Frees the drawing and the canvas; the next placement loads the file
    // again and draws anew.
    void DropRendered() override;
    bool Rebuild() override;
    // Loading, drawing and placement, then the focus highlight.
    void UpdateFocusHighlight() override;
    void SyncGraphicNode() override;

    // Negated while OPPOSITE_ROTATE is on; a change asks for a drawing.
    void SetAngle(int32_t angle);
    // Reads the file of VEC: sizes, centre, tilt and the polygons.
    void LoadVectorFile();
    // Draws the shape into a new bitmap of the canvas size (none for a
    // size below 1).
    void Render();

    LAYER_SPRITE* GetRenderedNode() const { return rendered_.get(); }
    const COLOR_EFFECT_LIST& GetShape() const { return shape_; }
    int32_t GetAngle() const { return angle_; }
    int32_t GetCanvasWidth() const { return canvasW_; }
    int32_t GetCanvasHeight() const { return canvasH_; }
    bool IsRenderNeeded() const { return renderNeeded_; }
    // Drawings made so far.
    int32_t GetRenderCount() const { return renderCount_; }

private:
    void RequestRender();
    void DetachRendered();

    CSTRING vec_;
    int32_t angle_ = 0;
    bool opposite_ = false;
    int32_t centerX_ = 0;
    int32_t centerY_ = 0;
    int32_t scale_ = ONE;
    int32_t canvasW_ = 0;
    int32_t canvasH_ = 0;
    std::unique_ptr<LAYER_SPRITE> rendered_;
    COLOR_EFFECT_LIST shape_;
    std::unique_ptr<RASTER_CANVAS> canvas_;
    bool renderNeeded_ = true;
    int32_t renderCount_ = 0;
};

// The creator of the element factory.
DYNAMIC_OBJECT* CreateVectorSpriteElement(KVUI_LAYER& layer, uint32_t type);
