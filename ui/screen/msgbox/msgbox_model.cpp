/*
 * Publishes one KVUI_MSGBOX_MANAGER as a tree of named model nodes, so that the message boxes can
 * be read and commanded by name. MSGBOX_MODEL keeps no box state of its own: its commands forward
 * to the manager or to the manager's current box, and the values under "on_screen" ask for that
 * box again at each read. The nodes under "new" write into the manager's single template, where
 * "setup" has to come first because it resets the fields the others fill. "list" holds one item
 * per queued box and is replaced as a whole by RebuildList. The nodes point at the manager without
 * owning it, so the manager must outlive them.
 */
#include "ui/screen/msgbox/msgbox_model.h"

#include "basic/dynamic_object.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "ui/binding/member_model.h"
#include "ui/description/expressions/variant_printf.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"
#include "ui/screen/msgbox/messagebox.h"
#include "ui/screen/object_value.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace {

// The object kind SetLayer accepts. An object of another kind, such as a MESSAGEBOX (kind 6),
// leaves the template without a layer.
constexpr uint32_t LAYER_KIND = 1;

// The template arguments name the result first and the parameters after it, while the bound method
// takes its parameters first and the result last, by reference: <MSGBOX_MODEL, int32_t,
// VARIANT_SLOT> fits CreateFrom(const VARIANT_SLOT&, int32_t&). With NO_RESULT the method has no
// such last parameter.
template <typename OWNER, typename RESULT, typename... PARAMS>
CALL_MODEL* Command(OWNER* owner, typename MEMBER_CALL_ADAPTER<OWNER, RESULT, PARAMS...>::FUNCTION function) {
    // The owner is held as a plain pointer. Here each command is a child below the object it
    // calls, so the two go together.
    return new CALL_MODEL(std::make_unique<MEMBER_CALL_ADAPTER<OWNER, RESULT, PARAMS...>>(owner, function));
}

// The same bytes as a standard string; none is empty.
std::string StdText(const CSTRING& text) { return text.GetText() != nullptr ? text.GetText() : ""; }

// Takes a translation key, not finished text. The length is passed in 16-bit units, as
// std::u16string counts them, so a character outside the basic plane counts as two.
WSTRING Translated(const std::string& key) {
    const std::u16string text = TranslateFormatKey(key.c_str());
    return WSTRING::ConstructFromChars(text.data(), int32_t(text.size()));
}

// A read-only untyped model whose value a function gives.
class GETTER_VALUE_MODEL : public UNTYPED_MODEL {
public:
    explicit GETTER_VALUE_MODEL(std::function<void(VARIANT&)> getter) : getter_(std::move(getter)) {}
    bool HoldsValue() override { return true; }
    // The getter may leave `out` untouched, which is how "layer" and "param" answer when there is
    // no current box, although HoldsValue still says true.
    void GetValue(VARIANT& out) override { getter_(out); }

private:
    std::function<void(VARIANT&)> getter_;
};

// A read-only narrow text model whose value a function of the manager
// gives.
class MANAGER_TEXT_MODEL : public SOME_MODEL<CSTRING, MODEL_KIND_CSTRING> {
public:
    MANAGER_TEXT_MODEL(KVUI_MSGBOX_MANAGER* manager, std::function<CSTRING(KVUI_MSGBOX_MANAGER&)> getter)
        : manager_(manager), getter_(std::move(getter)) {}
    CSTRING Get() override { return getter_(*manager_); }
    // A write is dropped silently: the text is worked out from the manager at each Get, so there
    // is nothing here to store it in.
    void Set(const CSTRING& /*value*/) override {}

private:
    KVUI_MSGBOX_MANAGER* manager_;
    std::function<CSTRING(KVUI_MSGBOX_MANAGER&)> getter_;
};

using MANAGER_INT_MODEL = MEMBER_INT_MODEL<KVUI_MSGBOX_MANAGER>;
using MANAGER_BOOL_MODEL = MEMBER_BOOL_MODEL<KVUI_MSGBOX_MANAGER>;
using MANAGER_WTEXT_MODEL = MEMBER_WSTRING_MODEL<KVUI_MSGBOX_MANAGER>;

}  // namespace

