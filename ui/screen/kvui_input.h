// KVUI_INPUT: the screen's input dispatcher. It holds:
// - the pointer state machine (input/pointer_dispatch.cpp): the primary
//   pointer's records (TOUCH_EVENT, priority 100, or injected) become UI
//   events for the element or layer under the pointer; jitter below the
//   tap tolerance is dropped, a timer turns a held press into a long click,
//   a move beyond the drag threshold starts a drag, releases on nothing
//   sound "effects.ui.nocontrol"; the idle and up-time counters and
//   "long_click_progress" follow the frames; the stroke recogniser hears
//   every primary record;
// - its configuration (input/input_config.cpp): the settings, the models
//   of the "ui" and "screen" nodes, the gesture manager's start;
// - the search for the object that takes a pointer event
//   (input/input_hit_test.cpp) and the check that a pointer still lies on
//   the pressed element;
// - the listeners of UI objects and the delivery of an event to its target
//   through the capture, target and bubbling phases (input/dispatch.cpp),
//   with the script object "event" that answers for the event under way;
// - dragging: starting a drag, following it over drop targets (drag enter,
//   leave and over), ending it with a drop (input/drag.cpp);
// - the tooltip models "__tooltip_text" and "__tooltip_type", and the
//   resolution of an element's focus links;
// - the input focus (input/focus*.cpp): the focused element, its moves by
//   links and by the search strategy, the candidates, the focus groups, the
//   initial search orders, the re-initialisation after a search and the
//   periodic check;
// - keys (input/keys.cpp): the key names and the handlers scripts bind to
//   them, the key hook, the focus keys, the hot keys of elements and
//   simulated clicks.
// Its work lies in parts it owns: the pointer (KVUI_INPUT_POINTER), the
// drag (KVUI_INPUT_DRAG), the focus (KVUI_INPUT_FOCUS), the keys
// (KVUI_INPUT_KEYS) and the gestures (KVUI_INPUT_GESTURES). The dispatcher
// forwards to them, keeps the loop, the idle and up-time counters and the
// commands of the "ui" node, delivers events through the listeners and the
// "event" object, holds the tooltip models and runs the steps that need
// more than one part (the frame step, the screen's methods, the release of
// the UI).
// Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "databind/value_models.h"
#include "ui/elements/event_listeners.h"
#include "ui/elements/focus_group.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/weak_object_ref.h"
#include "ui/screen/input/focus_strategy.h"
#include "ui/screen/input/gestures.h"
#include "ui/screen/input/input_drag.h"
#include "ui/screen/input/input_focus.h"
#include "ui/screen/input/input_gestures.h"
#include "ui/screen/input/input_keys.h"
#include "ui/screen/input/input_loop.h"
#include "ui/screen/input/input_pointer.h"
#include "ui/screen/input/stroke_gestures.h"
#include "ui/screen/input/key_bindings.h"

#include <cstdint>
#include <memory>
#include <vector>

class CALL_MODEL;
class CONNECTION_LIST;
class COMMON;
class DYNAMIC_OBJECT;
struct CALL_ARGS;
class KVUI_LAYER;
class KVUI_SCREEN;
struct FOCUS_SETTINGS;
class VECTOR_LAYER;

// Follows a drag over the objects under the pointer (drag enter, leave and
// over). The dispatcher is the tracker unless another is installed.
class DROP_TARGET_TRACKER {
public:
    virtual ~DROP_TARGET_TRACKER() = default;
    virtual void TrackDropTarget(UI_EVENT& event, DYNAMIC_OBJECT* object) = 0;
};

// Takes the dispatcher's synthetic pointer events instead of its own
// pointer handling (a test's recorder).
class RAW_INPUT_HANDLER {
public:
    virtual ~RAW_INPUT_HANDLER() = default;
    // A pointer event of the raw type (4 press, 5 release, 9 cancel ...).
    virtual void HandleRawInput(uint32_t type, int32_t x, int32_t y) = 0;
};

class KVUI_INPUT : public DROP_TARGET_TRACKER {
public:
    // Focus link directions.
    static constexpr int32_t FOCUS_LEFT = 1;
    static constexpr int32_t FOCUS_RIGHT = 2;
    static constexpr int32_t FOCUS_UP = 3;
    static constexpr int32_t FOCUS_DOWN = 4;
    static constexpr uint32_t TOOLTIP_NONE = 0;

