/*
 * Builds message boxes from script objects or templates and takes them through their life on
 * screen. Show asks the manager for the screen and then starts the timeout; a timeout or a button
 * press goes through PressButton, which hides the box, runs the action and has the manager remove
 * it. Close does the same without an action. Boxes draw their ids from one process-wide counter,
 * and scripts reach them through GetProperty and CallMethod. The model helpers at the end read and
 * store a truth value in models of different kinds.
 */
#include "ui/screen/msgbox/messagebox.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/some_model.h"
#include "basic/untyped_model.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/description/expressions/variant_printf.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/object_value.h"
#include "ui/screen/screen_lookups.h"
#include "ui/description/slots.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t LAYER_KIND = 1;

// The last id given.
int32_t g_idCounter = 0;

uint32_t Atom(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

struct BOX_ATOMS {
    uint32_t timeout = Atom("timeout");
    uint32_t priority = Atom("priority");
    uint32_t defaultButton = Atom("default");
    uint32_t data = Atom("data");
    uint32_t param = Atom("param");
    uint32_t line = Atom("line");
    uint32_t button = Atom("button");
    uint32_t tag = Atom("tag");
    uint32_t model = Atom("model");
    uint32_t title = Atom("title");
    uint32_t layer = Atom("layer");
    uint32_t id = Atom("id");
    uint32_t onScreen = Atom("on_screen");
    uint32_t firstLine = Atom("first_line");
    uint32_t secondLine = Atom("second_line");
    uint32_t show = Atom("SHOW");
    uint32_t hide = Atom("HIDE");
    uint32_t close = Atom("close");
};

// The atoms are made on the first call and not at program start, so the global atom table is
// needed only from then on. Later lookups compare plain integers.
const BOX_ATOMS& Atoms() {
    static const BOX_ATOMS atoms;
    return atoms;
}

// Calls the visitor with each item of a list, or each member value of an
// object; false for any other value.
template <typename VISIT>
bool ForEachItem(const VARIANT& value, VISIT visit) {
    if (value.GetType() == VT_LIST) {
        const VARIANT_LIST* list = value.GetList();
        for (uint32_t i = 0; i < list->count; ++i) visit(list->GetItems()[i]);
        return true;
    }
    DYNAMIC_OBJECT* object = ObjectOf(value);
    if (object == nullptr) return false;
    std::unique_ptr<MEMBER_ITERATOR> members(object->CreateIterator());
    if (members == nullptr) return false;
    while (members->HasItem()) {
        VARIANT item;
        members->Current(item);
        visit(item);
        // Each item is released after its visit, so a visitor that wants to keep a value must
        // assign it to a variant of its own, as AddButtonFrom does.
        item.Clear();
        members->Next();
    }
    return true;
}

// A narrow text translated, a wide text as it is; empty otherwise.
WSTRING DisplayText(const VARIANT& value) {
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        const std::u16string text = TranslateFormatKey(value.GetText());
        return WSTRING::ConstructFromChars(text.data(), int32_t(text.size()));
    }
    if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) return WSTRING::ConstructCopy(value.GetWText());
    return WSTRING();
}

WSTRING Translated(const char* key) {
    const std::u16string text = TranslateFormatKey(key);
    return WSTRING::ConstructFromChars(text.data(), int32_t(text.size()));
}

// Accepts a narrow text or an atom, whose name is taken. Other values, wide texts among them, give
// an empty string, which AddTag ignores.
std::string NarrowText(const VARIANT& value) {
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) return value.GetText();
    if (value.GetType() == VT_ATOM) return GetGlobalAtomTable()->GetName(value.GetAtom());
    return std::string();
}

}  // namespace

void MESSAGEBOX_ACTION::operator()() const {
    if (DYNAMIC_OBJECT* object = object_.Get()) {
        // The called object could drop the last other reference to itself during the call; this
        // one keeps it alive until the call returns.
        DYNAMIC_OBJECT_REF held(object);
        DYNAMIC_OBJECT::InvokeNoArgs(object);
    }
}

