// MESSAGEBOX: one message box (object kind 6) that the message-box manager
// queues and shows: title, two lines, up to ten buttons, tags, priority,
// default button, timeout, the layer it shows on, a model and user data.
// Built from a script object; each box takes the next program-wide id.
// Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/variant.h"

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
    WSTRING text;
    std::string name;
    std::string extra;
    int32_t number = 0;
};

class MESSAGEBOX : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;
    static constexpr int32_t DEFAULT_PRIORITY = 0x7FFF;
    static constexpr size_t MAX_BUTTONS = 10;
    // Flag bits.
    static constexpr uint8_t TIMEOUT_STARTED = 0x1;
    static constexpr uint8_t PRIORITY_FROM_TITLE = 0x2;

    // An empty box of the manager (which may be null) with the next id,
    // the default priority and button, and the manager's default layer.
    explicit MESSAGEBOX(KVUI_MSGBOX_MANAGER* manager);
    ~MESSAGEBOX() override;

    // A box read from the script object's members; "def" when it names no
    // tag, and the default button texts.
    static MESSAGEBOX* FromScriptObject(KVUI_MSGBOX_MANAGER* manager, DYNAMIC_OBJECT& script);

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

    int32_t GetId() const { return id_; }
    std::string GetTitle() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    uint8_t GetFlags() const { return flags_; }
    void SetFlags8(uint8_t flags) { flags_ = flags; }
    int32_t GetPriority() const { return priority_; }
    void SetPriority(int32_t priority) { priority_ = priority; }
    int32_t GetButtonCount() const { return int32_t(buttons_.size()); }
    const MESSAGEBOX_BUTTON& GetButton(int32_t index) const { return buttons_[size_t(index)]; }
    KVUI_LAYER* GetLayer() const;
    IMODEL* GetModel() override;
    const VARIANT& GetModelValue() const { return model_; }
    uint8_t GetSticky() const { return sticky_; }
    void SetSticky(uint8_t sticky) { sticky_ = sticky; }
    const std::vector<std::string>& GetTags() const { return tags_; }
    bool HasTag(const char* tag) const;
    // True when a tag of the box is in the sorted list.
    bool HasTagIn(const std::vector<std::string>& sortedTags) const;
    uint16_t GetDefaultButton() const { return defaultButton_; }
    int32_t GetTimeout() const { return timeout_; }
    const VARIANT& GetData() const { return data_; }
    // 1 or 2; the empty text for any other number.
    WSTRING GetLine(int32_t line) const;
    KVUI_MSGBOX_MANAGER* GetManager() const { return manager_; }

private:
    void AddLine(const VARIANT& value);
    void AddButtonsFrom(const VARIANT& value);
    void AddButtonFrom(const VARIANT& value);

    KVUI_MSGBOX_MANAGER* manager_;
    std::vector<std::string> tags_;
    std::vector<MESSAGEBOX_BUTTON> buttons_;
    int32_t id_;
    int32_t priority_ = DEFAULT_PRIORITY;
    uint8_t flags_ = 0;
    uint8_t sticky_ = 0;
    uint16_t defaultButton_ = 1;
    int32_t timeout_ = 0;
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
