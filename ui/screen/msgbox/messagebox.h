// MESSAGEBOX: one message box (object kind 6) that the message-box manager
// queues and shows: title, two lines, up to ten buttons, tags, priority,
// default action, timeout, the layer it shows on, a bound model and user
// data. Built from a script object or from the manager's template; each box
// takes the next program-wide id. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/implementation/timer_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IMODEL;
class KVUI_LAYER;
class KVUI_MSGBOX_MANAGER;

// What a button does: calls its script object with no arguments. Shared
// by the copies of a button; the object's reference goes with the last.
class MESSAGEBOX_ACTION {
public:
    explicit MESSAGEBOX_ACTION(DYNAMIC_OBJECT* object) : object_(object) {}
    void operator()() const;
    DYNAMIC_OBJECT* GetObject() const { return object_.Get(); }
    // Two actions are never the same action.
    bool operator==(const MESSAGEBOX_ACTION&) const { return false; }
    bool operator!=(const MESSAGEBOX_ACTION&) const { return true; }

private:
    DYNAMIC_OBJECT_REF object_;
};

struct MESSAGEBOX_BUTTON {
    std::shared_ptr<MESSAGEBOX_ACTION> action;   // none: the button only closes
    WSTRING text;                                // the caption
    std::string name;                            // the speech text ("OK", "Yes", "No" by default)
    std::string extra;                           // the icon file name
    int32_t number = 0;                          // the icon phase
};

// The record behind the manager's template "new": scripts fill it, and
// each box made from it copies it.
class MESSAGEBOX_TEMPLATE {
public:
    static constexpr uint16_t DEFAULT_PRIORITY = 0x7FFF;

    MESSAGEBOX_TEMPLATE() = default;
    ~MESSAGEBOX_TEMPLATE() { model.Clear(); }
    MESSAGEBOX_TEMPLATE(const MESSAGEBOX_TEMPLATE&) = delete;
    MESSAGEBOX_TEMPLATE& operator=(const MESSAGEBOX_TEMPLATE&) = delete;

    // Every field back to its default; the button actions are released.
    void Reset();
    // 1 or 2 (other numbers set nothing).
    void SetLine(int32_t line, WSTRING text);
    WSTRING GetLine(int32_t line) const;

    uint8_t flags = 0;
    uint16_t priority = DEFAULT_PRIORITY;
    uint8_t buttonCount = 1;
    uint16_t defaultAction = 1;
    uint16_t timeout = 0;
    std::string title;
    DYNAMIC_OBJECT_REF layer;
    VARIANT model;
    std::vector<std::string> tags;   // sorted, each once
    std::array<MESSAGEBOX_BUTTON, 10> buttons;
    WSTRING lines[2];
};

