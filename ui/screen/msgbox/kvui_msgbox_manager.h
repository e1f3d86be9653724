// KVUI_MSGBOX_MANAGER: the queue of message boxes, ordered by priority
// (arrival order among equals), of which one at a time is current: the
// first queued box whose tags are not paused, shown while the manager is
// ready, not paused and not switched off, and only when it is more urgent
// than the current box. The manager never draws: it starts and stops the
// timeouts, runs the button actions, remembers the element that had the
// focus before the first box came, fires the four events of
// msgbox_events.h and publishes its state under "screen.msgbox"
// (msgbox_model.h). Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "databind/value_models.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "ui/elements/weak_object_ref.h"
#include "ui/screen/msgbox/messagebox.h"
#include "ui/screen/msgbox/msgbox_priorities.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ANIMATION_TIMER_HOST;
class KVUI_LAYER;
class MSGBOX_MODEL;

// What other code asks of the manager: a service, made by the repository
// on the first lookup and destroyed at the last release.
class IKVUI_MSGBOX_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual int32_t CreateFromTemplate(const MESSAGEBOX_TEMPLATE& source) = 0;
    virtual void CloseById(int32_t id) = 0;
    virtual void CloseByTitle(const std::string& title) = 0;
    virtual MESSAGEBOX* FindById(int32_t id) const = 0;
    virtual MESSAGEBOX* FindByTitle(const std::string& title) const = 0;
    virtual void OnStateChanged() = 0;
};

class KVUI_MSGBOX_MANAGER : public IKVUI_MSGBOX_MANAGER {
public:
    // The layer boxes show on when they name none.
    static constexpr const char* DEFAULT_LAYER_NAME = "ui_MessageBox";
    static constexpr int32_t DEFAULT_QUEUE_MAX_SIZE = 50;

    // Reads the "messagebox" settings. Timeouts run on `timers` (borrowed,
    // outlives the manager).
    explicit KVUI_MSGBOX_MANAGER(ANIMATION_TIMER_HOST& timers);
    KVUI_MSGBOX_MANAGER();
    ~KVUI_MSGBOX_MANAGER() override;
    KVUI_MSGBOX_MANAGER(const KVUI_MSGBOX_MANAGER&) = delete;
    KVUI_MSGBOX_MANAGER& operator=(const KVUI_MSGBOX_MANAGER&) = delete;

    // "messagebox"/"default_ui_layer_name", "ui_MessageBox" by default.
    static std::string GetDefaultLayerName();
    KVUI_LAYER* GetDefaultLayer() const;
    // The default layer found (a non-layer counts as none); the manager is
    // ready from now on and shows the best box.
    void OnLayerReady(DYNAMIC_OBJECT* layer);
    bool IsReady() const { return ready_; }
    // Releases every box, drops the current one and resets the template.
    void Clear();

    // Where the focused element comes from, and how it gets the focus back
    // (the input dispatcher's).
    void SetFocusSource(std::function<DYNAMIC_OBJECT*()> source) { focusSource_ = std::move(source); }
    void SetFocusTarget(std::function<void(DYNAMIC_OBJECT*)> target) { focusTarget_ = std::move(target); }

    // A box from the script object: its id, or -1 when the value is no
    // object, the manager is switched off, its bound model reads false or
    // the queue is full.
    int32_t CreateFrom(const VARIANT& value);
    int32_t CreateFromTemplate(const MESSAGEBOX_TEMPLATE& source) override;
    // A box from the template "new".
    int32_t CreateNew() { return CreateFromTemplate(template_); }
    MESSAGEBOX_TEMPLATE& GetTemplate() { return template_; }

    // Queues the box (with a reference of its own) and shows the best box:
    // false when the queue was full.
    bool Add(MESSAGEBOX* box);
    // Takes the box out of the queue (and as current box) and shows the
    // next.
    void Remove(MESSAGEBOX* box);
    int32_t GetQueueLength() const { return int32_t(queue_.size()); }
    // The box at position i (negative from the end), or null.
    MESSAGEBOX* GetQueued(int32_t index) const;
    int32_t GetQueueMaxSize() const { return queueMaxSize_; }
    bool IsAsrTextRequired() const { return asrTextRequired_; }
    // The priorities by title, read from "msgbox_priorities" when the
    // manager is made.
    MSGBOX_PRIORITIES& GetPriorities() { return priorities_; }