    // The "event" object, no listeners, no drag; "long_click_progress" 0
    // under the model node "screen"; times from the main thread's clock.
    KVUI_INPUT();
    // Leaves TOUCH_EVENT, the "screen" node and the gesture manager; then
    // releases the listeners and the event object.
    ~KVUI_INPUT() override;
    KVUI_INPUT(const KVUI_INPUT&) = delete;
    KVUI_INPUT& operator=(const KVUI_INPUT&) = delete;

    // --- Configuration (input/input_config.cpp) ---
    // From the screen's constructor: hears TOUCH_EVENT (priority 100);
    // adds "_idle_time", "_up_time" and "_reset_idle_timer" to the "ui"
    // node; reads "interface"/"long_click_time" (500) and
    // "min_drag_movement" (40 on a double-size display, else 20) and
    // "device"/"mouse_sensitivity" (dpi x 12 / 120 with a configured
    // "rawdisplay"/"dpi" other than 120, else 12); makes the stroke
    // recogniser and starts the gesture manager.
    void Configure(KVUI_SCREEN& screen);
    // The long-click time, drag threshold and tap tolerance (Configure's).
    void ReadSettings() { pointer_.ReadSettings(); }
    // The screen (borrowed), null before Configure.
    KVUI_SCREEN* GetScreen() const { return screen_; }
    // The loop of timers and posted calls (borrowed); null gives the main
    // thread's back. The creation and frame times restart from its clock.
    void SetLoop(INPUT_LOOP* loop);
    INPUT_LOOP& GetLoop() const { return *loop_; }
    int32_t GetTapTolerance() const { return pointer_.GetTapTolerance(); }
    int32_t GetLongClickTime() const { return pointer_.GetLongClickTime(); }
    int32_t GetDragThreshold() const { return pointer_.GetDragThreshold(); }
    INT_VALUE_MODEL& GetLongClickProgress() { return pointer_.GetLongClickProgress(); }
    INT_VALUE_MODEL& GetIdleTimeModel() { return idleTime_; }
    INT_VALUE_MODEL& GetUpTimeModel() { return upTime_; }
    // "_reset_idle_timer": the last input is now, "_idle_time" 0.
    void ResetIdleTime();

    // --- The pointer (KVUI_INPUT_POINTER, input/pointer_dispatch.cpp) ---
    // A TOUCH_EVENT record: handled when it is the primary pointer's.
    void OnTouchEvent(const TOUCH_INPUT* record) { pointer_.OnTouchEvent(record); }
    // One primary pointer record (kind 3 move, 4 press, 5 release, 9
    // cancel, 8 long click), see pointer_dispatch.cpp.
    void HandlePointerEvent(const TOUCH_INPUT& record) { pointer_.HandlePointerEvent(record); }
    // The frame step: idle and up time, the long-click progress, a press
    // the pointer no longer lies on is cancelled.
    void Tick();
    // The screen's "CAN_SWITCH_STATE"(variable), "CANCEL_MOUSE" and
    // "GESTURE"(name [, handler [, flag]]); NO_SUCH_METHOD for others.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame);
    // With an element pressed a cancel is injected at the press point;
    // the sequence counts as cancelled in any case.
    void CancelPress() { pointer_.CancelPress(); }
    // A gesture took the touch point: CancelPress when it is the first
    // point of the touch session.
    void CancelPointerForGesture(uint32_t pointId) { pointer_.CancelPointerForGesture(pointId); }
    // The long-click timer ends; "long_click_progress" is 0.
    void CancelLongClick() { pointer_.CancelLongClick(); }
    // The screen releases its UI: the long click, the press, the stroke
    // handlers and the listeners go.
    void ReleaseUi();
    bool IsSequenceCancelled() const { return pointer_.IsPostCancel(); }
    bool IsLongClickConsumed() const { return pointer_.IsLongClickConsumed(); }
    STROKE_HANDLERS& GetStrokeHandlers() { return gestures_.GetStrokeHandlers(); }
    // Null before Configure.
    STROKE_GESTURE_RECOGNIZER* GetStrokes() const { return gestures_.GetStrokes(); }

