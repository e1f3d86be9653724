/*
 * Keeps script values in step with configuration keys. A change set by a script reaches
 * NotifyViewers, which writes the key before the viewers hear of it; a read goes through Get,
 * which reloads first when the configuration's change count differs from counter_. Adopt is the
 * path for values that must not be written: the default and what a load finds. Init has to run
 * first, since it sets the key, the section and the configuration that the others use.
 */
#include "script/models/saved_model.h"

#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "config/config_tree_node.h"
#include "config/sysconfig.h"
#include "databind/model_node.h"

#include <cstring>

namespace {

// The typed pair of configuration operations of each kind.
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, bool& v) { return s->GetBool(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, int32_t& v) { return s->GetInt(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, uint64_t& v) { return s->GetUInt64(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, double& v) { return s->GetDouble(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, CSTRING& v) { return s->GetNarrowString(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, WSTRING& v) { return s->GetString(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, DATETYPE& v) { return s->GetDate(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, TIMETYPE& v) { return s->GetTime(key, v); }
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, GCOOR& v) { return s->GetCoordinate(key, v); }
// A time span is kept as a plain 64-bit integer, so it goes through GetInt64. When the key is not
// found, v keeps its value.
bool ReadSetting(SETTINGS_STORE* s, const WSTRING& key, TIMESPAN& v) {
    int64_t span = v.value;
    if (!s->GetInt64(key, span)) return false;
    v = TIMESPAN(span);
    return true;
}

// The overload is picked by the type of the model's value, so a new kind of model needs its own
// ReadSetting, WriteSetting and Differs.
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, bool v) { s->SetBool(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, int32_t v) { s->SetInt(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, uint64_t v) { s->SetUInt64(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, double v) { s->SetDouble(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, const CSTRING& v) { s->SetNarrowString(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, const WSTRING& v) { s->SetString(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, const DATETYPE& v) { s->SetDate(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, const TIMETYPE& v) { s->SetTime(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, const GCOOR& v) { s->SetCoordinate(key, v); }
void WriteSetting(SETTINGS_STORE* s, const WSTRING& key, const TIMESPAN& v) { s->SetInt64(key, v.value); }

// Whether a loaded value is a change: each type's own comparison.
bool Differs(bool a, bool b) { return a != b; }
bool Differs(int32_t a, int32_t b) { return a != b; }
bool Differs(uint64_t a, uint64_t b) { return a != b; }
bool Differs(double a, double b) { return a != b; }
bool Differs(const CSTRING& a, const CSTRING& b) { return std::strcmp(a.GetText(), b.GetText()) != 0; }
bool Differs(const WSTRING& a, const WSTRING& b) { return a.Compare(b.GetText()) != 0; }
bool Differs(const DATETYPE& a, const DATETYPE& b) { return a.GetPacked() != b.GetPacked(); }
bool Differs(const TIMETYPE& a, const TIMETYPE& b) { return a.value != b.value; }
bool Differs(const TIMESPAN& a, const TIMESPAN& b) { return a.value != b.value; }
bool Differs(const GCOOR& a, const GCOOR& b) { return a.latitude != b.latitude || a.longitude != b.longitude; }

}  // namespace

// The order of steps matters: the default is taken before Load, so a found key overrides it. With
// default 5 and a stored 8 the model goes to 5, then to 8; with no stored key it stays at 5 and
// nothing is written.
template <typename BASE>
bool SAVED_MODEL<BASE>::Init(SYSCONFIG* config, MODEL_NODE* registryRoot, const WSTRING& parentPath,
                             const WSTRING& name, MODEL_ARG<T> defaultValue, bool lowerCase) {
    key_ = WideToLatin1(name);
    section_ = WideToLatin1(parentPath);
    config_ = config;
    counter_ = 0;
    if (Differs(defaultValue, this->value_)) Adopt(defaultValue);
    MODEL_NODE* parent = nullptr;
    if (registryRoot != nullptr) {
        parent = dynamic_cast<MODEL_NODE*>(
            registryRoot->GetMember(MODEL_KIND_NODE, section_.GetText(), section_.GetLength()));
    }
    // Attached under the name as it was given: "Volume" stays the child's name, while the key
    // becomes "volume" below. Lower-casing earlier would also change the path used for the search
    // above.
    if (parent != nullptr) parent->SetChildByName(this, key_);
    if (lowerCase) {
        key_.MakeLower();
        section_.MakeLower();
    }
    // Loads even when no parent was found; the result tells only whether the model was attached.
    Load();
    return parent != nullptr;
}

// Callers check with Differs first; Adopt itself tells the hook and viewers whatever the value is.
template <typename BASE>
void SAVED_MODEL<BASE>::Adopt(MODEL_ARG<T> value) {
    this->value_ = value;
    this->TellHook();
    // The qualified call passes by this class's own NotifyViewers, which would write the value
    // just loaded back to the key.
    IMODEL::NotifyViewers();
}

template <typename BASE>
void SAVED_MODEL<BASE>::Load() {
    if (config_ == nullptr) return;
    // Starts from the current value, so a read that finds nothing leaves a usable value behind.
    T read = this->value_;
    bool found = false;
    {
        // The inner block ends the lock before Adopt runs the hook and viewers, which may be slow
        // or use the configuration themselves.
        CONFIG_TREE_GUARD view = config_->LockTree();
        SETTINGS_STORE* section = view.GetRoot()->GetSubSection(WidenLatin1(section_), true);
        if (section != nullptr) found = ReadSetting(section, WidenLatin1(key_), read);
    }
    if (found && Differs(read, this->value_)) Adopt(read);
    CONFIG_TREE_GUARD view = config_->LockTree();
    counter_ = view.GetRoot()->GetChangeCount();
}

// Needs a key, so a change told before Init writes nothing.
template <typename BASE>
void SAVED_MODEL<BASE>::Store() {
    if (config_ == nullptr || key_.GetLength() == 0) return;
    CONFIG_TREE_GUARD view = config_->LockTree();
    SETTINGS_STORE* section = view.GetRoot()->GetSubSection(WidenLatin1(section_), true);
    if (section == nullptr) return;
    // Taken before the write: if the write moves the count, the next Get loads once more, and a
    // key that reads back the same value tells nobody.
    counter_ = view.GetRoot()->GetChangeCount();
    WriteSetting(section, WidenLatin1(key_), this->value_);
}

template <typename BASE>
typename SAVED_MODEL<BASE>::T SAVED_MODEL<BASE>::Get() {
    if (config_ != nullptr) {
        bool moved = false;
        {
            CONFIG_TREE_GUARD view = config_->LockTree();
            // Compared for inequality, not order, because the count wraps: a step from 255 to 0 is
            // a move too.
            moved = view.GetRoot()->GetChangeCount() != counter_;
        }
        // Called after the guard above has ended, as Load takes the lock itself. It may run the
        // hook and the viewers, so a plain read can notify.
        if (moved) Load();
    }
    return this->value_;
}

// The write comes first: otherwise a viewer calling Get after the count had moved would load the
// old key over the new value.
template <typename BASE>
void SAVED_MODEL<BASE>::NotifyViewers() {
    Store();
    BASE::NotifyViewers();
}

// The template bodies live in this file alone, so a new kind needs an instantiation here and an
// extern declaration in the header, or its users fail to link.
template class SAVED_MODEL<BOOL_VALUE_MODEL>;
template class SAVED_MODEL<INT_VALUE_MODEL>;
template class SAVED_MODEL<QWORD_VALUE_MODEL>;
template class SAVED_MODEL<DOUBLE_VALUE_MODEL>;
template class SAVED_MODEL<CSTRING_VALUE_MODEL>;
template class SAVED_MODEL<WSTRING_VALUE_MODEL>;
template class SAVED_MODEL<DATE_VALUE_MODEL>;
template class SAVED_MODEL<TIME_VALUE_MODEL>;
template class SAVED_MODEL<TIMESPAN_VALUE_MODEL>;
template class SAVED_MODEL<LUA_SCRIPT_GCOOR_SET<GCOOR_VALUE_MODEL>>;
