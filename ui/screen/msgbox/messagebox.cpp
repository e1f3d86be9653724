#include "ui/screen/msgbox/messagebox.h"

#include "basic/atom_table.h"
#include "basic/variant_list.h"
#include "ui/description/variant_printf.h"
#include "ui/elements/kvui_layer.h"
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
};

const BOX_ATOMS& Atoms() {
    static const BOX_ATOMS atoms;
    return atoms;
}

DYNAMIC_OBJECT* ObjectOf(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT && value.GetType() != VT_HOST_OBJECT) return nullptr;
    return value.GetObject();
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

std::string NarrowText(const VARIANT& value) {
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) return value.GetText();
    if (value.GetType() == VT_ATOM) return GetGlobalAtomTable()->GetName(value.GetAtom());
    return std::string();
}

}  // namespace

void MESSAGEBOX_ACTION::operator()() const {
    if (DYNAMIC_OBJECT* object = object_.Get()) {
        DYNAMIC_OBJECT_REF held(object);
        DYNAMIC_OBJECT::InvokeNoArgs(object);
    }
}

int32_t NextMessageBoxIdAfter(int32_t counter) {
    // counter + 1 in unsigned arithmetic: no signed overflow.
    const uint32_t next = uint32_t(counter) + 1u;
    return next == 0 || next > 0x7FFFFFFFu ? 1 : int32_t(next);
}

void SetMessageBoxIdCounter(int32_t counter) { g_idCounter = counter; }

MESSAGEBOX::MESSAGEBOX(KVUI_MSGBOX_MANAGER* manager)
    : DYNAMIC_OBJECT(KIND), manager_(manager), id_(NextMessageBoxIdAfter(g_idCounter)) {
    g_idCounter = id_;
    if (manager != nullptr) layer_.Assign(static_cast<DYNAMIC_OBJECT*>(manager->GetDefaultLayer()));
}

MESSAGEBOX::~MESSAGEBOX() = default;

MESSAGEBOX* MESSAGEBOX::FromScriptObject(KVUI_MSGBOX_MANAGER* manager, DYNAMIC_OBJECT& script) {
    auto* box = new MESSAGEBOX(manager);
    box->ReadFromObject(script);
    box->SetDefaultButtonTexts();
    return box;
}

void MESSAGEBOX::ReadFromObject(DYNAMIC_OBJECT& script) {
    const BOX_ATOMS& atoms = Atoms();
    std::unique_ptr<MEMBER_ITERATOR> members(script.CreateIterator());
    for (; members != nullptr && members->HasItem(); members->Next()) {
        uint32_t name = 0;
        members->Key(name);
        VARIANT value;
        members->Current(value);
        if (name == atoms.timeout) {
            timeout_ = value.AsInt();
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
            if (!ForEachItem(value, [this](const VARIANT& tag) { AddTag(NarrowText(tag)); })) AddTag(NarrowText(value));
        } else if (name == atoms.model) {
            if (value.GetType() == VT_MODEL_PATH || value.GetType() == VT_MODEL || value.GetType() == VT_TEXT) {
                model_.Assign(value);
            }
        } else if (name == atoms.title) {
            title_ = NarrowText(value);
        } else if (name == atoms.layer) {
            DYNAMIC_OBJECT* layer = ObjectOf(value);
            if (layer != nullptr && layer->GetKind() == LAYER_KIND) layer_.Assign(layer);
        }
        value.Clear();
    }
    if (tags_.empty()) AddTag("def");
}

void MESSAGEBOX::AddLine(const VARIANT& value) {
    if (ForEachItem(value, [this](const VARIANT& item) { AddLine(item); })) return;
    if (lineCount_ >= 2) return;
    lines_[lineCount_++] = DisplayText(value);
}

void MESSAGEBOX::AddButtonsFrom(const VARIANT& value) {
    ForEachItem(value, [this](const VARIANT& item) { AddButtonFrom(item); });
}

void MESSAGEBOX::AddButtonFrom(const VARIANT& value) {
    std::vector<VARIANT> items;
    if (!ForEachItem(value, [&items](const VARIANT& item) {
            items.emplace_back();
            items.back().Assign(item);
        })) {
        return;
    }
    AddButton(items.data(), int32_t(items.size()));
    for (VARIANT& item : items) item.Clear();
}

void MESSAGEBOX::AddButton(const VARIANT* items, int32_t count) {
    if (buttons_.size() >= MAX_BUTTONS) return;
    MESSAGEBOX_BUTTON button;
    if (count > 0) {
        if (DYNAMIC_OBJECT* action = ObjectOf(items[0])) button.action = std::make_shared<MESSAGEBOX_ACTION>(action);
    }
    if (count > 1) {
        button.text = DisplayText(items[1]);
        if (items[1].GetType() == VT_TEXT) button.name = NarrowText(items[1]);
    }
    if (count > 2 && !NarrowText(items[2]).empty()) button.name = NarrowText(items[2]);
    if (count > 3) button.extra = NarrowText(items[3]);
    if (count > 4) button.number = items[4].AsInt();
    buttons_.push_back(std::move(button));
}

void MESSAGEBOX::SetDefaultButtonTexts() {
    auto fill = [](MESSAGEBOX_BUTTON& button, const char* word) {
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

void MESSAGEBOX::AddTag(const std::string& tag) {
    if (tag.empty()) return;
    auto at = std::lower_bound(tags_.begin(), tags_.end(), tag);
    if (at == tags_.end() || *at != tag) tags_.insert(at, tag);
}

KVUI_LAYER* MESSAGEBOX::GetLayer() const {
    DYNAMIC_OBJECT* layer = layer_.Get();
    return layer != nullptr && layer->GetKind() == LAYER_KIND ? static_cast<KVUI_LAYER*>(layer) : nullptr;
}

IMODEL* MESSAGEBOX::GetModel() { return model_.GetType() == VT_MODEL ? model_.GetModel() : nullptr; }

bool MESSAGEBOX::HasTag(const char* tag) const {
    return tag != nullptr && std::binary_search(tags_.begin(), tags_.end(), std::string(tag));
}

bool MESSAGEBOX::HasTagIn(const std::vector<std::string>& sortedTags) const {
    return std::any_of(tags_.begin(), tags_.end(), [&sortedTags](const std::string& tag) {
        return std::binary_search(sortedTags.begin(), sortedTags.end(), tag);
    });
}

WSTRING MESSAGEBOX::GetLine(int32_t line) const {
    if (line < 1 || line > 2) return WSTRING();
    return lines_[line - 1];
}
