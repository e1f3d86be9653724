// USERLIST_COLUMNS: the column table of a user list. Each column has a
// value type (shared with the user-list service, never owned here), a
// name and a name atom; two indexes find a column by name (byte order) or
// by atom. A name declared a second time moves both index entries to the
// new column: the earlier column stays in place, reachable by position
// only.
//
// The table also owns the list's defaults record, which gives the value
// of a column that a row does not supply:
// - USERLIST_VALUE_DEFAULTS, from the `default` tag of a definition: a
//   run-time value per column, made into a model by the column's type;
// - USERLIST_TEXT_DEFAULTS, from the "=" defaults of a list
//   definition: a text per column, parsed by the column's type.
// A column without an entry, or a table without a record, gets its type's
// value for an empty text. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/variant.h"
#include "ui/description/values/tagged_model.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class VALUE_KIND;

// The model an empty text gives for the type (owned by the caller).
TAGGED_MODEL MakeEmptyValue(VALUE_KIND& type);

class USERLIST_DEFAULTS {
public:
    virtual ~USERLIST_DEFAULTS() = default;
    // The default model of the column (owned by the caller).
    virtual TAGGED_MODEL MakeDefault(VALUE_KIND& type, int32_t column) const = 0;
};

class USERLIST_VALUE_DEFAULTS : public USERLIST_DEFAULTS {
public:
    ~USERLIST_VALUE_DEFAULTS() override;
    // A copy of the value under the column; a later value replaces it.
    void Set(int32_t column, const VARIANT& value);
    TAGGED_MODEL MakeDefault(VALUE_KIND& type, int32_t column) const override;

private:
    std::vector<std::pair<int32_t, VARIANT>> entries_;   // by column
};

class USERLIST_TEXT_DEFAULTS : public USERLIST_DEFAULTS {
public:
    // The text under the column; a later text replaces it.
    void Set(int32_t column, const CSTRING& text);
    TAGGED_MODEL MakeDefault(VALUE_KIND& type, int32_t column) const override;

private:
    std::vector<std::pair<int32_t, CSTRING>> entries_;   // by column
};

class USERLIST_COLUMNS {
public:
    USERLIST_COLUMNS() = default;
    USERLIST_COLUMNS(const USERLIST_COLUMNS&) = delete;
    USERLIST_COLUMNS& operator=(const USERLIST_COLUMNS&) = delete;
    // The defaults record first, then the columns.
    ~USERLIST_COLUMNS();

    // Appends a column; atom 0 interns the name. Answers its index.
    int32_t Add(VALUE_KIND* type, const char* name, int32_t length, uint32_t atom);

    // The column of that name or atom, or -1. A requested kind (not 0)
    // rejects a column whose type makes another kind, unless the type's
    // kind is 0 (any).
    int32_t FindByName(const char* name, int32_t length, int32_t kind = 0) const;
    int32_t FindByAtom(uint32_t atom, int32_t kind = 0) const;

    int32_t GetCount() const { return int32_t(columns_.size()); }
    // Null outside the columns.
    VALUE_KIND* GetType(int32_t column) const;
    const CSTRING& GetName(int32_t column) const { return columns_[size_t(column)].name; }
    uint32_t GetAtom(int32_t column) const { return columns_[size_t(column)].atom; }

    // Replaces (and destroys) the defaults record; null removes it.
    void SetDefaults(std::unique_ptr<USERLIST_DEFAULTS> defaults);
    const USERLIST_DEFAULTS* GetDefaults() const { return defaults_.get(); }
    // The column's default model (owned by the caller); nothing outside
    // the columns.
    TAGGED_MODEL MakeDefault(int32_t column) const;

private:
    struct COLUMN {
        VALUE_KIND* type;
        CSTRING name;
        uint32_t atom;
    };
    bool KindFits(int32_t column, int32_t kind) const;

    std::vector<COLUMN> columns_;
    std::vector<std::pair<CSTRING, int32_t>> byName_;   // strcmp order
    std::vector<std::pair<uint32_t, int32_t>> byAtom_;  // unsigned order
    std::unique_ptr<USERLIST_DEFAULTS> defaults_;
};
