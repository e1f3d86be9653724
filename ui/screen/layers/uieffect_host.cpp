// The program's side of the effect layer: the kernel clock, the main
// window's repaint, the main thread's input queue, the scene renderer's
// pictures and the current surface.
#include "ui/screen/layers/uieffect_layer.h"

#include "graphics/core/isurface.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_list.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_holder.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/animation/animation_director.h"
#include "ui/screen/input/input_loop.h"
#include "ui/screen/kvui_screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The graphic layers of the layer and its sub-layers.
void CollectGraphics(KVUI_LAYER& layer, std::vector<KVLAYER*>& out) {
    if (layer.GetGraphicLayer() != nullptr) out.push_back(layer.GetGraphicLayer());
    for (int32_t i = 0; i < layer.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* child = layer.GetChild(i);
        // The kind test guards the static_cast; children that are null or of another kind are
        // passed over. The recursion takes in sub-layers at any depth, each layer before its
        // children.
        if (child != nullptr && child->GetKind() == KVUI_LAYER::KIND) CollectGraphics(*static_cast<KVUI_LAYER*>(child), out);
    }
}

// The part of the picture under the rectangle, as a picture of its own;
// null when the rectangle leaves the picture.
std::unique_ptr<SPRITE_HOLDER> Crop(SPRITE_HOLDER& whole, int32_t x, int32_t y, int32_t width, int32_t height) {
    const KVBITMAP* source = whole.GetSprite()->GetBitmap();
    // A rectangle that crosses an edge is refused, not clipped: x 600 with width 100 gives null on
    // a picture 640 wide.
    if (source == nullptr || source->GetColorPlane() == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        x + width > source->GetWidth() || y + height > source->GetHeight()) {
        return nullptr;
    }
    auto part = std::make_unique<SPRITE_HOLDER>();
    part->GetSprite()->CreateSolid(width, height, 0, false);
    KVBITMAP* target = part->GetSprite()->GetBitmap();
    if (target == nullptr || target->GetColorPlane() == nullptr) return nullptr;
    // Rows are copied one by one because the two bitmaps may differ in pitch. For x 10 and y 20,
    // row 3 reads the source's row 23 from column 10. Only the colour plane is copied.
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(target->GetColorPlane() + size_t(row) * size_t(target->GetPitch()),
                    source->GetColorPlane() + size_t(y + row) * size_t(source->GetPitch()) + size_t(x),
                    size_t(width) * sizeof(uint16_t));
    }
    return part;
}

// Keeps no state of its own: the calls that need the current screen, the surface or a service look
// it up anew, so one shared object can serve all effect layers. Where that lookup finds nothing,
// they do nothing or answer null or 0.
class PROGRAM_EFFECT_HOST : public UIEFFECT_HOST {
public:
    uint32_t Now() override { return MainThreadInputLoop().Now(); }
    void Repaint() override { RepaintMainWindow(); }
    void DropPendingInput() override { MainThreadInputLoop().DropPendingInput(); }
    void AdvanceAnimations() override {
        SERVICE_REF<KVUI_ANIMATION::IDIRECTOR> director;
        if (director.AcquireExisting()) director->Tick();
    }
    std::unique_ptr<SPRITE_HOLDER> Grab(KVUI_LAYER& layer, bool wholeScreen) override {
        KVUI_SCREEN* screen = GetCurrentScreen();
        if (screen == nullptr) return nullptr;
        std::vector<KVLAYER*> own;
        CollectGraphics(layer, own);
        if (wholeScreen) {
            std::vector<KVLAYER*> hidden;
            // Only graphics that are visible now are hidden and noted, so the loop after the
            // rendering cannot show one that was hidden before.
            for (KVLAYER* graphic : own) {
                if (!graphic->IsVisible()) continue;
                graphic->SetVisibleBit(false);
                hidden.push_back(graphic);
            }
            std::unique_ptr<SPRITE_HOLDER> picture = screen->RenderToBitmap(nullptr);
            for (KVLAYER* graphic : hidden) graphic->SetVisibleBit(true);
            return picture;
        }
        LAYER_LIST list;
        list.layers.assign(own.begin(), own.end());
        // A layer that is not shown is shown just for the rendering and hidden again before the
        // result is checked, so a failed rendering leaves its show state as it was.
        const bool wasShown = layer.ShowState() != 0;
        if (!wasShown) layer.Show();
        std::unique_ptr<SPRITE_HOLDER> whole = screen->RenderToBitmap(&list);
        if (!wasShown) layer.Hide();
        if (whole == nullptr) return nullptr;
        const KVLAYER* graphic = layer.GetGraphicLayer();
        // The rendered picture is cut to the graphic layer's rectangle. Crop answers null if that
        // rectangle reaches outside the picture, and the grab then fails as a whole.
        return Crop(*whole, graphic->GetPosition().x, graphic->GetPosition().y, graphic->GetSize().width,
                    graphic->GetSize().height);
    }
    void DrawPicture(RENDER_CONTEXT* context, LAYER_SPRITE& picture) override {
        if (ISURFACE* surface = GetTheSurface()) surface->DrawImage(context, &picture);
    }
    int32_t DisplayWidth() override {
        KVUI_SCREEN* screen = GetCurrentScreen();
        // The 0 given without a screen matches no grabbed picture that has a width, so StartEffect
        // then returns before changing anything.
        return screen != nullptr ? screen->GetScreenWidth() : 0;
    }
    int32_t DisplayHeight() override {
        KVUI_SCREEN* screen = GetCurrentScreen();
        return screen != nullptr ? screen->GetScreenHeight() : 0;
    }
    // Calls have to come in pairs, true and then false, so that KeyDown is followed by its KeyUp
    // and the smooth-frame request goes from 2 back to 0.
    void HoldBackIdleWork(bool running) override {
        SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
        if (!controller.AcquireExisting()) return;
        if (running) {
            controller->RequestSmoothFrames(2);
            controller->KeyDown();
        } else {
            controller->RequestSmoothFrames(0);
            controller->KeyUp();
        }
    }
};

}  // namespace

UIEFFECT_HOST& ProgramUiEffectHost() {
    static PROGRAM_EFFECT_HOST host;
    return host;
}
