// MSGBOX_MODEL: the model node "screen.msgbox" of the message-box manager:
// "is_onscreen", "messages_waiting", the commands that create, close,
// pause and switch boxes, "list" (one item per queued box, rebuilt on
// every queue change), "on_screen" (the current box, read at the moment of
// use) and "new" (the template the commands edit). Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "ui/description/pointer_list_model.h"
#include "ui/description/typed_call_adapter.h"

#include <memory>
#include <string>
#include <vector>

class KVUI_MSGBOX_MANAGER;
class MESSAGEBOX;
class MSGBOX_LIST_ITEM;

// "list": the items of the queued boxes, owned (deleted with the list).
class MSGBOX_LIST_MODEL : public OWNING_POINTER_LIST_MODEL<MSGBOX_LIST_ITEM> {
public:
    MSGBOX_LIST_MODEL();
    ~MSGBOX_LIST_MODEL() override;
    // One item per box, in order; the viewers are told.
    void Rebuild(const std::vector<MESSAGEBOX*>& boxes);

    // Held while an item's command runs: items replaced meanwhile are
    // deleted when the last command has returned.
    class RUNNING {
    public:
        explicit RUNNING(MSGBOX_LIST_MODEL& list);
        ~RUNNING();
        RUNNING(const RUNNING&) = delete;
        RUNNING& operator=(const RUNNING&) = delete;

    private:
        MSGBOX_LIST_MODEL& list_;
    };

private:
    std::vector<std::unique_ptr<MSGBOX_LIST_ITEM>> retired_;
    int32_t running_ = 0;
};

class MSGBOX_MODEL : public MODEL_NODE {
public:
    // The manager is borrowed and outlives the node.
    explicit MSGBOX_MODEL(KVUI_MSGBOX_MANAGER& manager);
    ~MSGBOX_MODEL() override;

    void RebuildList();
    MSGBOX_LIST_MODEL& GetList() { return *list_; }

    // The commands of "screen.msgbox".
    void Close(const int32_t& id);
    void CloseByTitle(const CSTRING& title);
    void CreateNew(int32_t& id);
    void CreateFrom(const VARIANT_SLOT& value, int32_t& id);
    void SwitchOff();
    void SwitchOn();
    void Pause(const bool& hide);
    void Resume(int32_t& length);
    void PauseTags(const CSTRING& tags, const bool& hide);
    void ResumeTags(const CSTRING& tags, int32_t& length);
    void SetNotificationTags(const CSTRING& tags);

    // The commands of "on_screen" (nothing without a current box).
    void CloseCurrent();
    void ButtonCaption(const int32_t& n, WSTRING& caption);
    void ButtonAsrText(const int32_t& n, CSTRING& text);
    void ButtonIconFilename(const int32_t& n, CSTRING& name);
    void ButtonIconPhase(const int32_t& n, int32_t& phase);
    void ButtonReleased(const int32_t& n);
    void HasTag(const CSTRING& tag, bool& has);
    void StopTimer();
    void RestartTimer(const int32_t& timeout);

    // The commands of "new".
    void Setup(const int32_t& buttons);
    void SetTitle(const CSTRING& title);
    void SetLine(const int32_t& n, const CSTRING& text);
    void SetLineWstr(const int32_t& n, const WSTRING& text);
    void SetTimeOut(const int32_t& timeout);
    void SetDefaultAction(const int32_t& action);
    void SetPriority(const int32_t& priority);
    void SetLayer(const VARIANT_SLOT& layer);
    void SetUiBoundModel(const VARIANT_SLOT& model);
    void SetupButton(const int32_t& n, const VARIANT_SLOT& action, const CSTRING& caption, const CSTRING& speech,
                     const CSTRING& icon, const int32_t& phase);
    void AddTag(const CSTRING& tag);

private:
    void AddCommands();
    void AddOnScreen();
    void AddTemplate();

    KVUI_MSGBOX_MANAGER& manager_;
    MSGBOX_LIST_MODEL* list_;   // owned as the child "list"
};
