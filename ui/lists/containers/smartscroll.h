// SMARTSCROLL: the element of the tags HSMARTSCROLL and VSMARTSCROLL. It
// shows an integer value inside [min, max] as a scroll bar, a slider with
// or without a frame, a progress bar, a frame whose image frame follows
// the value, or a roller. It draws up to four sprites of its owner layer:
// the frame (the element's main sprite), the progress bar, the thumb and a
// second thumb shown while the thumb is held.
//
// The value snaps to a step, to divisions of the range (divisor mode) or
// is an index into a list of possible values. It follows a bound value
// model (SMARTSCROLL_VALUE_VIEWER) and writes its own changes back to it,
// running ONCHANGE. The user changes it through the two end zones of the
// track, by dragging the thumb, with the direction keys (auto-repeating
// every 300 ms while held) and, as a roller, by pulling. Ticks are the
// low 32 bits of the kernel clock, compared by unsigned subtraction.
// Main thread only.
#pragma once

#include "ui/elements/common.h"

#include <cstdint>
#include <memory>
#include <vector>

class ANIMATION_PLAYER;
class IMODEL;
class LAYER_SPRITE;
template <class KIND>
class PROPERTY_TABLE;

class SMARTSCROLL : public COMMON {
public:
    // Layout mode bits.
    static constexpr uint8_t MODE_FRAME = 0x01;
    static constexpr uint8_t MODE_SLIDER = 0x02;
    static constexpr uint8_t MODE_SLIDER_ABOVE = 0x04;
    static constexpr uint8_t MODE_PROGRESS = 0x08;
    static constexpr uint8_t MODE_PHASES = 0x10;
    static constexpr uint8_t MODE_SIZED_THUMB = 0x20;
    static constexpr uint8_t MODE_ROLLER = 0x40;
    static constexpr uint8_t MODE_MASK = 0x7F;
    // The layouts the properties choose.
    static constexpr uint8_t LAYOUT_SLIDER_ONLY = 2;
    static constexpr uint8_t LAYOUT_SLIDER_BELOW_FRAME = 3;
    static constexpr uint8_t LAYOUT_SLIDER_ABOVE_FRAME = 7;
    static constexpr uint8_t LAYOUT_PROGRESSBAR = 9;
    static constexpr uint8_t LAYOUT_PHASES_OF_FRAME = 17;
    static constexpr uint8_t LAYOUT_SLIDER_BELOW_FRAME_SIZETHUMB = 0x23;
    static constexpr uint8_t LAYOUT_SLIDER_ABOVE_FRAME_SIZETHUMB = 0x27;
    static constexpr uint8_t LAYOUT_ROLLER = 81;

    // Press states: the repeat direction of an end zone or a key, or the
    // thumb held by the pointer.
    static constexpr uint8_t PRESS_NONE = 0;
    static constexpr uint8_t PRESS_DECREASING = 1;
    static constexpr uint8_t PRESS_INCREASING = 2;
    static constexpr uint8_t PRESS_THUMB = 3;
    // Roll directions.
    static constexpr uint8_t ROLL_NONE = 0;
    static constexpr uint8_t ROLL_INCREASING = 1;
    static constexpr uint8_t ROLL_DECREASING = 2;

    // Key codes of the input dispatcher.
    static constexpr uint32_t KEY_LEFT = 0;
    static constexpr uint32_t KEY_RIGHT = 1;
    static constexpr uint32_t KEY_UP = 2;
    static constexpr uint32_t KEY_DOWN = 3;
    static constexpr uint32_t KEY_SPACE = 4;
    static constexpr uint32_t KEY_RETURN = 6;

    // A held key or end zone steps again after more than this many ms.
    static constexpr uint32_t REPEAT_MS = 300;
    // A model without a range reports this minimum.
    static constexpr int32_t NO_RANGE = INT32_MIN;

    // vertical: VSMARTSCROLL. Range 0 to 1000, step and key step 1, value
    // -1 (none), the frame layout, not taking the focus, needing a rebuild.
    SMARTSCROLL(KVUI_LAYER* ownerLayer, bool vertical);
    // Releases the sprites unless released, leaves the rolling engine.
    ~SMARTSCROLL() override;