    const UI_POINTER& GetPointer() const { return pointer_.GetPointer(); }
    void MovePointer(int32_t x, int32_t y) { pointer_.MovePointer(x, y); }
    void PressPointer(int32_t x, int32_t y) { pointer_.PressPointer(x, y); }
    // Weak: an object that dies is no candidate any more.
    DYNAMIC_OBJECT* GetDragCandidate() const { return pointer_.GetDragCandidate(); }
    // A press touched the object: when it is an element and no candidate
    // is remembered yet, the nearest draggable element from the pressed
    // one up through its element parents becomes the drag candidate (the
    // anchored target); none when no element on the way is draggable.
    void NoteAnchoredTarget(DYNAMIC_OBJECT* touched) { pointer_.NoteAnchoredTarget(touched); }
    void SetDragCandidate(DYNAMIC_OBJECT* layer) { pointer_.SetDragCandidate(layer); }

    void RequestRefocus() { focus_.RequestRefocus(); }
    bool IsRefocusRequested() const { return focus_.IsRefocusRequested(); }
    // True once per request: reading clears the mark.
    bool TakeRefocus() { return focus_.TakeRefocus(); }

    // --- Finding the pressed object (KVUI_INPUT_POINTER,
    // input/input_hit_test.cpp) ---
    // The object that takes a pointer event of the type at the screen
    // point, or null: the shown layers from the top; a VECTOR layer under
    // the point searches its elements, another layer takes the event when
    // it wants it, and a visible modal layer ends the search. With
    // recordDrag a draggable element found on the way is recorded as the
    // drag candidate.
    DYNAMIC_OBJECT* HitTest(KVUI_SCREEN& screen, uint32_t type, int32_t x, int32_t y, bool recordDrag) {
        return pointer_.HitTest(screen, type, x, y, recordDrag);
    }
    // The element search over one vector layer: true when it chose a
    // target (in *target). A disabled element, or any element while the
    // screen takes no input, absorbs the press.
    bool HitTestLayerElements(KVUI_SCREEN& screen, VECTOR_LAYER& layer, const POINTER_EVENT& event, bool recordDrag,
                              DYNAMIC_OBJECT** target) {
        return pointer_.HitTestLayerElements(screen, layer, event, recordDrag, target);
    }

    // The press step of the pointer: the object under the point (a
    // draggable element found on the way recorded) becomes the pressed
    // one; a disabled element shows its disabled feedback instead of
    // getting the press, anything else gets the press dispatched. Answers
    // the pressed object, or null.
    DYNAMIC_OBJECT* PressAt(KVUI_SCREEN& screen, int32_t x, int32_t y) { return pointer_.PressAt(screen, x, y); }

    // --- The pressed object (KVUI_INPUT_POINTER) ---
    // Weak: the object a press went to (element or layer), or null.
    DYNAMIC_OBJECT* GetPressed() const { return pointer_.GetPressed(); }
    // A new press: the capture mark is cleared.
    void SetPressed(DYNAMIC_OBJECT* object) { pointer_.SetPressed(object); }
    // Elements that take the pointer over while pressed (a canvas stroke,
    // a scrolling container) capture it.
    void CapturePointer() { pointer_.CapturePointer(); }
    bool IsPointerCaptured() const { return pointer_.IsPointerCaptured(); }
    // Whether a pointer at the screen point still counts as on the pressed
    // object: no for an invisible or disabled element, or one no longer in
    // its layer; yes while captured and for a pressed object that is not
    // an element; else the element's hit test at the point in its layer.
    // No without a pressed object.
    bool IsPointerOnPressed(int32_t x, int32_t y) { return pointer_.IsPointerOnPressed(x, y); }

    // --- Pending press (KVUI_INPUT_POINTER) ---
    bool HasPendingPress() const { return pointer_.HasPendingPress(); }
    void SetPendingPress(int32_t x, int32_t y) { pointer_.SetPendingPress(x, y); }
    void ForgetPendingPress() { pointer_.ForgetPendingPress(); }
    // A pending press is ended by a cancel (type 9) at its point fed to
    // the raw input, then forgotten; the post-cancel mark is set either way.
    void CancelPendingPress() { pointer_.CancelPendingPress(); }
    bool IsPostCancel() const { return pointer_.IsPostCancel(); }
    void ClearPostCancel() { pointer_.ClearPostCancel(); }
    // A long-click timer runs for the press.
    bool IsLongClickPending() const { return pointer_.IsLongClickPending(); }
    void SetLongClickPending(bool pending) { pointer_.SetLongClickPending(pending); }

