// KVUI_INPUT_DRAG: the input dispatcher's dragging. It holds whether a drag
// runs, the drop target, the objects that hear the drag end, the objects
// under the pointer in this and the last round with what they answered to
// the drag enter, and the tracker vector layers hand drag-overs to. The
// event delivery, the pending press and the screen's layers are the
// dispatcher's (borrowed; the dispatcher owns the part). Main thread only.
#pragma once

#include "ui/elements/ui_event.h"
#include "ui/elements/weak_object_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class DROP_TARGET_TRACKER;
class KVUI_INPUT;
struct TOUCH_INPUT;

class KVUI_INPUT_DRAG {
public:
    explicit KVUI_INPUT_DRAG(KVUI_INPUT& input) : input_(input) {}
    KVUI_INPUT_DRAG(const KVUI_INPUT_DRAG&) = delete;
    KVUI_INPUT_DRAG& operator=(const KVUI_INPUT_DRAG&) = delete;

    // See KVUI_INPUT for each method's rules.
    void AddDragFollower(DYNAMIC_OBJECT* object);
    int32_t GetDragFollowerCount() const { return int32_t(followers_.size()); }
    bool StartDragAt(DYNAMIC_OBJECT* source, int32_t x, int32_t y);
    bool BeginDrag(POINTER_EVENT& event, DYNAMIC_OBJECT* source);
    bool TrackDropTarget(POINTER_EVENT& event, DYNAMIC_OBJECT* object);
    void EndDrag(POINTER_EVENT& drop, bool cancelled);
    void NextDragOverRound();
    // A move, release or cancel of the primary pointer during a drag: the
    // followers hear the drag, the shown layers under the point the drag
    // over, a drop target the pointer left a drag leave; a release or
    // cancel ends the drag.
    void FollowDrag(const TOUCH_INPUT& record);
    bool IsDragging() const { return dragging_; }
    bool IsPressDragged() const { return pressDragged_; }
    void ClearPressDragged() { pressDragged_ = false; }
    DYNAMIC_OBJECT* GetDropTarget() const { return dropTarget_.Get(); }
    bool AnyAccepted() const { return anyAccepted_; }

    // Whether the object is a UI object that is shown: only such an object
    // starts a drag or keeps being the drop target.
    static bool IsVisibleObject(DYNAMIC_OBJECT* object);

    // The installed tracker, or null.
    DROP_TARGET_TRACKER* GetInstalledTracker() const { return dropTracker_; }
    void SetDropTargetTracker(DROP_TARGET_TRACKER* tracker) { dropTracker_ = tracker; }

private:
    struct DRAG_OVER_ENTRY {
        std::unique_ptr<WEAK_OBJECT_REF> object;
        bool accepted;
        bool stopped;
    };
    static DRAG_OVER_ENTRY* FindDragOver(std::vector<DRAG_OVER_ENTRY>& list, const DYNAMIC_OBJECT* object);
    // A drag-class event of the kind at the point, sent to the object.
    void SendDragEvent(uint32_t type, const POINTER_EVENT& like, DYNAMIC_OBJECT* object);

    KVUI_INPUT& input_;
    DROP_TARGET_TRACKER* dropTracker_ = nullptr;
    bool dragging_ = false;
    bool pressDragged_ = false;
    bool anyAccepted_ = false;
    WEAK_OBJECT_REF dropTarget_;
    std::vector<std::unique_ptr<WEAK_OBJECT_REF>> followers_;
    std::vector<DRAG_OVER_ENTRY> previousDragOver_;
    std::vector<DRAG_OVER_ENTRY> currentDragOver_;
};