// One queued box in "list": its title when the list was built, and
// commands on the box.
class MSGBOX_LIST_ITEM : public MODEL_NODE {
public:
    MSGBOX_LIST_ITEM(MSGBOX_LIST_MODEL& list, MESSAGEBOX* box) : list_(list), box_(box) {
        // Copied once, unlike the commands below, which ask the box when they are called. A title
        // changed later shows up only after the next Rebuild has made a new item.
        title_.SetDirect(CSTRING::ConstructCopy(box->GetTitle().c_str()));
        // SetChild rather than SetOwnedChild, because title_ is a member of this item and must not
        // be deleted by the node.
        SetChild(&title_, "title");
        SetOwnedChild(Command<MSGBOX_LIST_ITEM, NO_RESULT>(this, &MSGBOX_LIST_ITEM::Show), "show");
        SetOwnedChild(Command<MSGBOX_LIST_ITEM, NO_RESULT>(this, &MSGBOX_LIST_ITEM::Hide), "hide");
        SetOwnedChild(Command<MSGBOX_LIST_ITEM, NO_RESULT>(this, &MSGBOX_LIST_ITEM::Close), "close");
        SetOwnedChild(Command<MSGBOX_LIST_ITEM, bool>(this, &MSGBOX_LIST_ITEM::OnScreen), "onscreen");
        SetOwnedChild(Command<MSGBOX_LIST_ITEM, int32_t>(this, &MSGBOX_LIST_ITEM::Id), "id");
        SetOwnedChild(Command<MSGBOX_LIST_ITEM, CSTRING>(this, &MSGBOX_LIST_ITEM::Tags), "tags");
    }
    // Members are destroyed before the base class, so title_ has to leave the node here; otherwise
    // the base would still list a child that no longer exists.
    ~MSGBOX_LIST_ITEM() override { RemoveChild("title"); }

    void Show() {
        // Show can change the queue as well: a box without a layer is removed at once. The guard
        // keeps a Rebuild during the call from deleting this item.
        MSGBOX_LIST_MODEL::RUNNING running(list_);
        Box()->Show();
    }
    void Hide() {
        MSGBOX_LIST_MODEL::RUNNING running(list_);
        Box()->Hide();
    }
    void Close() {
        // The guard stands before the call so that it is released after it. If closing leads to a
        // Rebuild, this item moves to retired_ and is still there when Box()->Close() returns.
        MSGBOX_LIST_MODEL::RUNNING running(list_);
        Box()->Close();
    }
    // This and the two queries below only read the box, so they take no RUNNING guard.
    void OnScreen(bool& on) { on = Box()->IsOnScreen(); }
    void Id(int32_t& id) { id = Box()->GetId(); }
    void Tags(CSTRING& tags) { tags = CSTRING::ConstructCopy(Box()->JoinTags(",").c_str()); }

private:
    // The cast holds because the constructor accepts nothing but a MESSAGEBOX. box_ is a reference
    // of the item's own, separate from the manager's queue.
    MESSAGEBOX* Box() const { return static_cast<MESSAGEBOX*>(box_.Get()); }

    MSGBOX_LIST_MODEL& list_;
    DYNAMIC_OBJECT_REF box_;
    CSTRING_VALUE_MODEL title_;
};

MSGBOX_LIST_MODEL::MSGBOX_LIST_MODEL() = default;

// Defaulted here, after MSGBOX_LIST_ITEM is defined, because the unique_ptrs need the complete
// type to delete their items.
MSGBOX_LIST_MODEL::~MSGBOX_LIST_MODEL() = default;