    // --- Synthetic input (KVUI_INPUT_POINTER) ---
    // Borrowed; null (the default) lets the dispatcher handle its own
    // synthetic events.
    void SetRawInputHandler(RAW_INPUT_HANDLER* handler) { pointer_.SetRawInputHandler(handler); }
    // A record {id 0, x, y, time 0, type, primary} handled at once by
    // HandlePointerEvent: TOUCH_EVENT's listeners (the gestures) never see
    // it.
    void InjectEvent(uint32_t type, int32_t x, int32_t y) { pointer_.InjectEvent(type, x, y); }

    // --- Listeners (input/dispatch.cpp) ---
    EVENT_LISTENER_REGISTRY& GetListeners() { return listeners_; }
    void AddEventListener(DYNAMIC_OBJECT* object, uint32_t kind, DYNAMIC_OBJECT* function, bool capture) {
        listeners_.Add(object, kind, function, capture);
    }
    // A script function as listener (one reference held); early listeners
    // of the screen run before any pointer event is dispatched.
    void AddScriptListener(DYNAMIC_OBJECT* object, uint32_t kind, DYNAMIC_OBJECT* function, bool early) {
        listeners_.Add(object, kind, function, early);
    }
    void AddEventListener(DYNAMIC_OBJECT* object, uint32_t kind, std::unique_ptr<NATIVE_EVENT_LISTENER> native,
                          bool capture) {
        listeners_.Add(object, kind, std::move(native), capture);
    }
    int32_t RemoveEventListener(DYNAMIC_OBJECT* object, uint32_t kind, const void* nativeKey, DYNAMIC_OBJECT* function,
                                bool capture) {
        return listeners_.Remove(object, kind, nativeKey, function, capture);
    }
    // Runs the object's listeners of the phase for the current event
    // (nothing without one).
    void RunEventListeners(DYNAMIC_OBJECT* object, bool capture);
    static void ClearListenerArray(EVENT_LISTENER_REGISTRY::LISTENER_ARRAY& array) {
        EVENT_LISTENER_REGISTRY::ClearArray(array);
    }

    // --- Dispatch (input/dispatch.cpp) ---
    // The script object "event" (the dispatcher keeps one reference).
    UI_EVENT_OBJECT& GetEventObject() const { return *eventObject_; }
    UI_EVENT* GetCurrentEvent() const { return eventObject_->GetCurrent(); }
    // Delivers the event to the target: the target's parents from the
    // outermost down handle it and run their capture listeners (phase 1),
    // then the target handles it and runs its listeners (phase 2; skipped
    // when capture stopped and canceled it), then, unless the target
    // prevents bubbling or the event does not bubble, the parents from the
    // nearest up (phase 3). Stopping propagation ends the walk. The event
    // is the current one meanwhile (deliveries nest). Nothing for null.
    void DispatchEvent(UI_EVENT& event, DYNAMIC_OBJECT* target);
    // DispatchEvent to each object in turn.
    void DispatchToList(UI_EVENT& event, const std::vector<DYNAMIC_OBJECT_REF>& objects);

    // --- Dragging (KVUI_INPUT_DRAG, input/drag.cpp) ---
    // Adds the object once to the objects that hear the drag end.
    void AddDragFollower(DYNAMIC_OBJECT* object) { drag_.AddDragFollower(object); }
    int32_t GetDragFollowerCount() const { return drag_.GetDragFollowerCount(); }
    // A drag-start event at the point (an element's screen place for
    // -1, -1) handed to BeginDrag.
    bool StartDragAt(DYNAMIC_OBJECT* source, int32_t x, int32_t y) { return drag_.StartDragAt(source, x, y); }
    // Delivers the drag start to the source; unless a handler canceled it
    // (took the drag), nothing starts. Then a pending press is cancelled at
    // its point, a release is fed at the start point, and the drag runs
    // with the source as follower. True when it started.
    bool BeginDrag(POINTER_EVENT& event, DYNAMIC_OBJECT* source) { return drag_.BeginDrag(event, source); }
    // During a drag, for each object under the pointer (topmost first): an
    // object met for the first time gets a drag enter, and accepts when it
    // cancels it (becoming the drop target, the old one getting a drag
    // leave); the drop target gets the drag over. Answers whether the
    // object stopped the drag enter; false outside a drag.
    bool TrackDropTarget(POINTER_EVENT& event, DYNAMIC_OBJECT* object) { return drag_.TrackDropTarget(event, object); }
    void TrackDropTarget(UI_EVENT& event, DYNAMIC_OBJECT* object) override {
        if (POINTER_EVENT* pointer = event.AsPointer()) drag_.TrackDropTarget(*pointer, object);
    }
    // Ends the drag: the drop target gets a drag leave, then (unless
    // cancelled) the drop; every follower gets the drag end.
    void EndDrag(POINTER_EVENT& drop, bool cancelled) { drag_.EndDrag(drop, cancelled); }
    // Starts a new drag-over round: the objects of this round become the
    // previous ones (the pointer dispatcher's step between moves).
    void NextDragOverRound() { drag_.NextDragOverRound(); }
    bool IsDragging() const { return drag_.IsDragging(); }
    bool IsPressDragged() const { return drag_.IsPressDragged(); }
    void ClearPressDragged() { drag_.ClearPressDragged(); }
    DYNAMIC_OBJECT* GetDropTarget() const { return drag_.GetDropTarget(); }
    bool AnyAccepted() const { return drag_.AnyAccepted(); }