    // --- Script interface (smartscroll_properties.cpp) ---
    // "value" (and VALUE): the possible value at the current index, or the
    // value; STEP: the step; others as COMMON.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before COMMON.
    static const PROPERTY_TABLE<SMARTSCROLL>& Properties();
    // INCVAL and DECVAL step by +1 and -1 (no result).
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // Also forgets the value model.
    void RemoveAllBindings() override;
    const char* GetClassName() override { return "SMARTSCROLL"; }

    // --- Value engine (smartscroll.cpp) ---
    // stopRoller: 0 leaves the rolling engine, 1 stops it as interrupted,
    // 2 as finished. forced snaps the value to the step grid and passes
    // while the thumb is held.
    void SetValue(int32_t value, bool writeModel, bool forced = false, int32_t stopRoller = 0);
    // With possible values: the first index whose value is at least the
    // argument (the last index when none is); then SetValue writing the
    // model.
    void SetValueMapped(int32_t value);
    void Step(int32_t steps);
    void StepBack(int32_t steps) { Step(-steps); }
    // MIN and MAX: ignored for the same bounds or max < min; a value at or
    // below the new min, or at or above the new max, becomes the min.
    void SetRange(int32_t min, int32_t max);
    // LIMITS: a list of exactly two values (non-numbers give 0 and 1000).
    void SetLimits(const VARIANT& list);
    // The value model's change: its range (when it has one, is not
    // inverted and differs) becomes the element's, then its value the
    // element's value.
    void OnModelChanged(IMODEL* model);
    // The model died.
    void ForgetValueModel(IMODEL* model);

    // --- Geometry and drawing (smartscroll_render.cpp) ---
    // Frame length along the axis (W or H without a frame) minus both end
    // zones.
    int32_t TrackLength();
    // The thumb's start along the axis for a value (layer coordinates), in
    // 64-bit arithmetic: a reversed bar counts from the end; NUM_TICKS n
    // rounds the offset down to a multiple of track / n; without travel or
    // range, the track's start.
    int32_t ThumbPosition(int32_t value);
    // The value whose thumb is centred on a point along the axis (layer
    // coordinates), in 64-bit arithmetic and clamped to the range; the
    // minimum without travel or range.
    int32_t ValueAtPointer(int32_t position);
    // Sizes and places the active thumb; its length, 0 when none shows.
    // Its focused frame follows the focus state at each layout (hiding the
    // focus marks the layout dirty through the focus change).
    int32_t LayoutThumb();
    void PlaceProgressBar(int32_t thumbLength);
    void ResizeThumb(LAYER_SPRITE* sprite, int32_t position, int32_t length);
    // The thumb's length along the axis, -1 without a sprite.
    int32_t ThumbLength(const LAYER_SPRITE* sprite) const;
    void MoveThumb(LAYER_SPRITE* sprite, int32_t position);
    void SyncGraphicNode() override;
    bool Rebuild() override;
    void UpdatePhase() override;
    void DropRendered() override;
    void ReleaseResources() override;
    void CollectGraphicNodes(PTRARRAY& nodes) override;

    // --- Input (smartscroll_input.cpp) ---
    // Refuses a press on the track (between the end zones) of a bar
    // without a thumb that is not a roller.
    bool WantsEvent(const UI_EVENT& event) override;
    int32_t OnPointerDown(int32_t x, int32_t y) override;
    // The drag: the held thumb follows the pointer; a roller steps once
    // for each pull beyond SENSITIVITY.
    int32_t OnPointerMove(int32_t x, int32_t y) override;
    int32_t OnPointerUp(int32_t x, int32_t y) override;
    int32_t OnPointerCancel(int32_t x, int32_t y) override;
    int32_t OnKeyDown(uint32_t key, uint32_t rawKey) override;
    int32_t OnKeyUp(uint32_t key, uint32_t rawKey) override;
    // Losing the focus also leaves edit mode.
    void OnFocusChanged(bool focused) override;
    // The roller's timed steps and the 300 ms repeat, after COMMON's.
    void Animate(int32_t steps) override;