// Makes new items for all boxes instead of comparing old and new, so titles are read afresh and
// the items follow the order of `boxes`. Pointers to earlier items must not be kept across this
// call.
void MSGBOX_LIST_MODEL::Rebuild(const std::vector<MESSAGEBOX*>& boxes) {
    // An item whose command runs now (its "close" removed its box) stays
    // alive until the command has returned.
    std::vector<std::unique_ptr<MSGBOX_LIST_ITEM>>& items = Items();
    for (auto& item : items) retired_.push_back(std::move(item));
    items.clear();
    for (MESSAGEBOX* box : boxes) items.push_back(std::make_unique<MSGBOX_LIST_ITEM>(*this, box));
    // With no command running the old items go now. Otherwise they wait for the last RUNNING
    // guard, and several rebuilds within one command simply add to retired_.
    if (running_ == 0) retired_.clear();
    // Comes last, so that a viewer reading the list in response finds the new items in place.
    NotifyItemsChanged(0, -1);
}

// A count and not a flag, because commands can nest: a second command started inside the first
// raises running_ to 2, and the inner guard's end, back to 1, must not free the outer item.
MSGBOX_LIST_MODEL::RUNNING::RUNNING(MSGBOX_LIST_MODEL& list) : list_(list) { ++list_.running_; }

MSGBOX_LIST_MODEL::RUNNING::~RUNNING() {
    // Works through the guard's own reference to the list and not through the item, since clearing
    // retired_ may delete the very item whose command created the guard.
    if (--list_.running_ == 0) list_.retired_.clear();
}

MSGBOX_MODEL::MSGBOX_MODEL(KVUI_MSGBOX_MANAGER& manager) : manager_(manager), list_(new MSGBOX_LIST_MODEL()) {
    // These two models belong to the manager and are only linked in here, in contrast to list_,
    // which the node owns from SetOwnedChild on and which stays reachable through the plain
    // pointer.
    SetChild(&manager_.GetOnScreenModel(), "is_onscreen");
    SetChild(&manager_.GetWaitingModel(), "messages_waiting");
    SetOwnedChild(list_, "list");
    AddCommands();
    AddOnScreen();
    AddTemplate();
    // Boxes queued before this model was made get their items here. It needs list_ and the
    // manager's queue to be ready.
    RebuildList();
}

// Unlinks the manager's own models before the base class goes, so that this node does not keep
// hold of children it never owned. The owned children need no such step.
MSGBOX_MODEL::~MSGBOX_MODEL() {
    RemoveChild("is_onscreen");
    RemoveChild("messages_waiting");
}

// To be called whenever the queue changes; the list does not watch the queue itself. The items
// take the order of the manager's queue.
void MSGBOX_MODEL::RebuildList() {
    std::vector<MESSAGEBOX*> boxes;
    for (int32_t i = 0; i < manager_.GetQueueLength(); ++i) boxes.push_back(manager_.GetQueued(i));
    list_->Rebuild(boxes);
}

void MSGBOX_MODEL::AddCommands() {
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t>(this, &MSGBOX_MODEL::Close), "close");
    // The same method under a second name: both take the box id.
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t>(this, &MSGBOX_MODEL::Close), "close_by_id");
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, CSTRING>(this, &MSGBOX_MODEL::CloseByTitle), "close_by_title");
    SetOwnedChild(Command<MSGBOX_MODEL, int32_t>(this, &MSGBOX_MODEL::CreateNew), "create_new");
    SetOwnedChild(Command<MSGBOX_MODEL, int32_t, VARIANT_SLOT>(this, &MSGBOX_MODEL::CreateFrom), "create_from");
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT>(this, &MSGBOX_MODEL::SwitchOff), "switch_off");
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT>(this, &MSGBOX_MODEL::SwitchOn), "switch_on");
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, bool>(this, &MSGBOX_MODEL::Pause), "pause");
    SetOwnedChild(Command<MSGBOX_MODEL, int32_t>(this, &MSGBOX_MODEL::Resume), "resume");
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, CSTRING, bool>(this, &MSGBOX_MODEL::PauseTags), "pause_tags");
    SetOwnedChild(Command<MSGBOX_MODEL, int32_t, CSTRING>(this, &MSGBOX_MODEL::ResumeTags), "resume_tags");
    SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, CSTRING>(this, &MSGBOX_MODEL::SetNotificationTags),
                  "set_notification_tags");
}