    // The tracker vector layers hand drag-overs to: the installed one, else
    // the dispatcher itself.
    DROP_TARGET_TRACKER* GetDropTargetTracker() {
        return drag_.GetInstalledTracker() != nullptr ? drag_.GetInstalledTracker() : this;
    }
    // Borrowed; null gives the dispatcher back.
    void SetDropTargetTracker(DROP_TARGET_TRACKER* tracker) { drag_.SetDropTargetTracker(tracker); }

    // --- Gestures (KVUI_INPUT_GESTURES, input/input_gestures.cpp) ---
    // The recognisers ("Gestures"), flushed by the screen's tick.
    GESTURE_MANAGER& GetGestures() { return gestures_.GetGestures(); }

    // --- Tooltips ---
    INT_VALUE_MODEL& GetTooltipTypeModel() { return tooltipType_; }
    WSTRING_VALUE_MODEL& GetTooltipTextModel() { return tooltipText_; }
    // A type that is not 0 goes to 0 first, so that viewers see the new
    // tooltip come.
    void ShowTooltip(const WSTRING& text, int32_t type);

    // --- Focus links (KVUI_INPUT_FOCUS) ---
    // The element that the element's FOCUSLEFT, FOCUSRIGHT, FOCUSUP or
    // FOCUSDOWN (directions 1-4) names, or null: a name is resolved in the
    // element's layer namespace, then the global one, and the object found
    // replaces it; null for a name found nowhere and for non-elements.
    static COMMON* GetFocusLink(COMMON& element, int32_t direction) {
        return KVUI_INPUT_FOCUS::GetFocusLink(element, direction);
    }

    // --- Focus (KVUI_INPUT_FOCUS: input/focus.cpp, input/focus_candidates.cpp,
    // input/focus_groups.cpp) ---
    // One element at a time holds the input focus, with its focus look.
    // The focus is active while the settings' focus_visible is on and the
    // focus type is not off; inactive, a focus change only removes the
    // old focus. Directions: 0 none, 1 left, 2 right, 3 up, 4 down.
    static constexpr int32_t DEFAULT_REINIT_TIMEOUT = KVUI_INPUT_FOCUS::DEFAULT_REINIT_TIMEOUT;

    // The screen whose layers the focus walks (borrowed; the screen sets
    // itself).
    void SetScreen(KVUI_SCREEN* screen) { screen_ = screen; }
    // The process-wide focus settings (read from "screen" once).
    static FOCUS_SETTINGS& GetFocusSettings() { return KVUI_INPUT_FOCUS::GetFocusSettings(); }
    // The settings of the section "screen" into the record, from their
    // defaults ("focus_type": "color" 1, "icon" 2, "bmp" 3 in any case,
    // anything else 0).
    static void ReadFocusSettings(FOCUS_SETTINGS& settings) { KVUI_INPUT_FOCUS::ReadFocusSettings(settings); }
    bool IsFocusActive() const { return focus_.IsFocusActive(); }
    // The focused element, or null (weak).
    COMMON* GetFocused() const { return focus_.GetFocused(); }

