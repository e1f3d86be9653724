// SCENE_RENDERER: owns the root of the scene tree and draws the tree onto
// the current display surface, only inside the surface's dirty rectangles.
// The UI screen derives from it. It installs itself as the kernel's scene
// renderer, through which the application's frame step renders, and keeps
// a mask of the held logical keys from the keyboard events.
#pragma once

#include <memory>

#include <cstdint>

#include "basic/kvstring.h"
#include "graphics/core/kvnode.h"
#include "graphics/core/render_context.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/display_surface.h"

class LAYER_LIST;
class SPRITE_HOLDER;
struct KEYDOWN_EVENT_RECORD;
struct KEYUP_EVENT_RECORD;

class SCENE_RENDERER : public ISCENE_RENDERER {
public:
    // Logical keys 0..19 have a bit in the held-keys mask.
    static constexpr uint32_t HELD_KEY_COUNT = 20;
    // Events of this key code are left alone.
    static constexpr uint32_t IGNORED_KEY_CODE = 132;
    // HandleKey kinds.
    static constexpr int32_t KEY_DOWN = 1;
    static constexpr int32_t KEY_UP = 2;

    // Reads the settings, sizes the root from the current surface, connects
    // the key listeners and installs itself as the scene renderer.
    explicit SCENE_RENDERER(const char* name);
    ~SCENE_RENDERER() override;
    SCENE_RENDERER(const SCENE_RENDERER&) = delete;
    SCENE_RENDERER& operator=(const SCENE_RENDERER&) = delete;

    // The operations the UI screen overrides.
    // True for a renderer that runs a UI (the UI screen).
    virtual bool RunsUi() { return false; }
    // Shows the UI's first state (the state's name, or null).
    virtual void Start(const char* firstState) { (void)firstState; }
    // Releases the UI's objects; harmless when repeated.
    virtual void ReleaseUi() {}
    // Loads the UI; true when it loaded.
    virtual bool LoadUi() { return false; }
    virtual void Reserved5() {}
    virtual void OnBeforeRender() {}
    virtual void OnAfterRender() {}
    // The UI's per-frame step, run by its timer.
    virtual void Tick(const TIMER_PAYLOAD& frame) { (void)frame; }
    virtual SCENE_RENDERER* GetRenderer() { return this; }
    virtual void Reserved10() {}
    // kind KEY_DOWN or KEY_UP; answering 1 consumes the event.
    virtual int32_t HandleKey(int32_t kind, uint32_t logicalKey, uint32_t keyCode);

    // The kernel's frame step: a render context over the current surface's
    // drawing buffer, then Render between OnBeforeRender and OnAfterRender.
    void Lock() override;
    void Unlock() override;
    void Render(const RENDER_REQUEST& request) override;

    // Draws the changed parts of the scene; returns at once when called
    // from inside itself.
    void Render(RENDER_CONTEXT* context);
    // Draws the layers into an off-screen context, inside area.
    void RenderLayers(RENDER_CONTEXT* context, const platform::RECT& area, LAYER_LIST* layers);
    // Draws the layers (null: the root's children) into a new off-screen
    // sprite of the surface's size; null when the surface makes none.
    std::unique_ptr<SPRITE_HOLDER> RenderToBitmap(LAYER_LIST* layers);

    // The root of the tree: its rectangle is the screen.
    KVNODE_WITH_CHILDREN* GetRoot() { return &root_; }
    uint32_t GetHeldKeys() const { return heldKeys_; }
    bool IsContinuousRendering() const { return continuous_; }
    const CSTRING& GetName() const { return name_; }
    int32_t GetScreenWidth() const { return screenWidth_; }
    int32_t GetScreenHeight() const { return screenHeight_; }

protected:
    // The renderer's name: the UI's, then its file's title.
    void SetRendererName(const CSTRING& name) { name_ = name; }
    // The display size the renderer keeps (the UI screen's W and H).
    void SetScreenSize(int32_t width, int32_t height) {
        screenWidth_ = width;
        screenHeight_ = height;
    }

private:
    class ROOT_NODE : public KVNODE_WITH_CHILDREN {
    public:
        explicit ROOT_NODE(SCENE_RENDERER* renderer) : renderer_(renderer) {}
        NODE_SIZE GetSize() const override { return NODE_SIZE{renderer_->screenWidth_, renderer_->screenHeight_}; }

    private:
        SCENE_RENDERER* renderer_;
    };

    // Pre-order walk calling Update on every visible node; invisible nodes
    // are walked into.
    static void UpdateTree(KVNODE* node);
    // Draws the node and its children clipped to area.
    static void DrawNode(KVNODE* node, RENDER_CONTEXT* context, const platform::RECT& area);

    void OnKeyDownHeld(KEYDOWN_EVENT_RECORD* const* record);
    void OnKeyUpHeld(KEYUP_EVENT_RECORD* const* record);
    void OnKeyDownHandle(KEYDOWN_EVENT_RECORD* const* record);
    void OnKeyUpHandle(KEYUP_EVENT_RECORD* const* record);

    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    uint32_t heldKeys_ = 0;
    CSTRING name_;
    bool busy_ = false;
    CONNECTION_LIST connections_;
    bool continuous_ = false;
    ROOT_NODE root_;
};