int32_t NextMessageBoxIdAfter(int32_t counter) {
    // counter + 1 in unsigned arithmetic: no signed overflow.
    const uint32_t next = uint32_t(counter) + 1u;
    // Ids run from 1 to 0x7FFFFFFF and then start again at 1. After 0x7FFFFFFF the sum is
    // 0x80000000, above the limit, so 1 follows; a counter of -1 gives 0 and also leads to 1. An
    // id is thus never confused with the -1 the manager answers on failure.
    return next == 0 || next > 0x7FFFFFFFu ? 1 : int32_t(next);
}

void SetMessageBoxIdCounter(int32_t counter) { g_idCounter = counter; }

MESSAGEBOX::MESSAGEBOX(KVUI_MSGBOX_MANAGER* manager)
    : DYNAMIC_OBJECT(KIND), manager_(manager), id_(NextMessageBoxIdAfter(g_idCounter)) {
    g_idCounter = id_;
    // The manager's default layer is only a starting value; a layer named by the script object or
    // the template replaces it.
    if (manager != nullptr) layer_.Assign(static_cast<DYNAMIC_OBJECT*>(manager->GetDefaultLayer()));
}

MESSAGEBOX::~MESSAGEBOX() {
    // The timer's callback points at this box, so it must not outlive it.
    StopTimeout();
    model_.Clear();
    data_.Clear();
}

// After this the box can live on through other references: Show answers 0 and no timer starts,
// while Hide and Close work on the box alone.
void MESSAGEBOX::DetachManager() {
    StopTimeout();
    manager_ = nullptr;
}

// The box is returned with its creator's reference, which the manager's Submit uses up. Button
// texts are filled in last, because the defaults depend on how many buttons were read.
MESSAGEBOX* MESSAGEBOX::FromScriptObject(KVUI_MSGBOX_MANAGER* manager, DYNAMIC_OBJECT& script) {
    auto* box = new MESSAGEBOX(manager);
    box->ReadFromObject(script);
    box->SetDefaultButtonTexts();
    return box;
}

// Members are taken in the iterator's order. Lines, buttons and tags add up when their member
// occurs again, while the single values are overwritten by the last one. Unknown names are
// ignored.
void MESSAGEBOX::ReadFromObject(DYNAMIC_OBJECT& script) {
    const BOX_ATOMS& atoms = Atoms();
    std::unique_ptr<MEMBER_ITERATOR> members(script.CreateIterator());
    for (; members != nullptr && members->HasItem(); members->Next()) {
        uint32_t name = 0;
        members->Key(name);
        VARIANT value;
        members->Current(value);
        if (name == atoms.timeout) {
            timeout_ = uint16_t(value.AsInt());
        } else if (name == atoms.priority) {
            priority_ = value.AsInt();
        } else if (name == atoms.defaultButton) {
            defaultButton_ = uint16_t(value.AsInt());
        } else if (name == atoms.data || name == atoms.param) {
            data_.Assign(value);
        } else if (name == atoms.line) {
            AddLine(value);
        } else if (name == atoms.button) {
            AddButtonsFrom(value);
        } else if (name == atoms.tag) {
            // Takes a list of tags or a single one: ForEachItem answers false for a plain text,
            // which is then added itself.
            if (!ForEachItem(value, [this](const VARIANT& tag) { AddTag(NarrowText(tag)); })) AddTag(NarrowText(value));
        } else if (name == atoms.model) {
            // Other types leave the model nil, which the manager's Submit reads as no condition at
            // all.
            if (value.GetType() == VT_MODEL_PATH || value.GetType() == VT_MODEL) {
                model_.Assign(value);
            }
        } else if (name == atoms.title) {
            title_ = NarrowText(value);
        } else if (name == atoms.layer) {
            DYNAMIC_OBJECT* layer = ObjectOf(value);
            // An object of another kind is passed over, and the default layer from the constructor
            // stays.
            if (layer != nullptr && layer->GetKind() == LAYER_KIND) layer_.Assign(layer);
        }
        value.Clear();
    }
    // A box without tags gets "def", so pausing that tag reaches all boxes that name none.
    if (tags_.empty()) AddTag("def");
}

