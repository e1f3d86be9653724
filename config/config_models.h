// Configuration-bound models: value models tied to one key of one section
// of the configuration. Init loads the key, publishes the model in the
// system model registry as <section>.<key> (so the UI reaches it), every
// changed value is written back to the configuration before any viewer
// hears of it, and a read after the configuration changed reloads the key.
//
// Without a configuration server at Init the model keeps its default and
// stays unbound; without a registry, or for a section the registry does
// not know, it stays unpublished. An empty key never writes. The
// configuration lock is held only for the read or the write, never while
// a hook or a viewer runs. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "databind/ranged_int_model.h"
#include "databind/value_models.h"

#include <cstdint>

template <typename BASE>
class CONFIG_VALUE_MODEL : public BASE {
public:
    using T = typename BASE::T;

    CONFIG_VALUE_MODEL();
    // Withdraws the model from its section node while the registry exists.
    ~CONFIG_VALUE_MODEL() override;

    // Called once, right after construction. A default other than the
    // class's is stored and told to the hook and the viewers (nothing is
    // written); then the model is published and loaded.
    void Init(const char* section, const char* key, MODEL_ARG<T> defaultValue);
    // Reads the key (the section is created when missing); a found value
    // that differs is stored and told, not written back. Remembers the
    // configuration's change count.
    void Load();
    // Writes the value under the key and remembers the change count taken
    // before the write.
    void Save();
    // Reloads when the configuration's change count moved, then answers
    // the value.
    T Get() override;
    // Save (when bound), then the hook and the viewers.
    void NotifyViewers() override;

    const CSTRING& GetSection() const { return section_; }
    const CSTRING& GetKey() const { return key_; }
    bool IsBound() const { return bound_; }

private:
    CSTRING section_;
    CSTRING key_;
    uint8_t changeCount_;
    bool bound_;
};

extern template class CONFIG_VALUE_MODEL<BOOL_VALUE_MODEL>;
extern template class CONFIG_VALUE_MODEL<INT_VALUE_MODEL>;
extern template class CONFIG_VALUE_MODEL<WSTRING_VALUE_MODEL>;
extern template class CONFIG_VALUE_MODEL<RANGED_INT_MODEL>;

class CONFIG_BOOL_MODEL : public CONFIG_VALUE_MODEL<BOOL_VALUE_MODEL> {};
class CONFIG_INT_MODEL : public CONFIG_VALUE_MODEL<INT_VALUE_MODEL> {};
class CONFIG_WSTRING_MODEL : public CONFIG_VALUE_MODEL<WSTRING_VALUE_MODEL> {};
// Values loaded from the configuration bypass the range: the owner sets the
// range after Init (a volume: 0 to 255), which clamps a loaded value and
// writes the clamped value back.
class CONFIG_RANGED_INT_MODEL : public CONFIG_VALUE_MODEL<RANGED_INT_MODEL> {};