// The values describe the manager's current box, which is not necessarily visible: after Hide a
// box is off the screen but still current. Without a current box, numbers read 0 and texts read
// empty.
void MSGBOX_MODEL::AddOnScreen() {
    auto* node = new MODEL_NODE();
    // The lambdas for "layer" and "param" capture this pointer by value, so they do not depend on
    // the MSGBOX_MODEL object or on this local variable.
    KVUI_MSGBOX_MANAGER* manager = &manager_;
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT>(this, &MSGBOX_MODEL::CloseCurrent), "close");
    node->SetOwnedChild(new MANAGER_INT_MODEL(manager,
                                              [](KVUI_MSGBOX_MANAGER& m) {
                                                  MESSAGEBOX* box = m.GetCurrent();
                                                  return box != nullptr ? box->GetId() : 0;
                                              }),
                        "id");
    node->SetOwnedChild(new MANAGER_TEXT_MODEL(manager,
                                               [](KVUI_MSGBOX_MANAGER& m) {
                                                   MESSAGEBOX* box = m.GetCurrent();
                                                   return CSTRING::ConstructCopy(
                                                       box != nullptr ? box->GetTitle().c_str() : "");
                                               }),
                        "title");
    for (int32_t line = 1; line <= 2; ++line) {
        node->SetOwnedChild(new MANAGER_WTEXT_MODEL(manager,
                                                    [line](KVUI_MSGBOX_MANAGER& m) {
                                                        MESSAGEBOX* box = m.GetCurrent();
                                                        return box != nullptr ? box->GetLine(line) : WSTRING();
                                                    }),
                            line == 1 ? "first_line" : "second_line");
    }
    node->SetOwnedChild(new MANAGER_INT_MODEL(manager,
                                              [](KVUI_MSGBOX_MANAGER& m) {
                                                  MESSAGEBOX* box = m.GetCurrent();
                                                  return box != nullptr ? box->GetButtonCount() : 0;
                                              }),
                        "number_of_buttons");
    node->SetOwnedChild(Command<MSGBOX_MODEL, WSTRING, int32_t>(this, &MSGBOX_MODEL::ButtonCaption),
                        "button_caption");
    node->SetOwnedChild(Command<MSGBOX_MODEL, CSTRING, int32_t>(this, &MSGBOX_MODEL::ButtonAsrText),
                        "button_asrtext");
    node->SetOwnedChild(Command<MSGBOX_MODEL, CSTRING, int32_t>(this, &MSGBOX_MODEL::ButtonIconFilename),
                        "button_icon_filename");
    node->SetOwnedChild(Command<MSGBOX_MODEL, int32_t, int32_t>(this, &MSGBOX_MODEL::ButtonIconPhase),
                        "button_icon_phase");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t>(this, &MSGBOX_MODEL::ButtonReleased),
                        "button_released");
    node->SetOwnedChild(Command<MSGBOX_MODEL, bool, CSTRING>(this, &MSGBOX_MODEL::HasTag), "has_tag");
    node->SetOwnedChild(new GETTER_VALUE_MODEL([manager](VARIANT& out) {
                            MESSAGEBOX* box = manager->GetCurrent();
                            if (box != nullptr && box->GetLayer() != nullptr) {
                                out.SetObject(box->GetLayer());
                            }
                        }),
                        "layer");
    // Reads and writes the truth of the box's bound model, not the model itself. A write is lost
    // without notice when there is no box or when StoreTruthInModel refuses the model's kind, as
    // its result is not looked at.
    node->SetOwnedChild(new MANAGER_BOOL_MODEL(
                            manager,
                            [](KVUI_MSGBOX_MANAGER& m) {
                                MESSAGEBOX* box = m.GetCurrent();
                                return box != nullptr && ModelReadsTrue(box->GetModel());
                            },
                            [](KVUI_MSGBOX_MANAGER& m, bool value) {
                                MESSAGEBOX* box = m.GetCurrent();
                                if (box != nullptr) StoreTruthInModel(box->GetModel(), value);
                            }),
                        "ui_var_model");
    node->SetOwnedChild(new MANAGER_INT_MODEL(manager,
                                              [](KVUI_MSGBOX_MANAGER& m) {
                                                  MESSAGEBOX* box = m.GetCurrent();
                                                  return box != nullptr ? int32_t(box->GetTimeout()) : 0;
                                              }),
                        "timeout");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT>(this, &MSGBOX_MODEL::StopTimer), "stop_timer");
    // Built by hand instead of through Command, because it passes a value for the parameter. A -1
    // reaching StartTimeout keeps the timeout the box already has and starts it again, while 0 or
    // more replaces it.
    node->SetOwnedChild(new CALL_MODEL(std::make_unique<MEMBER_CALL_ADAPTER<MSGBOX_MODEL, NO_RESULT, int32_t>>(
                            this, &MSGBOX_MODEL::RestartTimer, int16_t(0), -1)),
                        "restart_timer");
    node->SetOwnedChild(new GETTER_VALUE_MODEL([manager](VARIANT& out) {
                            if (MESSAGEBOX* box = manager->GetCurrent()) out.Assign(box->GetData());
                        }),
                        "param");
    // Ownership of the node, and with it of the models added above, passes to this model here.
    SetOwnedChild(node, "on_screen");
}