void MESSAGEBOX::AddLine(const VARIANT& value) {
    // Lists are flattened by recursion: "a" followed by a nested list of "b" and "c" fills the two
    // lines with "a" and "b", and "c" is dropped.
    if (ForEachItem(value, [this](const VARIANT& item) { AddLine(item); })) return;
    if (lineCount_ >= 2) return;
    lines_[lineCount_++] = DisplayText(value);
}

// Each item must itself be a list or object that describes one button; a plain text among them
// adds nothing.
void MESSAGEBOX::AddButtonsFrom(const VARIANT& value) {
    ForEachItem(value, [this](const VARIANT& item) { AddButtonFrom(item); });
}

void MESSAGEBOX::AddButtonFrom(const VARIANT& value) {
    std::vector<VARIANT> items;
    if (!ForEachItem(value, [&items](const VARIANT& item) {
            items.emplace_back();
            // The visited value is released after the visit, so each item is copied here and
            // cleared by hand once AddButton has read it.
            items.back().Assign(item);
        })) {
        return;
    }
    AddButton(items.data(), int32_t(items.size()));
    for (VARIANT& item : items) item.Clear();
}

// Items count by position: action, text, name, extra text, number; missing ones keep their
// defaults. The action is an object or the name of one in the global UI namespace. Buttons beyond
// MAX_BUTTONS are dropped.
void MESSAGEBOX::AddButton(const VARIANT* items, int32_t count) {
    if (buttons_.size() >= MAX_BUTTONS) return;
    MESSAGEBOX_BUTTON button;
    if (count > 0) {
        DYNAMIC_OBJECT* action = ObjectOf(items[0]);
        KVUI_NAMESPACE* root = GetGlobalUiNamespace();
        if (action == nullptr && root != nullptr && items[0].GetType() == VT_TEXT) {
            action = FindRootObjectByName(*root, items[0].GetText());
        }
        if (action != nullptr) button.action = std::make_shared<MESSAGEBOX_ACTION>(action);
    }
    if (count > 1) {
        button.text = DisplayText(items[1]);
        // A narrow text also serves as the name, untranslated. The third item replaces that name
        // unless it is empty, so an action with "Cancel" is named "Cancel", and a further "stop"
        // makes the name "stop".
        if (items[1].GetType() == VT_TEXT) button.name = NarrowText(items[1]);
    }
    if (count > 2 && !NarrowText(items[2]).empty()) button.name = NarrowText(items[2]);
    if (count > 3) button.extra = NarrowText(items[3]);
    if (count > 4) button.number = items[4].AsInt();
    buttons_.push_back(std::move(button));
}

void MESSAGEBOX::SetDefaultButtonTexts() {
    auto fill = [](MESSAGEBOX_BUTTON& button, const char* word) {
        // A button that has a text keeps both text and name. An empty one gets the translated word
        // to display and the plain word as its name; from the third button on, nothing is filled
        // in.
        if (button.text.GetLength() != 0) return;
        button.text = Translated(word);
        button.name = word;
    };
    if (buttons_.size() == 1) {
        fill(buttons_[0], "OK");
    } else if (buttons_.size() >= 2) {
        fill(buttons_[0], "Yes");
        fill(buttons_[1], "No");
    }
}

// Keeps the tags sorted and unique, as the binary searches in HasTag and the order in JoinTags
// need.
void MESSAGEBOX::AddTag(const std::string& tag) {
    if (tag.empty()) return;
    auto at = std::lower_bound(tags_.begin(), tags_.end(), tag);
    if (at == tags_.end() || *at != tag) tags_.insert(at, tag);
}

KVUI_LAYER* MESSAGEBOX::GetLayer() const {
    DYNAMIC_OBJECT* layer = layer_.Get();
    // The check is repeated here because a template's layer is assigned without one, and the cast
    // relies on it.
    return layer != nullptr && layer->GetKind() == LAYER_KIND ? static_cast<KVUI_LAYER*>(layer) : nullptr;
}