    // Moves the focus to the element (null: none); nothing when it has it.
    // The old element gets FOCUSOUT (canceled: the focus stays), the new
    // one FOCUSIN (canceled: the same); then the old one is remembered for
    // its group, "effects.ui.focus" plays, its look goes and it gets BLUR;
    // with the focus active the new one shows its look, becomes the
    // focused element, gets FOCUS, its group becomes the current one and
    // a pending re-initialisation stops.
    void SetFocus(COMMON* element, int32_t direction = 0) { focus_.SetFocus(element, direction); }
    // The old element's group remembers it, unless that group remembers
    // nothing or the new element lies in the same group.
    void RememberLastFocus(COMMON* old, COMMON* next) { focus_.RememberLastFocus(old, next); }
    // The elements that may take the focus, topmost layer first, in each
    // layer's order; nothing below a BLOCK_FOCUS layer.
    void CollectFocusCandidates(const FOCUS_CANDIDATE_FILTER& filter, std::vector<COMMON*>& out) {
        focus_.CollectFocusCandidates(filter, out);
    }
    // With "focus_followlinks" on: the element the direction's link names,
    // followed past elements that are hidden, disabled or not using focus;
    // null without one, or when the chain comes back to `from`.
    COMMON* FollowFocusLink(COMMON& from, int32_t direction) { return focus_.FollowFocusLink(from, direction); }
    // The link, else the strategy's pick among the candidates (trapped,
    // users only) gets the focus; without one the fallbacks are offered
    // the move in turn.
    void MoveFocus(COMMON* from, int32_t direction) { focus_.MoveFocus(from, direction); }
    // With the focus active and a strategy: a new search among the users'
    // candidates (within the object, or all) picks the element that gets
    // the focus (ignoreCurrent: the strategy is not told the focused one).
    // True when an element was picked; the re-initialisation starts then.
    bool FocusFirst(bool ignoreCurrent, DYNAMIC_OBJECT* within) { return focus_.FocusFirst(ignoreCurrent, within); }
    // The candidates sorted by the initial search order, the strategy's
    // first pick focused. True when it picked one.
    bool FocusFromCandidates(std::vector<COMMON*>& candidates, bool ignoreCurrent) {
        return focus_.FocusFromCandidates(candidates, ignoreCurrent);
    }
    // While the re-initialisation runs: a first pick within the last
    // search's object with a higher DEFFOCUS than the focused element's
    // takes the focus.
    void Refocus() { focus_.Refocus(); }
    // 0: nothing to do; 1: the focused element may not keep the focus (or
    // there is none) and the focus must move.
    int32_t CheckFocusLayer() { return focus_.CheckFocusLayer(); }
    // Sorts by the initial search order (0 none, 1-8).
    static void SortByInitialSearch(std::vector<COMMON*>& elements, int32_t order) {
        KVUI_INPUT_FOCUS::SortByInitialSearch(elements, order);
    }
    int32_t GetInitialSearch() const { return focus_.GetInitialSearch(); }
    void SetInitialSearch(int32_t order) { focus_.SetInitialSearch(order); }
    // The timeout (ms) and the time left of the re-initialisation.
    int32_t GetReinitTimeout() const { return focus_.GetReinitTimeout(); }
    int32_t GetReinitRemaining() const { return focus_.GetReinitRemaining(); }
    // Sets the timeout, capping the time left; answers the previous one.
    int32_t SetReinitTimeout(int32_t milliseconds) { return focus_.SetReinitTimeout(milliseconds); }
    // The periodic step of the focus: the re-initialisation counts down by
    // the milliseconds since the last step (running Refocus while time is
    // left), then CheckFocusLayer; when the focus must move, FocusFirst
    // with auto focus on (the refocus flag), else SetFocus(null). A press
    // a hot key holds on an element that is no longer visible or enabled
    // is cancelled at (0, 0) and forgotten first.
    void StepFocus(uint64_t now) { focus_.StepFocus(now); }

    // --- Strategies (KVUI_INPUT_FOCUS) ---
    // The four strategies ("zigzag", "focusindex", "keyboard", "nearest")
    // with their default options, "screen"/"focus_searchitem_method"
    // (default "zigzag") current.
    void CreateFocusStrategies() { focus_.CreateFocusStrategies(); }
    // Takes a reference; the strategy joins the table by name atom (one
    // of the same name is replaced).
    void AddFocusStrategy(FOCUS_STRATEGY* strategy) { focus_.AddFocusStrategy(strategy); }
    // The strategy of that name becomes current; an unknown name keeps the
    // current one. True when found.
    bool SelectFocusStrategy(const char* name) { return focus_.SelectFocusStrategy(name); }
    FOCUS_STRATEGY* GetFocusStrategy() const { return focus_.GetFocusStrategy(); }
    // No strategy is current and the table is empty.
    void ReleaseFocusStrategies() { focus_.ReleaseFocusStrategies(); }
    // Borrowed; asked in the order added.
    void AddFocusMoveFallback(FOCUS_MOVE_FALLBACK* fallback) { focus_.AddFocusMoveFallback(fallback); }
    void RemoveFocusMoveFallback(FOCUS_MOVE_FALLBACK* fallback) { focus_.RemoveFocusMoveFallback(fallback); }

