/*
 * Updates the scene tree, then draws it clipped, once for each dirty rectangle of the surface. The
 * frame step enters through the RENDER_REQUEST overload, which wraps the surface's buffer in a
 * context for the other Render. The off-screen path, from RenderToBitmap through RenderLayers,
 * shares UpdateTree and DrawNode but draws one given area instead of the dirty rectangles. The key
 * listeners connected in the constructor keep the held-key mask and offer unhandled events to
 * HandleKey.
 */
#include "graphics/core/scene_renderer.h"

#include <algorithm>
#include <vector>

#include "basic/config_text_lookup.h"
#include "graphics/core/dirty_grid.h"
#include "graphics/core/isurface.h"
#include "graphics/core/layer_list.h"
#include "graphics/core/sprite_holder.h"
#include "graphics/core/surface_base.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/interface/ievent_server.h"

namespace {

// Disjoint inputs give a rectangle that IsEmpty reports: the spans 0..10 and 20..30 give left 20
// and right 10.
platform::RECT Intersect(const platform::RECT& a, const platform::RECT& b) {
    return platform::RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                          std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const platform::RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// Key 3 gives 8. A key from 20 up gives 0, so setting or clearing it leaves the mask unchanged.
uint32_t KeyBit(uint32_t logicalKey) {
    return logicalKey < SCENE_RENDERER::HELD_KEY_COUNT ? (1u << logicalKey) : 0u;
}

}  // namespace

SCENE_RENDERER::SCENE_RENDERER(const char* name) : name_(CSTRING::ConstructCopy(name)), root_(this) {
    continuous_ = ReadConfigBool(u"debug", u"continous_rendering", false);
    if (ReadConfigBool(u"debug", u"autotest", false)) continuous_ = false;
    // Without a surface both sizes stay 0, and the root, which reads them on each GetSize, is
    // empty until SetScreenSize is called.
    if (ISURFACE* surface = GetTheSurface()) {
        screenWidth_ = surface->GetWidth();
        screenHeight_ = surface->GetHeight();
    }
    IEVENT_SERVER* events = GetGlobalEventServer();
    CALLBACK_HOLDER holder;
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(events, &holder, NewCallback(this, &SCENE_RENDERER::OnKeyDownHeld),
                                       &connections_, 200);
    OS_KEYBOARD_KEYUP_EVENT::Connect(events, &holder, NewCallback(this, &SCENE_RENDERER::OnKeyUpHeld), &connections_,
                                     200);
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(events, &holder, NewCallback(this, &SCENE_RENDERER::OnKeyDownHandle),
                                       &connections_, 300);
    OS_KEYBOARD_KEYUP_EVENT::Connect(events, &holder, NewCallback(this, &SCENE_RENDERER::OnKeyUpHandle),
                                     &connections_, 300);
    SetSceneRenderer(this);
}

SCENE_RENDERER::~SCENE_RENDERER() {
    // Another renderer may have installed itself since, and its registration must survive this
    // destructor.
    if (GetSceneRenderer() == this) SetSceneRenderer(nullptr);
    // The listeners call into this object, so they are disconnected before the tree is taken
    // apart.
    connections_.Clear(0);
    root_.DeleteChildren();
}

int32_t SCENE_RENDERER::HandleKey(int32_t, uint32_t, uint32_t) { return 0; }

// The scene lives on the main thread, where the frame step runs: there is
// nothing to lock against.
void SCENE_RENDERER::Lock() {}
void SCENE_RENDERER::Unlock() {}

void SCENE_RENDERER::Render(const RENDER_REQUEST&) {
    ISURFACE* surface = GetTheSurface();
    if (surface == nullptr) return;
    uint16_t* buffer = surface->GetBuffer();
    const SURFACE_PITCH* pitch = surface->GetPitch();
    // These checks come before the hooks, so a frame without a buffer calls neither of them.
    if (buffer == nullptr || pitch == nullptr) return;
    RENDER_CONTEXT context;
    context.view = FRAME_VIEW{16, pitch->xPitch, pitch->yPitch, reinterpret_cast<uint8_t*>(buffer)};
    OnBeforeRender();
    Render(&context);
    OnAfterRender();
}

void SCENE_RENDERER::UpdateTree(KVNODE* node) {
    if (node->IsVisible()) node->Update();
    // By index over the live vector: an Update may add or remove children.
    const NODE_VECTOR& children = node->GetChildren();
    for (size_t i = 0; i < children.size(); ++i) UpdateTree(children[i]);
}

void SCENE_RENDERER::Render(RENDER_CONTEXT* context) {
    // An Update or Draw may lead back here. Each exit below has to clear the flag, or later calls
    // would draw nothing.
    if (busy_) return;
    busy_ = true;
    // Updating comes before the dirty list is read, so what a node invalidates in its Update is
    // drawn in this same frame.
    UpdateTree(&root_);
    ISURFACE* surface = GetTheSurface();
    DIRTY_GRID* grid = surface ? surface->GetDirtyGrid() : nullptr;
    if (grid == nullptr) {
        busy_ = false;
        return;
    }
    const platform::RECT screen{0, 0, screenWidth_, screenHeight_};
    if (continuous_) surface->InvalidateRect(&screen);
    const DIRTY_RECT_LIST* list = surface->GetDirtyRects(screen);
    // A copy: drawing may ask the surface for its list again.
    std::vector<platform::RECT> rects;
    if (list) rects.assign(list->GetRects(), list->GetRects() + list->GetCount());
    if (rects.empty()) {
        busy_ = false;
        return;
    }
    const DIRTY_GRID saved = *grid;
    context->clip = screen;
    for (const platform::RECT& rect : rects) DrawNode(&root_, context, rect);
    // Invalidations made while drawing are already on the screen.
    *grid = saved;
    busy_ = false;
}

// Positions are taken as screen coordinates: a parent's position is not added to its children's.
// The clip carries the intersection of the nodes above downwards, and draw narrows it to the area:
// a node at 10..50 in an area of 30..100 keeps the clip 10..50 and gets draw 30..50. If either is
// empty, the node is skipped with its whole subtree, as it is when invisible.
void SCENE_RENDERER::DrawNode(KVNODE* node, RENDER_CONTEXT* context, const platform::RECT& area) {
    if (!node->IsVisible()) return;
    const NODE_POSITION position = node->GetPosition();
    const NODE_SIZE size = node->GetSize();
    const platform::RECT rect{position.x, position.y, position.x + size.width, position.y + size.height};
    const platform::RECT savedDraw = context->draw;
    const platform::RECT savedClip = context->clip;
    context->clip = Intersect(context->clip, rect);
    if (!IsEmpty(context->clip)) {
        context->draw = Intersect(context->clip, area);
        if (!IsEmpty(context->draw)) {
            // By index over the live vector: a Draw may change the tree.
            const NODE_VECTOR& children = node->GetChildren();
            size_t next = 0;
            // Children with a negative z-order are drawn before the node and so lie behind it. The
            // loop stops at the first child of 0 or above, so it relies on the vector being sorted
            // by z-order.
            for (; next < children.size() && children[next]->GetZOrder() < 0; ++next) {
                DrawNode(children[next], context, area);
            }
            node->Draw(context);
            for (; next < children.size(); ++next) DrawNode(children[next], context, area);
        }
    }
    // Restored so that the next sibling starts from the parent's clip, not from this node's.
    context->draw = savedDraw;
    context->clip = savedClip;
}

std::unique_ptr<SPRITE_HOLDER> SCENE_RENDERER::RenderToBitmap(LAYER_LIST* layers) {
    ISURFACE* surface = GetTheSurface();
    if (surface == nullptr) return nullptr;
    RENDER_CONTEXT context;
    context.view = FRAME_VIEW{0, 0, 0, nullptr};
    const int32_t width = surface->GetWidth();
    const int32_t height = surface->GetHeight();
    std::unique_ptr<SPRITE_HOLDER> target;
    if (!surface->CreateCaptureBuffer(&context.view, width, height, &target) || !target || context.view.yPitch == 0) {
        surface->Spare46();
        return nullptr;
    }
    LAYER_LIST children;
    // The root's children are drawn as separate layers, so the root's own Draw is not called.
    if (layers == nullptr) {
        children.layers = root_.GetChildren();
        layers = &children;
    }
    RenderLayers(&context, platform::RECT{0, 0, width, height}, layers);
    surface->Spare46();
    return target;
}

void SCENE_RENDERER::RenderLayers(RENDER_CONTEXT* context, const platform::RECT& area, LAYER_LIST* layers) {
    ISURFACE* surface = GetTheSurface();
    if (surface == nullptr || layers == nullptr) return;
    SURFACE_BASE* base = dynamic_cast<SURFACE_BASE*>(surface);
    if (base != nullptr && base->IsSuspended()) return;
    if (!surface->BeginRender(context, &area, layers)) return;
    OnBeforeRender();
    // A copy, so that an Update or Draw that alters the caller's list does not disturb the loops.
    // The nodes themselves must live until both loops end.
    const NODE_VECTOR list = layers->layers;
    for (KVNODE* layer : list) UpdateTree(layer);
    context->offScreen = 1;
    context->clip = platform::RECT{0, 0, screenWidth_, screenHeight_};
    for (KVNODE* layer : list) DrawNode(layer, context, area);
    OnAfterRender();
}

void SCENE_RENDERER::OnKeyDownHeld(KEYDOWN_EVENT_RECORD* const* record) {
    const KEYDOWN_EVENT_RECORD* key = *record;
    if (key->handled || key->keyCode == IGNORED_KEY_CODE) return;
    heldKeys_ |= KeyBit(key->keyCode);
}

void SCENE_RENDERER::OnKeyUpHeld(KEYUP_EVENT_RECORD* const* record) {
    const KEYUP_EVENT_RECORD* key = *record;
    if (key->handled || key->keyCode == IGNORED_KEY_CODE) return;
    heldKeys_ &= ~KeyBit(key->keyCode);
}

void SCENE_RENDERER::OnKeyDownHandle(KEYDOWN_EVENT_RECORD* const* record) {
    KEYDOWN_EVENT_RECORD* key = *record;
    if (key->handled || key->keyCode == IGNORED_KEY_CODE) return;
    // Only the answer 1 marks the event handled, and the listeners here pass over handled events.
    if (HandleKey(KEY_DOWN, key->keyCode, key->virtualKey) == 1) key->handled = 1;
}

void SCENE_RENDERER::OnKeyUpHandle(KEYUP_EVENT_RECORD* const* record) {
    KEYUP_EVENT_RECORD* key = *record;
    if (key->handled || key->keyCode == IGNORED_KEY_CODE) return;
    if (HandleKey(KEY_UP, key->keyCode, key->virtualKey) == 1) key->handled = 1;
}