IMODEL* MESSAGEBOX::GetModel() { return model_.GetModel(); }

bool MESSAGEBOX::HasTag(const char* tag) const {
    return tag != nullptr && std::binary_search(tags_.begin(), tags_.end(), std::string(tag));
}

// The argument must be sorted too; the manager's tag sets are kept that way by AddSorted.
bool MESSAGEBOX::HasTagIn(const std::vector<std::string>& sortedTags) const {
    return std::any_of(tags_.begin(), tags_.end(), [&sortedTags](const std::string& tag) {
        return std::binary_search(sortedTags.begin(), sortedTags.end(), tag);
    });
}

WSTRING MESSAGEBOX::GetLine(int32_t line) const {
    if (line < 1 || line > 2) return WSTRING();
    return lines_[line - 1];
}

MESSAGEBOX* MESSAGEBOX::FromTemplate(KVUI_MSGBOX_MANAGER* manager, const MESSAGEBOX_TEMPLATE& source) {
    auto* box = new MESSAGEBOX(manager);
    box->priority_ = source.priority;
    box->flags_ = source.flags;
    box->defaultButton_ = source.defaultAction;
    box->timeout_ = source.timeout;
    box->title_ = source.title;
    // A template without a layer leaves the manager's default in place.
    if (source.layer.Get() != nullptr) box->layer_.Assign(source.layer.Get());
    box->model_.Assign(source.model);
    for (const std::string& tag : source.tags) box->AddTag(tag);
    if (box->tags_.empty()) box->AddTag("def");
    // A count above MAX_BUTTONS falls back to one button, so the copy below never reads past the
    // template's array.
    const size_t count = source.buttonCount > MAX_BUTTONS ? 1 : source.buttonCount;
    box->buttons_.assign(source.buttons.begin(), source.buttons.begin() + count);
    box->lines_[0] = source.lines[0];
    box->lines_[1] = source.lines[1];
    // Needs the title, so it runs after that is copied; the priority found for it replaces the
    // template's own.
    if ((source.flags & PRIORITY_FROM_TITLE) != 0 && manager != nullptr) {
        box->priority_ = manager->GetPriorities().Find(box->title_);
    }
    box->SetDefaultButtonTexts();
    return box;
}

const MESSAGEBOX_BUTTON& MESSAGEBOX::GetButtonByNumber(int32_t number) const {
    // One shared empty button lets the method return a reference for a number out of range.
    // Numbers start at 1: with two buttons, 2 reads index 1 and 3 gives the empty one.
    static const MESSAGEBOX_BUTTON empty;
    if (number < 1 || number > GetButtonCount()) return empty;
    return buttons_[size_t(number - 1)];
}

std::string MESSAGEBOX::JoinTags(const char* separator) const {
    std::string joined;
    for (const std::string& tag : tags_) {
        if (!joined.empty()) joined += separator;
        joined += tag;
    }
    return joined;
}

int32_t MESSAGEBOX::Show() {
    if (GetLayer() == nullptr) {
        // A box without a layer cannot be shown, so it is removed to let the next one come up
        // instead of blocking the queue. A busy box is left alone, since PressButton removes it
        // when the action ends.
        if (!IsBusy()) {
            Hide();
            if (manager_ != nullptr) manager_->Remove(this);
        }
        // No member is touched after Remove, because the queue may have held the last reference.
        return 0;
    }
    if (manager_ == nullptr || manager_->SwitchTo(this) == 0) return 0;
    // The timeout starts only once the manager has given the box the screen, so time spent waiting
    // in the queue does not count. The -1 keeps the stored duration.
    if (!IsOnScreen()) {
        StartTimeout(-1);
        flags_ = uint8_t(flags_ | ON_SCREEN);
    }
    return 1;
}

int32_t MESSAGEBOX::Hide() {
    // The manager's hide event may lead to the last other reference being dropped, and the layer
    // is still read after it.
    DYNAMIC_OBJECT_REF held(this);
    StopTimeout();
    // The flag is cleared before the manager is told, so listeners already see the box as off
    // screen. The box stays queued; leaving the queue is up to Remove.
    flags_ = uint8_t(flags_ & ~ON_SCREEN);
    if (manager_ != nullptr) manager_->OnBoxHidden(this);
    return GetLayer() != nullptr ? 1 : 0;
}

