// KVUI_MSGBOX_MANAGER: the queue of message boxes, of which one at a time
// is current and on screen: the best queued box by priority (the first
// of equal ones) whose tags are not paused, while the manager is ready,
// not paused and not switched off. The manager remembers the element that
// had the focus before the first box came and announces each box shown
// or hidden through the events of msgbox_events.h. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/weak_object_ref.h"
#include "ui/screen/msgbox/messagebox.h"

#include <functional>
#include <string>
#include <vector>

class KVUI_LAYER;

class KVUI_MSGBOX_MANAGER {
public:
    // The layer boxes show on when they name none.
    static constexpr const char* DEFAULT_LAYER_NAME = "ui_MessageBox";

    KVUI_MSGBOX_MANAGER();
    ~KVUI_MSGBOX_MANAGER();
    KVUI_MSGBOX_MANAGER(const KVUI_MSGBOX_MANAGER&) = delete;
    KVUI_MSGBOX_MANAGER& operator=(const KVUI_MSGBOX_MANAGER&) = delete;

    // "messagebox"/"default_ui_layer_name", "ui_MessageBox" by default.
    static std::string GetDefaultLayerName();
    KVUI_LAYER* GetDefaultLayer() const;
    // The default layer found (a non-layer counts as none); the manager is
    // ready from now on and shows the best box.
    void OnLayerReady(DYNAMIC_OBJECT* layer);
    bool IsReady() const { return ready_; }

    // Where the focused element comes from (the input dispatcher's).
    void SetFocusSource(std::function<DYNAMIC_OBJECT*()> source) { focusSource_ = std::move(source); }

    // Queues the box (held) and shows the best box.
    void Add(MESSAGEBOX* box);
    // Takes the box out of the queue (and as current box) and shows the
    // next.
    void Remove(MESSAGEBOX* box);
    int32_t GetQueueLength() const { return int32_t(queue_.size()); }

    // Makes the box current and on screen: 1; 0 for a null box, the
    // current box, a manager not ready, or a current box of equal or
    // greater priority.
    int32_t SwitchTo(MESSAGEBOX* box);
    // The best box to show now, or null.
    MESSAGEBOX* PickNext() const;
    // Shows the best box when it may be shown.
    void ShowNext();
    // Takes the box off the screen; the box stays queued.
    void Hide(MESSAGEBOX* box);

    MESSAGEBOX* FindById(int32_t id) const;
    MESSAGEBOX* FindByTitle(const std::string& title) const;
    // Hides and removes the box of that id or title unless it is sticky.
    void CloseById(int32_t id);
    void CloseByTitle(const std::string& title);

    // No box is chosen while paused; with `hide`, the current box leaves
    // the screen (staying queued) and the next is asked for.
    void Pause(bool hide);
    void Resume();
    // Pauses the comma-separated tags; with `hide`, a current box carrying
    // one leaves the screen and the next is asked for.
    void PauseTags(const std::string& tags, bool hide);
    // Takes the current box off the screen and shows none from now on.
    void SwitchOff();
    bool IsPaused() const { return paused_; }
    bool IsSwitchedOff() const { return switchedOff_; }
    const std::vector<std::string>& GetPausedTags() const { return pausedTags_; }

    // After every state transition: the box on screen is announced again
    // when it is still the best, else the best is shown.
    void OnStateChanged();
    // Remembers the focused element unless one is remembered.
    void RememberFocus();
    DYNAMIC_OBJECT* GetSavedFocus() const { return savedFocus_.Get(); }

    MESSAGEBOX* GetCurrent() const { return static_cast<MESSAGEBOX*>(current_.Get()); }
    bool IsOnScreen() const { return onScreen_; }

private:
    // Hides the current box and drops it as current (it stays queued).
    void DropCurrent();

    std::vector<DYNAMIC_OBJECT_REF> queue_;
    DYNAMIC_OBJECT_REF current_;
    DYNAMIC_OBJECT_REF defaultLayer_;
    bool ready_ = false;
    bool paused_ = false;
    bool switchedOff_ = false;
    bool onScreen_ = false;
    std::vector<std::string> pausedTags_;
    WEAK_OBJECT_REF savedFocus_;
    std::function<DYNAMIC_OBJECT*()> focusSource_;
};
