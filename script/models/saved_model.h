// SAVED_MODEL: a script value model that mirrors one configuration key, so
// that its value survives a restart. The key's section is the path of the
// model's parent node ("lua.settings") and the key its name ("volume"),
// both lower-cased. The model loads the key when it is made and again on
// the first read after the configuration's change counter moved, and
// writes every change of its value to the key at once; a load never writes.
//
//     SAVED_INT_MODEL* m = new SAVED_INT_MODEL();
//     if (!m->Init(GetSysConfig(), registry->GetRoot(), u"lua.settings", u"Volume", 5, true)) delete m;
//
// Without a configuration server it is a plain value model. The counter is
// 8 bits wide like the configuration's: a move of exactly 256 goes
// unnoticed. The configuration lock is held only for a read or a write,
// never while the change hook or a viewer runs. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "script/models/lua_script_model.h"

#include <cstdint>

class MODEL_NODE;
class SYSCONFIG;

template <typename BASE>
class SAVED_MODEL : public BASE, public LUA_SCRIPT_MODEL {
public:
    using T = typename BASE::T;

    SAVED_MODEL() = default;
    ~SAVED_MODEL() override = default;

    bool IsProxy() const override { return false; }
    bool IsSaved() const override { return true; }

    // Called once after construction. Takes the default (told to the hook
    // and the viewers, never written), attaches the model as child `name`
    // of the registry's node at `parentPath` without passing ownership,
    // lower-cases section and key when asked, then loads. False when no
    // such node was found: the model is attached nowhere.
    bool Init(SYSCONFIG* config, MODEL_NODE* registryRoot, const WSTRING& parentPath, const WSTRING& name,
              MODEL_ARG<T> defaultValue, bool lowerCase);

    // Reads the key (making the section when missing); a found value that
    // differs is stored and told, not written back. Remembers the counter.
    void Load();
    // Writes the value to the key and remembers the counter; nothing for an
    // empty key.
    void Store();

    // Loads first when the configuration's counter moved.
    T Get() override;
    // Store, then the hook and the viewers.
    void NotifyViewers() override;

    const CSTRING& GetSection() const { return section_; }
    const CSTRING& GetKey() const { return key_; }

private:
    // Stores a value that differs and tells the hook and the viewers.
    void Adopt(MODEL_ARG<T> value);

    CSTRING section_;
    CSTRING key_;
    uint8_t counter_ = 0;
    SYSCONFIG* config_ = nullptr;
};

typedef SAVED_MODEL<BOOL_VALUE_MODEL> SAVED_BOOL_MODEL;
typedef SAVED_MODEL<INT_VALUE_MODEL> SAVED_INT_MODEL;
typedef SAVED_MODEL<QWORD_VALUE_MODEL> SAVED_QWORD_MODEL;
typedef SAVED_MODEL<DOUBLE_VALUE_MODEL> SAVED_DOUBLE_MODEL;
typedef SAVED_MODEL<CSTRING_VALUE_MODEL> SAVED_CSTRING_MODEL;
typedef SAVED_MODEL<WSTRING_VALUE_MODEL> SAVED_WSTRING_MODEL;
typedef SAVED_MODEL<DATE_VALUE_MODEL> SAVED_DATE_MODEL;
typedef SAVED_MODEL<TIME_VALUE_MODEL> SAVED_TIME_MODEL;
typedef SAVED_MODEL<TIMESPAN_VALUE_MODEL> SAVED_TIMESPAN_MODEL;
// The coordinate set of the script coordinate models: "valid" follows a
// set, never a load.
typedef SAVED_MODEL<LUA_SCRIPT_GCOOR_SET<GCOOR_VALUE_MODEL>> SAVED_GCOOR_MODEL;

extern template class SAVED_MODEL<BOOL_VALUE_MODEL>;
extern template class SAVED_MODEL<INT_VALUE_MODEL>;
extern template class SAVED_MODEL<QWORD_VALUE_MODEL>;
extern template class SAVED_MODEL<DOUBLE_VALUE_MODEL>;
extern template class SAVED_MODEL<CSTRING_VALUE_MODEL>;
extern template class SAVED_MODEL<WSTRING_VALUE_MODEL>;
extern template class SAVED_MODEL<DATE_VALUE_MODEL>;
extern template class SAVED_MODEL<TIME_VALUE_MODEL>;
extern template class SAVED_MODEL<TIMESPAN_VALUE_MODEL>;
extern template class SAVED_MODEL<LUA_SCRIPT_GCOOR_SET<GCOOR_VALUE_MODEL>>;
