// UIEFFECT_LAYER: the layer of type PIXEL that plays screen transitions. A
// script grabs a picture of the screen (GRAB) or of the layer's own content
// (GRAB_SUBLAYERS), changes the UI and asks for an effect (DO_ANIM); the
// layer grabs the new picture and blends from the old one to the new one
// (or back) with an effect program of the registry, repainting at once
// frame after frame until the effect's time is over. It can also show a
// grabbed picture (SHOW_GRABBED) and save it as a BMP file (SAVE_BMP).
//
// Effects run only while "debug"/"uieffect" (read once) and
// "interface"/"uieffect_enabled" are both on. Main thread only.
#pragma once

#include "basic/variant.h"
#include "databind/value_models.h"
#include "ui/elements/layer/kvui_layer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KVLAYER;
class LAYER_SPRITE;
class SPRITE_HOLDER;
class UI_EFFECT_PROGRAM;
struct RENDER_CONTEXT;

// What the effect layer needs of the running program: the clock, the
// repaint, the input queue, the pictures and the display. The program's is
// the default; tests install their own.
class UIEFFECT_HOST {
public:
    virtual ~UIEFFECT_HOST() = default;
    virtual uint32_t Now() = 0;
    // Renders and presents the frame at once.
    virtual void Repaint() = 0;
    // Drops the keyboard and pointer input queued so far.
    virtual void DropPendingInput() = 0;
    // The animation director's step of one frame.
    virtual void AdvanceAnimations() = 0;
    // A picture of the whole screen without the layer and its sub-layers,
    // or of the layer and its sub-layers alone at the layer's size; null
    // when none could be made.
    virtual std::unique_ptr<SPRITE_HOLDER> Grab(KVUI_LAYER& layer, bool wholeScreen) = 0;
    // Draws the picture (placed and faded by its sprite) into the context.
    virtual void DrawPicture(RENDER_CONTEXT* context, LAYER_SPRITE& picture) = 0;
    virtual int32_t DisplayWidth() = 0;
    virtual int32_t DisplayHeight() = 0;
    // Hold-back frames and the busy mark of the schedule controller.
    virtual void HoldBackIdleWork(bool running) = 0;
};

// Installs the host (null: the program's); answers the previous one.
UIEFFECT_HOST* SetUiEffectHost(UIEFFECT_HOST* host);
// The program's host (uieffect_host.cpp).
UIEFFECT_HOST& ProgramUiEffectHost();

class UIEFFECT_LAYER : public KVUI_LAYER {
public:
    // The longest effect; a longer duration is cut to it (the frame loop
    // holds input, timers and idle work for the whole time).
    static constexpr int32_t LONGEST_EFFECT_MS = 5000;
    static constexpr int32_t MAX_FRAMES = 10000;

    // An effect to run: its name, parameters (a text, a list or an object;
    // borrowed), duration in ms and direction.
    struct EFFECT {
        std::string name;
        const VARIANT* parameters = nullptr;
        int32_t duration = 0;
        bool reverse = false;
    };

    UIEFFECT_LAYER();
    // Deletes both pictures.
    ~UIEFFECT_LAYER() override;

    // anim_time: the progress model itself; no other property.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // CLEAR, GRAB, GRAB_SUBLAYERS, DO_ANIM, SHOW_GRABBED, SAVE_BMP; others
    // as any layer.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // No handlers, no dragging.
    void HandleEvent(UI_EVENT& event) override;

    // Both switches on.
    static bool EffectsOn();
    // Runs the effect (see the .cpp); nothing without a grabbed picture of
    // the display's size.
    void StartEffect(const EFFECT& effect);
    // The built-in effect n: entry n / 2 of the table, backward when n is
    // odd.
    void StartBuiltinEffect(int32_t n, int32_t duration);
    // The parameter text's pairs to the current effect; false when a token
    // names no variable holding a text.
    bool ParseEffectParameters(const char* text);
    // An object's members to the current effect; false without an integer
    // "time" or when the object cannot be walked.
    bool ApplyEffectObject(const VARIANT& item);
    // The graphic layer's draw operation.
    void Draw(RENDER_CONTEXT* context);

    INT_VALUE_MODEL& GetProgress() { return progress_; }
    SPRITE_HOLDER* GetGrabbed() const { return grabbed_.get(); }
    SPRITE_HOLDER* GetNewPicture() const { return newPicture_.get(); }
    UI_EFFECT_PROGRAM* GetCurrentEffect() const { return current_; }
    bool IsShowingGrabbed() const { return showGrabbed_; }
    // The effect's duration as run: at least 1 ms, at most the longest.
    static int32_t EffectiveDuration(int32_t duration);

private:
    void Grab(bool wholeScreen);
    void Clear(bool drop);
    int32_t SaveBmp(const VARIANT& name);
    int32_t DoAnim(CALL_ARGS& frame);
    bool ApplyParameters(const VARIANT& parameters);
    void ParseToken(const char* begin, const char* end);
    void RunFrames(int32_t duration);
    // The graphic layers of the scene that were visible, hidden for the
    // effect, and shown again.
    void HideSceneLayers();
    void ShowSceneLayers();
    void Abandon(const std::vector<KVUI_LAYER*>& hiddenSubLayers);
    void ForEachSubLayer(void (*visit)(KVUI_LAYER&, void*), void* context);
    void PrepareGrabbedForDrawing();

    bool reverse_ = false;
    bool showGrabbed_ = false;
    INT_VALUE_MODEL progress_;
    UI_EFFECT_PROGRAM* current_ = nullptr;   // borrowed from the registry
    std::unique_ptr<SPRITE_HOLDER> grabbed_;
    std::unique_ptr<SPRITE_HOLDER> newPicture_;
    std::vector<KVLAYER*> hiddenScene_;
};

// The reverse-flag-aware picture shown at progress 0 or 100: true for the
// grabbed one.
inline bool ShowsGrabbedAt(int32_t progress, bool reverse) { return (progress == 100) == reverse; }

// Tests: forgets "debug"/"uieffect", read again by the next layer made.
void ForgetUiEffectSetting();

// The eased progress of a linear percentage (a sine ease-in-out).
int32_t EaseEffectProgress(int32_t percent);