    // Makes the box current and on screen: 1; 0 for a null box, the
    // current box, a manager not ready, or a current box of equal or
    // greater priority.
    int32_t SwitchTo(MESSAGEBOX* box);
    // The first queued box whose tags are not paused, or null.
    MESSAGEBOX* PickNext() const;
    // Shows the picked box when it is more urgent than the current one.
    void ShowNext();
    // Takes the box off the screen; the box stays queued and current.
    void Hide(MESSAGEBOX* box);
    // The box told it went off screen (MESSAGEBOX::Hide).
    void OnBoxHidden(MESSAGEBOX* box);

    MESSAGEBOX* FindById(int32_t id) const override;
    MESSAGEBOX* FindByTitle(const std::string& title) const override;
    // Hides and removes the box of that id or title unless it is busy.
    void CloseById(int32_t id) override;
    void CloseByTitle(const std::string& title) override;

    // No box is chosen while paused; with `hide`, the current box leaves
    // the screen (staying queued) and the next is asked for.
    void Pause(bool hide);
    // Answers the queue length.
    int32_t Resume();
    // Pauses the comma-separated tags; with `hide`, a current box carrying
    // one leaves the screen and the next is asked for.
    void PauseTags(const std::string& tags, bool hide);
    // Resumes the tags and ends a general pause; answers the queue length.
    int32_t ResumeTags(const std::string& tags);
    // Boxes carrying one of these tags are announced before they show.
    void SetNotificationTags(const std::string& tags);
    // Takes the current box off the screen and shows none from now on.
    void SwitchOff();
    void SwitchOn();
    bool IsPaused() const { return paused_; }
    bool IsSwitchedOff() const { return switchedOff_; }
    const std::vector<std::string>& GetPausedTags() const { return pausedTags_; }
    const std::vector<std::string>& GetNotificationTags() const { return notificationTags_; }

    // After every state transition: the box on screen is announced again
    // when it is still the pick, else the pick is shown.
    void OnStateChanged() override;
    // Remembers the focused element unless one is remembered.
    void RememberFocus();
    DYNAMIC_OBJECT* GetSavedFocus() const { return savedFocus_.Get(); }

    MESSAGEBOX* GetCurrent() const { return static_cast<MESSAGEBOX*>(current_.Get()); }
    bool IsOnScreen() { return isOnScreen_.Get(); }
    ANIMATION_TIMER_HOST& GetTimers() const { return timers_; }

    // The published models: "is_onscreen", "messages_waiting" and the
    // node "screen.msgbox" once registered.
    BOOL_VALUE_MODEL& GetOnScreenModel() { return isOnScreen_; }
    INT_VALUE_MODEL& GetWaitingModel() { return messagesWaiting_; }
    MSGBOX_MODEL* GetModelNode() const { return model_.get(); }
    // Adds "msgbox" to the system model node "screen" (when the registry
    // has one).
    void RegisterModel();
    void UnregisterModel();

private:
    // Inserts before the first box of lower priority; false (the box not
    // taken) when the queue holds more than queue_max_size boxes.
    bool Enqueue(MESSAGEBOX* box);
    void OnQueueChanged();
    // Hides the current box and drops it as current (it stays queued).
    void DropCurrent();
    // A new box: its id, or -1 when it was not queued.
    int32_t Submit(MESSAGEBOX* box);

    ANIMATION_TIMER_HOST& timers_;
    bool ready_ = false;
    bool switchedOff_ = false;
    bool paused_ = false;
    bool asrTextRequired_ = false;
    int32_t queueMaxSize_ = DEFAULT_QUEUE_MAX_SIZE;
    DYNAMIC_OBJECT_REF defaultLayer_;
    WEAK_OBJECT_REF savedFocus_;
    DYNAMIC_OBJECT_REF current_;
    std::vector<DYNAMIC_OBJECT_REF> queue_;
    std::vector<std::string> pausedTags_;
    std::vector<std::string> notificationTags_;
    BOOL_VALUE_MODEL isOnScreen_;
    INT_VALUE_MODEL messagesWaiting_;
    MESSAGEBOX_TEMPLATE template_;
    MSGBOX_PRIORITIES priorities_;
    std::unique_ptr<MSGBOX_MODEL> model_;
    bool registered_ = false;
    std::function<DYNAMIC_OBJECT*()> focusSource_;
    std::function<void(DYNAMIC_OBJECT*)> focusTarget_;
};
