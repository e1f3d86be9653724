/*
 * Keeps a value model in step with one configuration key. Init sets the default, publishes the
 * model and loads the key; after that Get compares change counts to decide on a reload, and
 * NotifyViewers saves before passing the news on. Values that come from the configuration are
 * announced through IMODEL::NotifyViewers, which bypasses the saving override.
 */
#include "config/config_models.h"

#include "basic/text_types.h"
#include "config/config_tree_node.h"
#include "config/sysconfig.h"
#include "databind/model_node.h"
#include "kvcore/interface/isysmodel.h"

#include <cstring>

namespace {

// A section or key name widened byte by byte.

bool ReadValue(SETTINGS_STORE* section, const WSTRING& key, bool& value) { return section->GetBool(key, value); }
bool ReadValue(SETTINGS_STORE* section, const WSTRING& key, int32_t& value) { return section->GetInt(key, value); }
bool ReadValue(SETTINGS_STORE* section, const WSTRING& key, WSTRING& value) { return section->GetString(key, value); }

// Overloads on the value type let the template call the right store method without knowing the
// type itself.
void WriteValue(SETTINGS_STORE* section, const WSTRING& key, bool value) { section->SetBool(key, value); }
void WriteValue(SETTINGS_STORE* section, const WSTRING& key, int32_t value) { section->SetInt(key, value); }
void WriteValue(SETTINGS_STORE* section, const WSTRING& key, const WSTRING& value) { section->SetString(key, value); }

bool SameValue(bool a, bool b) { return a == b; }
bool SameValue(int32_t a, int32_t b) { return a == b; }
bool SameValue(const WSTRING& a, const WSTRING& b) { return a.Compare(b.GetText()) == 0; }

// The registry's node of the section, or null.
MODEL_NODE* SectionNode(const CSTRING& section) {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr || section.GetLength() == 0) return nullptr;
    IMODEL* node = registry->GetRoot()->GetMember(MODEL_KIND_NODE, section.GetText(), section.GetLength());
    // A member that is not a MODEL_NODE gives null here, and the callers then treat the section as
    // unknown.
    return dynamic_cast<MODEL_NODE*>(node);
}

}  // namespace

template <typename BASE>
CONFIG_VALUE_MODEL<BASE>::CONFIG_VALUE_MODEL() : changeCount_(0), bound_(false) {}

template <typename BASE>
CONFIG_VALUE_MODEL<BASE>::~CONFIG_VALUE_MODEL() {
    // The node is looked up by name again instead of being kept, so a missing registry or section
    // just skips the removal.
    if (MODEL_NODE* node = SectionNode(section_)) node->RemoveChildModel(this);
}

template <typename BASE>
void CONFIG_VALUE_MODEL<BASE>::Init(const char* section, const char* key, MODEL_ARG<T> defaultValue) {
    section_ = CSTRING::ConstructCopy(section);
    key_ = CSTRING::ConstructCopy(key);
    changeCount_ = 0;
    // Decided once: a server that appears after Init does not bind the model.
    bound_ = GetSysConfig() != nullptr;
    if (!SameValue(defaultValue, this->value_)) {
        this->value_ = defaultValue;
        // The qualified call below keeps the default from being written over a stored value before
        // Load has read it.
        this->TellHook();
        IMODEL::NotifyViewers();
    }
    if (key_.GetLength() > 0) {
        if (MODEL_NODE* node = SectionNode(section_)) node->SetChild(this, key_.GetText());
    }
    Load();
}

template <typename BASE>
void CONFIG_VALUE_MODEL<BASE>::Load() {
    SYSCONFIG* server = bound_ ? GetSysConfig() : nullptr;
    if (server == nullptr) return;
    // Starts as the current value, and is used only when the key was found.
    T read = this->value_;
    bool found = false;
    {
        CONFIG_TREE_GUARD view = server->LockTree();
        SETTINGS_STORE* section = view.GetRoot()->GetSubSection(WidenLatin1(section_), true);
        if (section != nullptr) found = ReadValue(section, WidenLatin1(key_), read);
    }
    if (found && !SameValue(read, this->value_)) {
        this->value_ = read;
        this->TellHook();
        IMODEL::NotifyViewers();
    }
    CONFIG_TREE_GUARD view = server->LockTree();
    changeCount_ = view.GetRoot()->GetChangeCount();
}

template <typename BASE>
void CONFIG_VALUE_MODEL<BASE>::Save() {
    if (key_.GetLength() == 0) return;
    SYSCONFIG* server = bound_ ? GetSysConfig() : nullptr;
    if (server == nullptr) return;
    CONFIG_TREE_GUARD view = server->LockTree();
    SETTINGS_STORE* section = view.GetRoot()->GetSubSection(WidenLatin1(section_), true);
    if (section == nullptr) return;
    // Because the count predates the write, a write that moves it makes the next Get reload the
    // key.
    changeCount_ = view.GetRoot()->GetChangeCount();
    WriteValue(section, WidenLatin1(key_), this->value_);
}

template <typename BASE>
typename CONFIG_VALUE_MODEL<BASE>::T CONFIG_VALUE_MODEL<BASE>::Get() {
    SYSCONFIG* server = bound_ ? GetSysConfig() : nullptr;
    if (server != nullptr) {
        bool moved = false;
        {
            // The inner block releases the guard before Load, which locks the tree itself.
            CONFIG_TREE_GUARD view = server->LockTree();
            moved = view.GetRoot()->GetChangeCount() != changeCount_;
        }
        if (moved) Load();
    }
    return this->value_;
}

template <typename BASE>
void CONFIG_VALUE_MODEL<BASE>::NotifyViewers() {
    if (bound_) Save();
    BASE::NotifyViewers();
}

// The member bodies exist only in this file, so a further base class needs a line here and in the
// header, plus overloads above if its value type is new.
template class CONFIG_VALUE_MODEL<BOOL_VALUE_MODEL>;
template class CONFIG_VALUE_MODEL<INT_VALUE_MODEL>;
template class CONFIG_VALUE_MODEL<WSTRING_VALUE_MODEL>;
template class CONFIG_VALUE_MODEL<RANGED_INT_MODEL>;
