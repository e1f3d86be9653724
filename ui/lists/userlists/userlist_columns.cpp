/*
 * Keeps the columns in the order they were added, with two sorted indexes beside them, from name
 * and from atom to column number, that the lookups search by halves. The defaults records are
 * sorted by column number in the same way. These searches hold as long as new entries go in at
 * their lower bound. MakeDefault joins the two parts: it takes the column's type and lets the
 * record, if there is one, make the value.
 */
#include "ui/lists/userlists/userlist_columns.h"

#include "basic/atom_table.h"
#include "ui/description/values/value_kind.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte order of a stored name against a counted one.
int CompareName(const CSTRING& stored, const char* name, int32_t length) {
    const int32_t storedLength = stored.GetLength();
    // The common bytes decide first, then the length: "ab" against "abc" is equal over 2 bytes and
    // comes first as the shorter. With nothing in common to compare, memcmp is not called, so an
    // empty name's pointer is not used.
    const int32_t common = std::min(storedLength, length);
    const int order = common > 0 ? std::memcmp(stored.GetText(), name, size_t(common)) : 0;
    if (order != 0) return order;
    return storedLength < length ? -1 : (storedLength > length ? 1 : 0);
}

template <typename ENTRIES>
auto LowerBoundByColumn(ENTRIES& entries, int32_t column) {
    return std::lower_bound(entries.begin(), entries.end(), column,
                            [](const auto& entry, int32_t value) { return entry.first < value; });
}

}  // namespace

TAGGED_MODEL MakeEmptyValue(VALUE_KIND& type) { return type.CreateFromText(CSTRING_REF("", 0)); }

// --- Defaults records ---

USERLIST_VALUE_DEFAULTS::~USERLIST_VALUE_DEFAULTS() {
    for (auto& entry : entries_) entry.second.Clear();
}

void USERLIST_VALUE_DEFAULTS::Set(int32_t column, const VARIANT& value) {
    auto at = LowerBoundByColumn(entries_, column);
    // Inserting at the lower bound keeps the entries sorted; a second Set for a column replaces
    // its value.
    if (at == entries_.end() || at->first != column) at = entries_.insert(at, {column, VARIANT()});
    at->second.Assign(value);
    // The source may be a cell of a description node, so the entry takes its own content in order
    // not to depend on it.
    at->second.MakeOwned();
}

TAGGED_MODEL USERLIST_VALUE_DEFAULTS::MakeDefault(VALUE_KIND& type, int32_t column) const {
    auto at = LowerBoundByColumn(entries_, column);
    if (at == entries_.end() || at->first != column) return MakeEmptyValue(type);
    return type.CreateFromValue(at->second);
}

void USERLIST_TEXT_DEFAULTS::Set(int32_t column, const CSTRING& text) {
    auto at = LowerBoundByColumn(entries_, column);
    if (at == entries_.end() || at->first != column) at = entries_.insert(at, {column, CSTRING()});
    at->second = text;
}

TAGGED_MODEL USERLIST_TEXT_DEFAULTS::MakeDefault(VALUE_KIND& type, int32_t column) const {
    auto at = LowerBoundByColumn(entries_, column);
    if (at == entries_.end() || at->first != column) return MakeEmptyValue(type);
    return type.CreateFromText(CSTRING_REF(at->second.GetText(), at->second.GetLength()));
}

// --- Columns ---

USERLIST_COLUMNS::~USERLIST_COLUMNS() { defaults_.reset(); }

int32_t USERLIST_COLUMNS::Add(VALUE_KIND* type, const char* name, int32_t length, uint32_t atom) {
    const int32_t index = GetCount();
    CSTRING text = CSTRING::ConstructFromChars(name, length);
    // Definitions pass atom 0, and the atom is then looked up by the name. If it is still 0, the
    // column is entered in the name index alone.
    if (atom == 0) atom = GetGlobalAtomTable()->GetId(name, length, true, false);
    columns_.push_back({type, text, atom});

    auto named = std::lower_bound(byName_.begin(), byName_.end(), text, [](const auto& entry, const CSTRING& value) {
        return CompareName(entry.first, value.GetText(), value.GetLength()) < 0;
    });
    if (named != byName_.end() && CompareName(named->first, name, length) == 0) {
        // The last column of a name wins: after two columns named "a", 0 and 1, the lookup gives
        // 1, while column 0 can still be reached by its number.
        named->second = index;
    } else {
        byName_.insert(named, {text, index});
    }
    if (atom != 0) {
        auto atAtom = std::lower_bound(byAtom_.begin(), byAtom_.end(), atom,
                                       [](const auto& entry, uint32_t value) { return entry.first < value; });
        if (atAtom != byAtom_.end() && atAtom->first == atom) {
            atAtom->second = index;
        } else {
            byAtom_.insert(atAtom, {atom, index});
        }
    }
    return index;
}

// A kind of 0 fits on either side: asked for, it accepts any column; as the column's own, it suits
// any request.
bool USERLIST_COLUMNS::KindFits(int32_t column, int32_t kind) const {
    if (kind == 0) return true;
    const int32_t own = columns_[size_t(column)].type->GetModelKind();
    return own == kind || own == 0;
}

int32_t USERLIST_COLUMNS::FindByName(const char* name, int32_t length, int32_t kind) const {
    if (name == nullptr || length < 0) return -1;
    // The 0 is a placeholder the comparison ignores; the counted name comes in through the
    // capture, so no CSTRING is built for a lookup.
    auto at = std::lower_bound(byName_.begin(), byName_.end(), 0, [name, length](const auto& entry, int) {
        return CompareName(entry.first, name, length) < 0;
    });
    if (at == byName_.end() || CompareName(at->first, name, length) != 0) return -1;
    // The kind is checked after the search, so an earlier column of the same name and a fitting
    // kind is not tried.
    return KindFits(at->second, kind) ? at->second : -1;
}

int32_t USERLIST_COLUMNS::FindByAtom(uint32_t atom, int32_t kind) const {
    if (atom == 0) return -1;
    auto at = std::lower_bound(byAtom_.begin(), byAtom_.end(), atom,
                               [](const auto& entry, uint32_t value) { return entry.first < value; });
    if (at == byAtom_.end() || at->first != atom) return -1;
    return KindFits(at->second, kind) ? at->second : -1;
}

VALUE_KIND* USERLIST_COLUMNS::GetType(int32_t column) const {
    if (column < 0 || column >= GetCount()) return nullptr;
    return columns_[size_t(column)].type;
}

void USERLIST_COLUMNS::SetDefaults(std::unique_ptr<USERLIST_DEFAULTS> defaults) { defaults_ = std::move(defaults); }

TAGGED_MODEL USERLIST_COLUMNS::MakeDefault(int32_t column) const {
    VALUE_KIND* type = GetType(column);
    if (type == nullptr) return TAGGED_MODEL();
    if (defaults_ == nullptr) return MakeEmptyValue(*type);
    return defaults_->MakeDefault(*type, column);
}