// These commands fill the one template of the manager, so two callers preparing boxes at the same
// time would write over each other's fields.
void MSGBOX_MODEL::AddTemplate() {
    auto* node = new MODEL_NODE();
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t>(this, &MSGBOX_MODEL::Setup), "setup");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, CSTRING>(this, &MSGBOX_MODEL::SetTitle), "set_title");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t, CSTRING>(this, &MSGBOX_MODEL::SetLine), "set_line");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t, WSTRING>(this, &MSGBOX_MODEL::SetLineWstr),
                        "set_line_wstr");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t>(this, &MSGBOX_MODEL::SetTimeOut), "set_time_out");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t>(this, &MSGBOX_MODEL::SetDefaultAction),
                        "set_default_action");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, int32_t>(this, &MSGBOX_MODEL::SetPriority), "set_priority");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, VARIANT_SLOT>(this, &MSGBOX_MODEL::SetLayer), "set_layer");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, VARIANT_SLOT>(this, &MSGBOX_MODEL::SetUiBoundModel),
                        "set_ui_bound_model");
    using SETUP_BUTTON =
        MEMBER_CALL_ADAPTER<MSGBOX_MODEL, NO_RESULT, int32_t, VARIANT_SLOT, CSTRING, CSTRING, CSTRING, int32_t>;
    // One value for each of the six parameters. Empty texts and a phase of -1 are what SetupButton
    // takes as "not given", and a button number of 0 makes it do nothing.
    node->SetOwnedChild(new CALL_MODEL(std::make_unique<SETUP_BUTTON>(this, &MSGBOX_MODEL::SetupButton, int16_t(2), 0,
                                                                      VARIANT_SLOT(), CSTRING(), CSTRING(), CSTRING(),
                                                                      -1)),
                        "setup_button");
    node->SetOwnedChild(Command<MSGBOX_MODEL, NO_RESULT, CSTRING>(this, &MSGBOX_MODEL::AddTag), "add_tag");
    node->SetOwnedChild(Command<MSGBOX_MODEL, int32_t>(this, &MSGBOX_MODEL::CreateNew), "create_new");
    SetOwnedChild(node, "new");
}

void MSGBOX_MODEL::Close(const int32_t& id) { manager_.CloseById(id); }
void MSGBOX_MODEL::CloseByTitle(const CSTRING& title) { manager_.CloseByTitle(StdText(title)); }
void MSGBOX_MODEL::CreateNew(int32_t& id) { id = manager_.CreateNew(); }
void MSGBOX_MODEL::CreateFrom(const VARIANT_SLOT& value, int32_t& id) { id = manager_.CreateFrom(value.value); }
void MSGBOX_MODEL::SwitchOff() { manager_.SwitchOff(); }
void MSGBOX_MODEL::SwitchOn() { manager_.SwitchOn(); }
void MSGBOX_MODEL::Pause(const bool& hide) { manager_.Pause(hide); }
void MSGBOX_MODEL::Resume(int32_t& length) { length = manager_.Resume(); }
void MSGBOX_MODEL::PauseTags(const CSTRING& tags, const bool& hide) { manager_.PauseTags(StdText(tags), hide); }
void MSGBOX_MODEL::ResumeTags(const CSTRING& tags, int32_t& length) { length = manager_.ResumeTags(StdText(tags)); }
void MSGBOX_MODEL::SetNotificationTags(const CSTRING& tags) { manager_.SetNotificationTags(StdText(tags)); }