class MESSAGEBOX : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;
    static constexpr int32_t DEFAULT_PRIORITY = 0x7FFF;
    static constexpr size_t MAX_BUTTONS = 10;
    // Flag bits.
    static constexpr uint8_t ON_SCREEN = 0x1;   // shown and its timeout started
    static constexpr uint8_t PRIORITY_FROM_TITLE = 0x2;

    // An empty box of the manager (which may be null) with the next id,
    // the default priority and button, and the manager's default layer.
    explicit MESSAGEBOX(KVUI_MSGBOX_MANAGER* manager);
    // Cancels a running timeout.
    ~MESSAGEBOX() override;

    // A box read from the script object's members; "def" when it names no
    // tag, and the default button texts.
    static MESSAGEBOX* FromScriptObject(KVUI_MSGBOX_MANAGER* manager, DYNAMIC_OBJECT& script);
    // A box copied from the template (a button count above ten gives one
    // button); "def" when it has no tag, and the default button texts.
    static MESSAGEBOX* FromTemplate(KVUI_MSGBOX_MANAGER* manager, const MESSAGEBOX_TEMPLATE& source);

    // Reads "timeout", "priority", "default", "data"/"param", "line",
    // "button", "tag", "model", "title" and "layer"; other members are
    // ignored.
    void ReadFromObject(DYNAMIC_OBJECT& script);
    // Appends a button from its items by position: action, text, name,
    // extra text, number. Nothing beyond ten buttons.
    void AddButton(const VARIANT* items, int32_t count);
    // A single button without text gets "OK"; of two or more, a first
    // without text "Yes", a second "No" (translated; the names too).
    void SetDefaultButtonTexts();
    // Inserts a non-empty tag at its sorted place, once.
    void AddTag(const std::string& tag);

    // Through the manager's switch: 1 when the box became current (its
    // timeout starts unless it was on screen already). A box without a
    // layer is removed at once unless busy: 0.
    int32_t Show();
    // Cancels the timeout and clears ON_SCREEN; the box on screen goes off
    // (it stays queued and current). 0 for a box without a layer, else 1.
    int32_t Hide();
    // `timeout` >= 0 becomes the timeout; a running timer is cancelled and
    // a new one started unless the timeout is 0.
    void StartTimeout(int32_t timeout);
    void StopTimeout();
    // Hides the box, runs button n's action when n is a button and the box
    // was on screen, and removes it. Nothing while busy.
    void PressButton(int32_t n);
    // Hides and removes the box unless busy.
    void Close();

    // Read-only script properties; "SHOW", "HIDE" and "close".
    bool GetProperty(uint32_t member, VARIANT& out) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    int32_t GetId() const { return id_; }
    std::string GetTitle() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    uint8_t GetFlags() const { return flags_; }
    bool IsOnScreen() const { return (flags_ & ON_SCREEN) != 0; }
    int32_t GetPriority() const { return priority_; }
    void SetPriority(int32_t priority) { priority_ = priority; }
    int32_t GetButtonCount() const { return int32_t(buttons_.size()); }
    // By index from 0.
    const MESSAGEBOX_BUTTON& GetButton(int32_t index) const { return buttons_[size_t(index)]; }
    // By number from 1; the shared empty button outside 1 to the count.
    const MESSAGEBOX_BUTTON& GetButtonByNumber(int32_t number) const;
    KVUI_LAYER* GetLayer() const;
    IMODEL* GetModel() override;
    const VARIANT& GetModelValue() const { return model_; }
    // Set while a button action runs: the box is then not closed.
    bool IsBusy() const { return busy_ != 0; }
    void SetBusy(bool busy) { busy_ = busy ? 1 : 0; }
    const std::vector<std::string>& GetTags() const { return tags_; }
    std::string JoinTags(const char* separator) const;
    bool HasTag(const char* tag) const;
    // True when a tag of the box is in the sorted list.
    bool HasTagIn(const std::vector<std::string>& sortedTags) const;
    uint16_t GetDefaultButton() const { return defaultButton_; }
    uint16_t GetTimeout() const { return timeout_; }
    bool IsTimerRunning() const { return !timer_.IsEmpty(); }
    const VARIANT& GetData() const { return data_; }
    // 1 or 2; the empty text for any other number.
    WSTRING GetLine(int32_t line) const;
    KVUI_MSGBOX_MANAGER* GetManager() const { return manager_; }
    // The manager is going: the box no longer reaches it.
    void DetachManager();

private:
    void AddLine(const VARIANT& value);
    void AddButtonsFrom(const VARIANT& value);
    void AddButtonFrom(const VARIANT& value);
    void OnTimeout(const TIMER_PAYLOAD* payload);

    CALLBACK_HOLDER timer_;
    KVUI_MSGBOX_MANAGER* manager_;
    std::vector<std::string> tags_;
    std::vector<MESSAGEBOX_BUTTON> buttons_;
    int32_t id_;
    int32_t priority_ = DEFAULT_PRIORITY;
    uint8_t flags_ = 0;
    uint8_t busy_ = 0;
    uint16_t defaultButton_ = 1;
    uint16_t timeout_ = 0;
    std::string title_;
    DYNAMIC_OBJECT_REF layer_;
    VARIANT model_;
    VARIANT data_;
    WSTRING lines_[2];
    int32_t lineCount_ = 0;
};

// The id after `counter`: counter + 1, or 1 when that would leave the
// positive range.
int32_t NextMessageBoxIdAfter(int32_t counter);
// Tests: sets the program-wide counter (the last id given).
void SetMessageBoxIdCounter(int32_t counter);
// The truth of a bound model's value: false for zero, empty text, an empty
// list and no value (and no model).
bool ModelReadsTrue(IMODEL* model);
// Stores the truth into a model of a boolean, number or untyped kind (1 or
// 0 for the others) and notifies its viewers; models of other kinds are left
// alone. False when nothing was stored.
bool StoreTruthInModel(IMODEL* model, bool truth);
