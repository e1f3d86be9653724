// KVUI_INPUT_POINTER: the input dispatcher's pointer. It holds the
// settings of the pointer (tap tolerance, long-click time, drag threshold),
// the tap state, the long-click timer and "long_click_progress", the
// pointer's place, the pressed object with its capture mark, the drag
// candidate, the pending press and the post-cancel mark, and the raw input
// handler; it runs the state machine over the primary pointer's records
// (input/pointer_dispatch.cpp) and finds the object under a point
// (input/input_hit_test.cpp). The screen, the event delivery, the drag and
// the stroke recogniser are the dispatcher's (borrowed; the dispatcher owns
// the part). Main thread only.
#pragma once

#include "databind/value_models.h"
#include "kvcore/interface/callback_holder.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>
#include <functional>
#include <memory>

class KVUI_INPUT;
class KVUI_SCREEN;
class RAW_INPUT_HANDLER;
class VECTOR_LAYER;
struct TIMER_PAYLOAD;
struct TOUCH_INPUT;

class KVUI_INPUT_POINTER {
public:
    explicit KVUI_INPUT_POINTER(KVUI_INPUT& input) : input_(input) {}
    KVUI_INPUT_POINTER(const KVUI_INPUT_POINTER&) = delete;
    KVUI_INPUT_POINTER& operator=(const KVUI_INPUT_POINTER&) = delete;

    // The settings and "long_click_progress" (input/input_config.cpp).
    void ReadSettings();
    int32_t GetTapTolerance() const { return tapTolerance_; }
    int32_t GetLongClickTime() const { return longClickTime_; }
    int32_t GetDragThreshold() const { return dragThreshold_; }
    INT_VALUE_MODEL& GetLongClickProgress() { return longClickProgress_; }
    void RegisterProgress();
    void UnregisterProgress();
    // The dispatcher goes: posted calls no longer run, the long-click
    // timer ends and the progress leaves the "screen" node.
    void Leave();

    // The state machine (see KVUI_INPUT for each method's rules).
    void OnTouchEvent(const TOUCH_INPUT* record);
    void HandlePointerEvent(const TOUCH_INPUT& record);
    // The pointer side of the frame step: the long-click progress at the
    // time.
    void StepLongClickProgress(uint32_t now);
    // The pointer side of the frame step: a press the pointer no longer
    // lies on is cancelled.
    void CancelPressLeft();
    void CancelPress();
    void CancelPointerForGesture(uint32_t pointId);
    void CancelLongClick();
    // The press, the pending press, the long click and the drag candidate
    // go (the UI is released).
    void ReleaseUi();
    bool IsLongClickConsumed() const { return longClickConsumed_; }

    const UI_POINTER& GetPointer() const { return pointer_; }
    void MovePointer(int32_t x, int32_t y) {
        pointer_.x = x;
        pointer_.y = y;
    }
    void PressPointer(int32_t x, int32_t y) {
        MovePointer(x, y);
        pointer_.pressX = x;
        pointer_.pressY = y;
    }
    DYNAMIC_OBJECT* GetDragCandidate() const { return dragCandidate_.Get(); }
    void NoteAnchoredTarget(DYNAMIC_OBJECT* touched);
    void SetDragCandidate(DYNAMIC_OBJECT* layer) { dragCandidate_.Set(layer); }

    // Finding the pressed object (input/input_hit_test.cpp).
    DYNAMIC_OBJECT* HitTest(KVUI_SCREEN& screen, uint32_t type, int32_t x, int32_t y, bool recordDrag);
    bool HitTestLayerElements(KVUI_SCREEN& screen, VECTOR_LAYER& layer, const POINTER_EVENT& event, bool recordDrag,
                              DYNAMIC_OBJECT** target);
    DYNAMIC_OBJECT* PressAt(KVUI_SCREEN& screen, int32_t x, int32_t y);

    // The pressed object.
    DYNAMIC_OBJECT* GetPressed() const { return pressed_.Get(); }
    void SetPressed(DYNAMIC_OBJECT* object) {
        pressed_.Set(object);
        pointerCaptured_ = false;
    }
    void CapturePointer() { pointerCaptured_ = true; }
    bool IsPointerCaptured() const { return pointerCaptured_; }
    bool IsPointerOnPressed(int32_t x, int32_t y);

    // The pending press.
    bool HasPendingPress() const { return pendingPress_; }
    void SetPendingPress(int32_t x, int32_t y) {
        pendingPress_ = true;
        pendingX_ = x;
        pendingY_ = y;
    }
    void ForgetPendingPress() { pendingPress_ = false; }
    // A pending press gets a cancel (type 9) at its point fed to the raw
    // input and is forgotten; the post-cancel mark is left as it is.
    void EndPendingPress();
    void CancelPendingPress();
    bool IsPostCancel() const { return postCancel_; }
    void ClearPostCancel() { postCancel_ = false; }
    bool IsLongClickPending() const { return longClickPending_; }
    void SetLongClickPending(bool pending) { longClickPending_ = pending; }

    // Synthetic input.
    void SetRawInputHandler(RAW_INPUT_HANDLER* handler) { rawInput_ = handler; }
    void InjectEvent(uint32_t type, int32_t x, int32_t y);

private:
    // Tap states.
    static constexpr uint32_t TAP_IDLE = 0;
    static constexpr uint32_t TAP_PRESSED = 2;
    static constexpr uint32_t TAP_MOVED = 1;

    bool FilterTap(TOUCH_INPUT& record);
    void HandlePress(int32_t x, int32_t y);
    void HandleOther(uint32_t type, int32_t x, int32_t y);
    void StartLongClickTimer();
    void OnLongClickTimer(const TIMER_PAYLOAD* payload);
    // Runs the call from the loop later, unless the dispatcher is gone.
    void PostToSelf(std::function<void()> call);

    KVUI_INPUT& input_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // posted calls check it
    int32_t tapTolerance_ = 12;
    int32_t longClickTime_ = 500;
    int32_t dragThreshold_ = 20;
    uint32_t tapState_ = TAP_IDLE;
    bool longClickConsumed_ = false;
    CALLBACK_HOLDER longClickTimer_;
    uint32_t pressTime_ = 0;
    INT_VALUE_MODEL longClickProgress_;
    bool progressRegistered_ = false;

    UI_POINTER pointer_;
    WEAK_OBJECT_REF dragCandidate_;
    RAW_INPUT_HANDLER* rawInput_ = nullptr;

    WEAK_OBJECT_REF pressed_;
    bool pointerCaptured_ = false;
    bool pendingPress_ = false;
    int32_t pendingX_ = 0;
    int32_t pendingY_ = 0;
    bool postCancel_ = false;
    bool longClickPending_ = false;
};