    // --- Focus groups (KVUI_INPUT_FOCUS) ---
    FOCUS_GROUP_DEFAULTS& GetFocusGroupDefaults() { return focus_.GetFocusGroupDefaults(); }
    // The group of the id, made (both modes default) when missing.
    FOCUS_GROUP* GetFocusGroup(int32_t id) { return focus_.GetFocusGroup(id); }
    // The group of the id, or null.
    FOCUS_GROUP* FindFocusGroup(int32_t id) const { return focus_.FindFocusGroup(id); }
    int32_t GetFocusGroupCount() const { return focus_.GetFocusGroupCount(); }
    INT_VALUE_MODEL& GetCurrentGroupModel() { return focus_.GetCurrentGroupModel(); }
    // The group's remembered element when it still may take the focus;
    // else the strategy's pick among the group's candidates (the given
    // ones, or all users' candidates), sorted by the initial search.
    void FocusGroup(int32_t id, std::vector<COMMON*>* candidates) { focus_.FocusGroup(id, candidates); }
    // next_group (upwards) or prev_group: the nearest group id above (or
    // below) the current one among the users' candidates; cycling to the
    // lowest (highest) with "cyclic" on; nothing when none.
    void StepFocusGroup(bool upwards) { focus_.StepFocusGroup(upwards); }
    // An int id or a FOCUS_GROUP object selects a group that exists.
    void SelectFocusGroup(const VARIANT& value) { focus_.SelectFocusGroup(value); }

    // Hides the focus, clears it and releases the listeners, strategies
    // and groups (the UI is released).
    void Shutdown();

    // --- Keys (KVUI_INPUT_KEYS: input/keys.cpp, input/key_methods.cpp) ---
    // Kinds: 1 down, 2 up, 17 a press-and-release request. A key has a key
    // code (0 LEFT, 1 RIGHT, 2 UP, 3 DOWN, 6 RETURN ...; 2147483647 for
    // none) and a raw key code (the platform's; -1 for none).
    static constexpr int32_t KEY_DOWN = 1;
    static constexpr int32_t KEY_UP = 2;
    static constexpr int32_t KEY_SIMULATED = 17;
    static constexpr int32_t NO_KEY_CODE = 2147483647;
    // The header mark of an element a hot key or a pointer holds pressed.
    static constexpr uint32_t HELD_MARK = 0x20000;