// Goes through the box, whose Close does nothing while one of its button actions is running.
void MSGBOX_MODEL::CloseCurrent() {
    if (MESSAGEBOX* box = manager_.GetCurrent()) box->Close();
}

// `n` counts from 1. A number outside the box's buttons is allowed: with three buttons, 0 or 4
// reaches the shared empty button and gives an empty caption.
void MSGBOX_MODEL::ButtonCaption(const int32_t& n, WSTRING& caption) {
    MESSAGEBOX* box = manager_.GetCurrent();
    caption = box != nullptr ? box->GetButtonByNumber(n).text : WSTRING();
}

void MSGBOX_MODEL::ButtonAsrText(const int32_t& n, CSTRING& text) {
    MESSAGEBOX* box = manager_.GetCurrent();
    text = CSTRING::ConstructCopy(box != nullptr ? box->GetButtonByNumber(n).name.c_str() : "");
}

void MSGBOX_MODEL::ButtonIconFilename(const int32_t& n, CSTRING& name) {
    MESSAGEBOX* box = manager_.GetCurrent();
    name = CSTRING::ConstructCopy(box != nullptr ? box->GetButtonByNumber(n).extra.c_str() : "");
}

// A 0 can mean no current box, no such button, or a button whose phase is 0, so it cannot be used
// to tell whether a button exists.
void MSGBOX_MODEL::ButtonIconPhase(const int32_t& n, int32_t& phase) {
    MESSAGEBOX* box = manager_.GetCurrent();
    phase = box != nullptr ? box->GetButtonByNumber(n).number : 0;
}

void MSGBOX_MODEL::ButtonReleased(const int32_t& n) {
    // PressButton removes the box, so the pointer must not be used after this call.
    if (MESSAGEBOX* box = manager_.GetCurrent()) box->PressButton(n);
}

void MSGBOX_MODEL::HasTag(const CSTRING& tag, bool& has) {
    MESSAGEBOX* box = manager_.GetCurrent();
    has = box != nullptr && box->HasTag(StdText(tag).c_str());
}

void MSGBOX_MODEL::StopTimer() {
    if (MESSAGEBOX* box = manager_.GetCurrent()) box->StopTimeout();
}

void MSGBOX_MODEL::RestartTimer(const int32_t& timeout) {
    if (MESSAGEBOX* box = manager_.GetCurrent()) box->StartTimeout(timeout);
}

void MSGBOX_MODEL::Setup(const int32_t& buttons) {
    MESSAGEBOX_TEMPLATE& source = manager_.GetTemplate();
    // Clears everything set so far, including title, tags and button actions: a "set_title" sent
    // before "setup" is lost.
    source.Reset();
    // Kept in 8 bits and not checked here. FromTemplate gives one button for a count above ten, so
    // 12 leads to one button, and so does -1, which is stored as 255.
    source.buttonCount = uint8_t(buttons);
}

void MSGBOX_MODEL::SetTitle(const CSTRING& title) { manager_.GetTemplate().title = StdText(title); }

// The text is a translation key, while SetLineWstr below stores finished text as it is. Line
// numbers other than 1 and 2 set nothing in the template.
void MSGBOX_MODEL::SetLine(const int32_t& n, const CSTRING& text) {
    manager_.GetTemplate().SetLine(uint8_t(n), Translated(StdText(text)));
}

void MSGBOX_MODEL::SetLineWstr(const int32_t& n, const WSTRING& text) { manager_.GetTemplate().SetLine(uint8_t(n), text); }

