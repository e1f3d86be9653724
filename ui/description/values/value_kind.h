// Value kinds: the small factories that know one type of value of the UI
// description language. A kind makes a data-binding model from the text
// written in a description or a user-list file, or from a run-time value,
// and writes a model's value back in the same text form.
//
// VALUE_KIND_REGISTRY keeps the kinds by name, in strcmp order; one kind
// may stand under several names, and exactly one of its entries owns it.
// The standard registry holds the 23 names the UI knows ("int", "speed",
// "color", "cstr", "str", "wstr", "bool", "double", "qword", "gcoor",
// "date", "time", "datetime", "timespan", "ui", "locstr", "lstr",
// "userdata", "proxy", "proxy_int", "proxy_bool", "proxy_str",
// "proxy_wstr"). Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "ui/description/values/tagged_model.h"

#include <cstdint>
#include <memory>
#include <vector>

class IMODEL;
class TEXT_BUFFER;
class VARIANT;
class WCHAR_RANGE;

class VALUE_KIND {
public:
    VALUE_KIND() = default;
    VALUE_KIND(const VALUE_KIND&) = delete;
    VALUE_KIND& operator=(const VALUE_KIND&) = delete;
    virtual ~VALUE_KIND() = default;

    // A model initialised from the text (not necessarily 0-terminated).
    virtual TAGGED_MODEL CreateFromText(const CSTRING_REF& text) = 0;
    // A model from a run-time value.
    virtual TAGGED_MODEL CreateFromValue(const VARIANT& value) = 0;
    // A model from the current field of a row text, which is consumed; by
    // default the field's narrow text (the low byte of each character)
    // through CreateFromText.
    virtual TAGGED_MODEL CreateFromField(TEXT_BUFFER& field);
    // Called before a model this kind made is dropped; nothing by default.
    virtual void ReleaseModel(IMODEL* model);
    // Appends the model's value in the kind's text form (narrow text
    // widened byte by byte).
    virtual void FormatValue(IMODEL* model, WCHAR_RANGE& out) = 0;
    // The model kind of the models it makes (0: any).
    virtual int32_t GetModelKind() const = 0;
    // The kind's own name.
    virtual const char* GetTypeName() const = 0;
};

class VALUE_KIND_REGISTRY {
public:
    struct ENTRY {
        CSTRING name;
        uintptr_t kindWord;   // address | OWNS
    };
    static constexpr uintptr_t OWNS = 1;

    // With `standardKinds` the 23 registrations of the UI; else empty.
    explicit VALUE_KIND_REGISTRY(bool standardKinds = true);
    // Destroys every kind through its owning entry.
    ~VALUE_KIND_REGISTRY();
    VALUE_KIND_REGISTRY(const VALUE_KIND_REGISTRY&) = delete;
    VALUE_KIND_REGISTRY& operator=(const VALUE_KIND_REGISTRY&) = delete;

    // Enters the kind under the name (null or empty: its own type name) at
    // its sorted place, owning it when `owns` is set. A name that is
    // present keeps its first kind: the answer is then false, and a kind
    // handed over owned that no entry holds is destroyed; one that other
    // entries hold passes its ownership to the first of them.
    bool Register(VALUE_KIND* kind, const char* name, bool owns);
    // The kind of exactly that name, or null.
    VALUE_KIND* Find(const char* name, int32_t length) const;
    VALUE_KIND* Find(const char* name) const;

    const std::vector<ENTRY>& GetEntries() const { return entries_; }

    static VALUE_KIND* KindOf(uintptr_t word) { return reinterpret_cast<VALUE_KIND*>(word & ~OWNS); }

private:
    // The index of the name, or the insertion point with *found false.
    int32_t Search(const char* name, int32_t length, bool* found) const;
    ENTRY* FirstEntryOf(const VALUE_KIND* kind);
    bool IsOwnedByAnEntry(const VALUE_KIND* kind) const;

    std::vector<ENTRY> entries_;
};

// A model made by the kind from a 0-terminated text (null: empty).
TAGGED_MODEL CreateModelFromText(VALUE_KIND& kind, const char* text);
// The kind's text form of the model as wide text (escapes of the field
// text format included).
WSTRING FormatModelValue(VALUE_KIND& kind, IMODEL* model);