    KEY_NAME_MAP& GetKeyNames() { return keys_.GetKeyNames(); }
    KEY_BINDINGS& GetKeyBindings() { return keys_.GetKeyBindings(); }
    // Fills the key-name map from the focus settings and
    // "keyboard"/"custom_keycodes".
    void FillKeyNames() { keys_.FillKeyNames(); }
    // KEY_SAVE, KEY_RESTORE and KEY (a pop, then a push); names are
    // compared without regard to ASCII case.
    bool SaveKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag) {
        return keys_.SaveKeyHandler(name, down, up, flag);
    }
    void PopKeyHandler(const char* name) { keys_.PopKeyHandler(name); }
    bool SetKeyHandler(const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag) {
        return keys_.SetKeyHandler(name, down, up, flag);
    }
    // The key hook: called with (kind, entry name) for every key a named
    // entry matches (a reference is held; null: none).
    void SetKeyHook(DYNAMIC_OBJECT* hook) { keys_.SetKeyHook(hook); }
    DYNAMIC_OBJECT* GetKeyHook() const { return keys_.GetKeyHook(); }
    // The UI is released: every binding and the hook go.
    void ClearKeyBindings() { keys_.ClearKeyBindings(); }
    // The screen methods "KEY", "KEY_SAVE", "KEY_RESTORE",
    // "REGISTERKEYCODE" and "KEY_HANDLER"; NO_SUCH_METHOD for others.
    int32_t CallKeyMethod(uint32_t member, CALL_ARGS& frame) { return keys_.CallKeyMethod(member, frame); }
    // "_simulate_rawkey"(key [, a [, b]]): an int key is a raw key code,
    // a text one a name of the key-name map; one argument sends a down,
    // two an up, three a down and an up, another count a press-and-
    // release request. False for an unknown name or another kind of key,
    // else whether the last key sent was handled.
    bool SimulateRawKey(const VARIANT& key, int32_t argumentCount) { return keys_.SimulateRawKey(key, argumentCount); }
    // The key-repeat step of each frame: with "keyboard_character_repeat"
    // on, a held LEFT, RIGHT, UP or DOWN is sent again after the repeat
    // delay and then at the repeat rate, until the schedule controller
    // reports no key held, when an up is sent and the key forgotten.
    void RepeatKey() { keys_.RepeatKey(); }

    // A key from the screen: a key event goes to the focused element (the
    // screen without one); when no handler took it, HandleKey decides.
    // True when the key was used.
    bool OnKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) { return keys_.OnKey(kind, keyCode, rawKeyCode); }
    // The named key handlers first, then the focus (a search when nothing
    // has it, else the focus keys), then the hot keys of the elements.
    // Non-zero when the key was used.
    int32_t HandleKey(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
        return keys_.HandleKey(kind, keyCode, rawKeyCode);
    }
    // The first entry whose code is the key code, or whose negative code
    // names the raw key: the hook hears (kind, name), then the top pair's
    // down (kind 1) or up (kind 2) handler runs. 1 when a handler ran.
    int32_t RunNamedKeyHandler(int32_t kind, int32_t keyCode, int32_t rawKeyCode) {
        return keys_.RunNamedKeyHandler(kind, keyCode, rawKeyCode);
    }
    // The focused element's keys: a down of LEFT, RIGHT, UP or DOWN moves
    // the focus (true when it changed); the activator key simulates a hit
    // (mode 2), the long-click key a long one (mode 1); the activator
    // key's up is swallowed.
    bool HandleFocusKey(int32_t kind, int32_t keyCode) { return keys_.HandleFocusKey(kind, keyCode); }
    // A click on the element at the centre of its box: pressed (unless it
    // is held already), with mode 1 a long click that may end it, then
    // released. 0 for an element that is disabled or hidden.
    int32_t SimulateHit(COMMON& element, int32_t mode) { return keys_.SimulateHit(element, mode); }
    // The element a hot key holds pressed, or null (weak).
    COMMON* GetKeyPressed() const { return keys_.GetKeyPressed(); }

    // The parts, for one another and for their own tests.
    KVUI_INPUT_POINTER& Pointer() { return pointer_; }
    KVUI_INPUT_DRAG& Drag() { return drag_; }
    KVUI_INPUT_FOCUS& Focus() { return focus_; }
    KVUI_INPUT_KEYS& Keys() { return keys_; }
    KVUI_INPUT_GESTURES& Gestures() { return gestures_; }

private:
    // Members in the order they go: the tooltips and the gestures first,
    // the focus last.
    KVUI_SCREEN* screen_ = nullptr;
    KVUI_INPUT_FOCUS focus_{*this};
    KVUI_INPUT_KEYS keys_{*this};
    std::unique_ptr<CALL_MODEL> simulateRawKey_;

    INPUT_LOOP* loop_;
    std::unique_ptr<CONNECTION_LIST> connections_;
    bool hasLastInput_ = false;
    uint32_t lastInputTime_ = 0;
    uint32_t creationTime_ = 0;
    uint32_t previousFrameTime_ = 0;
    INT_VALUE_MODEL idleTime_;
    INT_VALUE_MODEL upTime_;
    std::unique_ptr<CALL_MODEL> resetIdle_;
    KVUI_INPUT_POINTER pointer_{*this};

    EVENT_LISTENER_REGISTRY listeners_;
    std::unique_ptr<UI_EVENT_OBJECT, void (*)(UI_EVENT_OBJECT*)> eventObject_;

    KVUI_INPUT_DRAG drag_{*this};
    KVUI_INPUT_GESTURES gestures_{*this};
    INT_VALUE_MODEL tooltipType_;
    WSTRING_VALUE_MODEL tooltipText_;
};

// The "_simulate_rawkey" command of the "ui" node over the dispatcher
// (borrowed; it outlives the command).
std::unique_ptr<CALL_MODEL> MakeSimulateRawKeyCommand(KVUI_INPUT& input);