// The template holds 16 bits, so only 0 to 65535 are kept unchanged. The same range applies to the
// default action and the priority below.
void MSGBOX_MODEL::SetTimeOut(const int32_t& timeout) { manager_.GetTemplate().timeout = uint16_t(timeout); }

void MSGBOX_MODEL::SetDefaultAction(const int32_t& action) {
    manager_.GetTemplate().defaultAction = uint16_t(action);
}

void MSGBOX_MODEL::SetPriority(const int32_t& priority) { manager_.GetTemplate().priority = uint16_t(priority); }

void MSGBOX_MODEL::SetLayer(const VARIANT_SLOT& layer) {
    DYNAMIC_OBJECT* object = ObjectOf(layer.value);
    // Something that is not a layer clears the layer set earlier instead of leaving it in place.
    manager_.GetTemplate().layer.Assign(object != nullptr && object->GetKind() == LAYER_KIND ? object : nullptr);
}

void MSGBOX_MODEL::SetUiBoundModel(const VARIANT_SLOT& model) {
    VARIANT& bound = manager_.GetTemplate().model;
    const uint8_t type = model.value.GetType();
    if (type == VT_MODEL_PATH || type == VT_MODEL) {
        // A path is stored as a path and not resolved here. Values of any other type remove the
        // model bound before.
        bound.Assign(model.value);
    } else {
        bound.Clear();
    }
}

// Fills in one button of the template. Empty texts leave what an earlier call stored, but the
// action is replaced at every call, so changing just the caption also means passing the action
// again.
void MSGBOX_MODEL::SetupButton(const int32_t& n, const VARIANT_SLOT& action, const CSTRING& caption,
                               const CSTRING& speech, const CSTRING& icon, const int32_t& phase) {
    // The bound is the size of the template's array, not its buttonCount: after "setup" with 2,
    // button 5 is still stored. Number 1 goes to index 0 and 10 to index 9.
    if (n < 1 || n > 10) return;
    MESSAGEBOX_BUTTON& button = manager_.GetTemplate().buttons[size_t(n - 1)];
    const std::string captionText = StdText(caption);
    if (!captionText.empty()) button.text = Translated(captionText);
    if (!StdText(speech).empty()) {
        button.name = StdText(speech);
    } else if (!captionText.empty()) {
        // Without a speech text the caption serves as one, in the form it was passed and not in
        // its translation. With neither, the earlier name stays.
        button.name = captionText;
    }
    if (!StdText(icon).empty()) {
        button.extra = StdText(icon);
        // The phase counts only together with an icon: phase 3 with an empty icon name changes
        // nothing, and a negative phase keeps the number already stored.
        if (phase >= 0) button.number = phase;
    }
    DYNAMIC_OBJECT* object = ObjectOf(action.value);
    KVUI_NAMESPACE* root = GetGlobalUiNamespace();
    // A text is tried as a path only if the value holds no object. The namespace can be null, and
    // a null or empty text is never looked up.
    if (object == nullptr && root != nullptr && action.value.GetType() == VT_TEXT && action.value.GetText() != nullptr &&
        action.value.GetText()[0] != 0) {
        const char* path = action.value.GetText();
        object = root->ResolvePath(path, int32_t(std::strlen(path)), true);
    }
    // An object that was not found leaves the button without an action, so that it only closes the
    // box. A new action is made instead of changing the old one, because boxes already made from
    // the template share the old one with it.
    button.action = object != nullptr ? std::make_shared<MESSAGEBOX_ACTION>(object) : nullptr;
}

void MSGBOX_MODEL::AddTag(const CSTRING& tag) {
    const std::string text = StdText(tag);
    if (text.empty()) return;
    std::vector<std::string>& tags = manager_.GetTemplate().tags;
    // lower_bound relies on the tags being sorted, and inserting at the place it finds keeps them
    // so. With "a" and "c" stored, "b" finds "c", differs from it and goes in before it; a second
    // "c" finds its equal and is dropped.
    auto at = std::lower_bound(tags.begin(), tags.end(), text);
    if (at == tags.end() || *at != text) tags.insert(at, text);
}