    // --- State ---
    int32_t GetValue() const { return value_; }
    int32_t GetMin() const { return min_; }
    int32_t GetMax() const { return max_; }
    int32_t GetStep() const { return step_; }
    int32_t GetKeyStep() const { return keyStep_; }
    int32_t GetSensitivity() const { return sensitivity_; }
    int32_t GetRollerTimeout() const { return rollerTimeout_; }
    int32_t GetFreeLength() const { return freeLength_; }
    uint8_t GetLayoutMode() const { return mode_; }
    uint8_t GetPressState() const { return pressState_; }
    uint8_t GetRollDirection() const { return rollDirection_; }
    bool IsVertical() const { return vertical_; }
    bool IsInverted() const { return invert_; }
    bool IsDivisorMode() const { return divisorMode_; }
    bool IsInEditMode() const { return editMode_; }
    const std::vector<int32_t>& GetPossibleValues() const { return possibleValues_; }
    IMODEL* GetValueModel() const { return valueModel_; }
    ANIMATION_PLAYER* GetRollingEngine() const { return roller_; }
    LAYER_SPRITE* GetProgressSprite() const { return progress_.get(); }
    LAYER_SPRITE* GetThumbSprite() const { return thumb_.get(); }
    LAYER_SPRITE* GetHeldThumbSprite() const { return heldThumb_.get(); }
    // The z orders of the sprites.
    int32_t FrameZ() const;
    int32_t ProgressZ() const;
    int32_t ThumbZ() const;
    // The rolling engine went away.
    void ForgetRollingEngine() { roller_ = nullptr; }

private:
    bool IsRoller() const { return (mode_ & MODE_MASK) == LAYOUT_ROLLER; }
    bool Has(uint8_t bit) const { return (mode_ & bit) != 0; }
    // The layout position along the axis.
    int32_t AxisStart() const { return vertical_ ? drawY : drawX; }
    // The thumb shown now: the held one while held (when there is one).
    LAYER_SPRITE* ActiveThumb() const;
    // The increasing and decreasing keys of the orientation and the key
    // control flags.
    void KeyPair(uint32_t* increasing, uint32_t* decreasing) const;
    // The model's value for the current value (the possible value at the
    // index with possible values).
    int32_t ModelValueOfCurrent() const;
    // Adopts the engine (null: none), listening for its end.
    void SetRollingEngine(ANIMATION_PLAYER* player);
    void SetValueModel(IMODEL* model);
    // A new sprite of the bitmap name, loaded unless the element waits for
    // its rebuild; an empty name gives none.
    std::unique_ptr<LAYER_SPRITE> MakeSprite(const VARIANT& name);
    // After a sprite change: the next relayout rebuilds the element.
    void SpritesChanged();
    void SetPossibleValues(const VARIANT& value);
    void SetLayout(uint8_t mode);

    IMODEL* valueModel_ = nullptr;          // borrowed; forgotten when it dies
    ANIMATION_PLAYER* roller_ = nullptr;    // borrowed; forgotten when it dies
    std::unique_ptr<LAYER_SPRITE> progress_;
    std::unique_ptr<LAYER_SPRITE> thumb_;
    std::unique_ptr<LAYER_SPRITE> heldThumb_;
    int32_t min_ = 0;
    int32_t max_ = 1000;
    int32_t step_ = 1;
    int32_t keyStep_ = 1;
    int32_t thumbSpan_ = 0;
    std::vector<int32_t> possibleValues_;
    uint32_t repeatTick_ = 0;
    uint32_t rollerTick_ = 0xFFFFFFFFu;
    uint8_t mode_ = MODE_FRAME;
    bool vertical_;
    bool verticalByDefault_;
    bool invert_ = false;
    uint8_t pressState_ = PRESS_NONE;
    uint8_t rollDirection_ = ROLL_NONE;
    bool editMode_ = false;
    bool mustEnable_ = false;
    bool verticalKeys_ = false;
    bool horizontalKeys_ = false;
    bool hideFullSizeThumb_ = false;
    bool smoothThumbDrag_ = false;
    bool cardinalOnly_ = false;
    bool dragWrites_ = false;
    bool clippedThumb_ = false;
    bool divisorMode_ = false;
    uint8_t ticks_ = 0;
    int16_t thumbTopInset_ = 0;
    int16_t thumbBottomInset_ = 0;
    int16_t endSize_ = 0;
    int16_t freeLength_ = 0;
    int16_t thumbLength_ = 0;
    // The press point and the last pointer point, -1 -1 for none.
    int16_t anchorX_ = -1;
    int16_t anchorY_ = -1;
    int16_t lastX_ = -1;
    int16_t lastY_ = -1;
    int32_t sensitivity_ = 50;
    int32_t rollerTimeout_ = 1000;
    int32_t value_ = -1;
};

// Enters the element's attribute names into the atom table, so that a UI
// file read before the first SMARTSCROLL is made keeps them.
void EnterSmartScrollWords();
