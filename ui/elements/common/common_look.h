// COMMON_LOOK: what an element draws with and how it glides: the main
// sprite, the focus highlight with the level its pulse runs to, and the
// blend channels (one tween per blended quantity, made on the first blend)
// with the rules that start them from the element and write them back.
// Main thread only.
#pragma once

#include "ui/elements/animation/property_tween.h"

#include <cstdint>
#include <memory>

class COMMON;
class ISCHEDULE_CONTROLLER;
class LAYER_SPRITE;
class PTRARRAY;
struct CALL_ARGS;
struct FOCUS_SETTINGS;

class COMMON_LOOK {
public:
    static constexpr int32_t BLEND_CHANNELS = 10;
    static constexpr uint32_t PULSE_LEVEL_MASK = 0x3F;

    COMMON_LOOK();
    ~COMMON_LOOK();
    COMMON_LOOK(const COMMON_LOOK&) = delete;
    COMMON_LOOK& operator=(const COMMON_LOOK&) = delete;

    LAYER_SPRITE* GetMainSprite() const { return mainSprite_.get(); }
    void SetMainSprite(std::unique_ptr<LAYER_SPRITE> sprite);
    std::unique_ptr<LAYER_SPRITE>& MainSpriteSlot() { return mainSprite_; }

    LAYER_SPRITE* GetFocusSprite() const { return focusSprite_.get(); }
    // A new highlight; its pulse level is read again at the next pulse.
    void SetFocusSprite(std::unique_ptr<LAYER_SPRITE> sprite);
    // The sprite's destructor takes it out of its sprite layer.
    void DeleteFocusSprite();
    // One pulse of the highlight at the program-wide pulse counter: the
    // alpha runs from 0 to the level the highlight was built with and back
    // over 32 counts. Nothing without a highlight or at level 0.
    void PulseFocus(int32_t counter);

    // The channels, made on first need.
    PROPERTY_TWEEN* BlendChannels();
    // Null before the first blend or for a channel out of range.
    const PROPERTY_TWEEN* GetBlendChannel(int32_t channel) const;
    // Values in 16.16; a channel out of range is ignored.
    void StartBlend(int32_t channel, int32_t start, int32_t end, int32_t steps);
    // Whole numbers, shifted into 16.16.
    void StartBlendInt(int32_t channel, int32_t start, int32_t end, int32_t steps);

    // The element's blends. BLENDPOS ... BLENDPHASE start the channels
    // from the element's present values (false for another atom) and mark
    // the element blending.
    bool CallBlend(COMMON& element, uint32_t member, CALL_ARGS& frame);
    // Writes the running channels into the element (stepping each once
    // with advance, timed by the controller when there is one); true when
    // any ran. sizeChanged tells whether W or H was written.
    bool ApplyBlendChannels(COMMON& element, bool* sizeChanged, bool advance, ISCHEDULE_CONTROLLER* controller);
    // One frame: pulses the highlight (at the program-wide pulse counter,
    // moved on by steps) when the screen pulses highlights, and steps the
    // blends `steps` times; the element is marked for what changed.
    void Animate(COMMON& element, int32_t steps);

    // The screen's focus settings; null without a screen.
    static const FOCUS_SETTINGS* FocusSettings();
    // Builds the element's focus highlight from its main sprite by the
    // focus settings (a colour shaped like the sprite, or an icon over a
    // solid), placed when the element's focus is placed; nothing without
    // a main sprite or visible settings, or while the element is dropped.
    void BuildFocusHighlight(COMMON& element);
    // Adds the highlight to the element's sprite layer at the point.
    void PlaceFocusSprite(COMMON& element, int16_t x, int16_t y, int16_t z);
    // The element's zoom, inherited alpha and rotation on the sprite.
    static void ApplyScaleAndAlphaToNode(COMMON& element, LAYER_SPRITE& sprite);
    // Fills the sprite's pixels with the element's colour of the kind (1:
    // COLOR2, 2: the disabled colour, else COLOR); onlyIfNeeded keeps the
    // background pixels and skips when COLOR2 and COLOR3 are both own and
    // equal.
    static void TintSprite(COMMON& element, int32_t kind, LAYER_SPRITE& sprite, bool onlyIfNeeded);
    static std::unique_ptr<LAYER_SPRITE> MakePrivateSpriteCopy(const LAYER_SPRITE& sprite);
    // Replaces the main sprite by the named bitmap (empty: none), loaded
    // with the element's hue unless the element is dropped.
    void SetSpriteByName(COMMON& element, const char* name);

    // Appends the focus highlight and the main sprite, when present.
    void CollectGraphicNodes(PTRARRAY& nodes) const;

private:
    std::unique_ptr<LAYER_SPRITE> focusSprite_;
    std::unique_ptr<LAYER_SPRITE> mainSprite_;
    std::unique_ptr<PROPERTY_TWEEN[]> blends_;
    uint8_t focusPulseLevel_ = 0;   // the highlight's built level; 0 until the first pulse
};