void MESSAGEBOX::StartTimeout(int32_t timeout) {
    // A negative value keeps the stored duration and 0 turns the timeout off. A running timer is
    // stopped in both cases, so a box never has two.
    if (timeout >= 0) timeout_ = uint16_t(timeout);
    StopTimeout();
    if (timeout_ == 0 || manager_ == nullptr) return;
    TIMER_SPEC spec{timeout_, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED | TIMER_SPEC::FRAME_ALIGNED,
                    nullptr};
    timer_ = manager_->GetTimers().AddTimer(NewCallback(this, &MESSAGEBOX::OnTimeout), &spec);
}

void MESSAGEBOX::StopTimeout() {
    if (!timer_.IsEmpty()) timer_.Reset(0);
}

void MESSAGEBOX::OnTimeout(const TIMER_PAYLOAD* /*payload*/) {
    // One shot: the timer goes before the press.
    StopTimeout();
    // A default button of 0, or one beyond the last button, still closes the box but runs no
    // action.
    PressButton(defaultButton_);
}

// The order matters: the screen state is read before Hide clears it, the action runs with the box
// hidden, and the box leaves the queue last. Until then it can remain current, so boxes of equal
// or lower priority wait for the action to end. A box that was not on screen is removed without
// its action.
void MESSAGEBOX::PressButton(int32_t n) {
    if (IsBusy()) return;
    DYNAMIC_OBJECT_REF held(this);
    const bool wasOnScreen = IsOnScreen();
    Hide();
    if (n >= 1 && n <= GetButtonCount() && wasOnScreen) {
        // A copy: the action may change the box's buttons.
        const std::shared_ptr<MESSAGEBOX_ACTION> action = buttons_[size_t(n - 1)].action;
        // While busy, a PressButton or Close from inside the action returns at once, so the action
        // cannot run twice or remove the box early.
        SetBusy(true);
        if (action != nullptr) (*action)();
        SetBusy(false);
    }
    if (manager_ != nullptr) manager_->Remove(this);
}

void MESSAGEBOX::Close() {
    if (IsBusy()) return;
    // The queue may hold the last reference, which Remove gives up; this one keeps the box valid
    // until the method ends.
    DYNAMIC_OBJECT_REF held(this);
    Hide();
    if (manager_ != nullptr) manager_->Remove(this);
}

// Answers false only for an unknown member. For a box without a model it answers true and leaves
// `out` as it was.
bool MESSAGEBOX::GetProperty(uint32_t member, VARIANT& out) {
    const BOX_ATOMS& atoms = Atoms();
    if (member == atoms.timeout) {
        out.SetInt(timeout_);
    } else if (member == atoms.priority) {
        out.SetInt(priority_);
    } else if (member == atoms.id) {
        out.SetInt(id_);
    } else if (member == atoms.defaultButton) {
        out.SetInt(defaultButton_);
    } else if (member == atoms.data || member == atoms.param) {
        out.Assign(data_);
    } else if (member == atoms.tag) {
        auto* list = new ARRAY_OBJECT();
        for (const std::string& tag : tags_) list->GetItems().AddEmpty()->SetString(tag.c_str());
        out.AdoptObject(list);
    } else if (member == atoms.model) {
        if (model_.GetType() == VT_NIL) return true;
        out.Assign(model_);
    } else if (member == atoms.title) {
        out.SetString(title_.c_str());
    } else if (member == atoms.layer) {
        out.SetObject(layer_.Get());
    } else if (member == atoms.onScreen) {
        out.SetInt(IsOnScreen() ? 1 : 0);
    } else if (member == atoms.firstLine || member == atoms.secondLine) {
        const WSTRING line = GetLine(member == atoms.firstLine ? 1 : 2);
        // A line that was never set may have no text pointer, so scripts get an empty text in its
        // place.
        out.SetWString(line.GetText() != nullptr ? line.GetText() : u"");
    } else {
        return false;
    }
    return true;
}

// The arguments are ignored and the results of Show and Hide are not passed on: a script gets 0
// for each known method, even when the box could not be shown.
int32_t MESSAGEBOX::CallMethod(uint32_t member, CALL_ARGS& /*frame*/) {
    const BOX_ATOMS& atoms = Atoms();
    if (member == atoms.show) {
        Show();
    } else if (member == atoms.hide) {
        Hide();
    } else if (member == atoms.close) {
        Close();
    } else {
        return NO_SUCH_METHOD;
    }
    return 0;
}

// The kind decides which model class the pointer is cast to, so each case must name the class that
// belongs to its kind. Numbers are true unless zero, so -1 is true; texts are true unless empty,
// so even "0" is true. A null model reads false, a kind not listed reads true.
bool ModelReadsTrue(IMODEL* model) {
    if (model == nullptr) return false;
    switch (model->GetKind()) {
    case MODEL_KIND_BOOL:
        return static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)->Get();
    case MODEL_KIND_INT:
        return static_cast<INT_MODEL*>(model)->Get() != 0;
    case MODEL_KIND_QWORD:
        return static_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(model)->Get() != 0;
    case MODEL_KIND_DOUBLE:
        return static_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(model)->Get() != 0.0;
    case MODEL_KIND_CSTRING: {
        const CSTRING text = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)->Get();
        return text.GetText() != nullptr && text.GetText()[0] != 0;
    }
    case MODEL_KIND_WSTRING:
        return static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)->Get().GetLength() != 0;
    case MODEL_KIND_GENERIC: {
        VARIANT value;
        static_cast<UNTYPED_MODEL*>(model)->GetValue(value);
        const bool truth = value.ToBool();
        value.Clear();
        return truth;
    }
    default:
        return true;
    }
}

// Writes 1 or 0 in the model's own type. Text models and other kinds not listed are left unchanged
// and answer false, without a call to the viewers.
bool StoreTruthInModel(IMODEL* model, bool truth) {
    if (model == nullptr) return false;
    switch (model->GetKind()) {
    case MODEL_KIND_BOOL: static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)->Set(truth); break;
    case MODEL_KIND_INT: static_cast<INT_MODEL*>(model)->Set(truth ? 1 : 0); break;
    case MODEL_KIND_QWORD: static_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(model)->Set(truth ? 1 : 0); break;
    case MODEL_KIND_DOUBLE: static_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(model)->Set(truth ? 1.0 : 0.0); break;
    case MODEL_KIND_GENERIC: {
        VARIANT value;
        value.SetInt(truth ? 1 : 0);
        static_cast<UNTYPED_MODEL*>(model)->SetValue(value);
        value.Clear();
        break;
    }
    default: return false;
    }
    // Comes after the store, so viewers that read the model find the new value.
    model->NotifyViewers();
    return true;
}

// The state after a reset makes a usable box: one blank button, which FromTemplate turns into
// "OK", pressed by default, no timeout and no model condition. The empty tag list becomes "def".
// Clearing the buttons also drops this template's hold on their actions.
void MESSAGEBOX_TEMPLATE::Reset() {
    flags = 0;
    priority = DEFAULT_PRIORITY;
    buttonCount = 1;
    defaultAction = 1;
    timeout = 0;
    title.clear();
    layer.Assign(nullptr);
    model.Clear();
    tags.clear();
    for (MESSAGEBOX_BUTTON& button : buttons) button = MESSAGEBOX_BUTTON();
    lines[0] = WSTRING();
    lines[1] = WSTRING();
}

// Lines count from 1 as in MESSAGEBOX::GetLine; another number is ignored here and reads as an
// empty text below.
void MESSAGEBOX_TEMPLATE::SetLine(int32_t line, WSTRING text) {
    if (line == 1 || line == 2) lines[line - 1] = std::move(text);
}

WSTRING MESSAGEBOX_TEMPLATE::GetLine(int32_t line) const {
    return line == 1 || line == 2 ? lines[line - 1] : WSTRING();
}
