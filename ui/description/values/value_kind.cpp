/*
 * Keeps value kinds in a vector sorted by name, where a binary search serves both lookup and
 * insertion. Each entry packs the kind's address and an ownership bit into one word, and
 * registration keeps that bit on at most one entry per kind, so the destructor deletes no kind
 * twice. The default field reader and the two free helpers bring other text forms to the kind's
 * own virtual methods.
 */
#include "ui/description/values/value_kind.h"

#include "basic/field_text.h"
#include "ui/description/values/value_kinds.h"

#include <cstring>

void VALUE_KIND::ReleaseModel(IMODEL* /*model*/) {}

// The taken string lives only until this returns, so a kind must copy any text its model keeps.
TAGGED_MODEL VALUE_KIND::CreateFromField(TEXT_BUFFER& field) {
    const CSTRING text = field.TakeString();
    return CreateFromText(CSTRING_REF(text.GetText(), text.GetLength()));
}

VALUE_KIND_REGISTRY::VALUE_KIND_REGISTRY(bool standardKinds) {
    if (standardKinds) RegisterStandardValueKinds(*this);
}

VALUE_KIND_REGISTRY::~VALUE_KIND_REGISTRY() {
    for (ENTRY& entry : entries_) {
        if ((entry.kindWord & OWNS) != 0) delete KindOf(entry.kindWord);
    }
}

// Halves the range [low, high) until the name is met or the range is empty; `low` is then the
// first entry that sorts after the name. With "bool", "int", "str", a search for "in" ends at 1,
// just before "int".
int32_t VALUE_KIND_REGISTRY::Search(const char* name, int32_t length, bool* found) const {
    int32_t low = 0;
    int32_t high = int32_t(entries_.size());
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        const CSTRING& stored = entries_[size_t(middle)].name;
        const int32_t storedLength = stored.GetLength();
        const int32_t common = storedLength < length ? storedLength : length;
        int order = std::memcmp(stored.GetText(), name, size_t(common));
        // On equal common bytes the shorter name sorts first, as strcmp would have it, so "str"
        // stands before "string".
        if (order == 0) order = storedLength < length ? -1 : (storedLength > length ? 1 : 0);
        if (order == 0) {
            *found = true;
            return middle;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *found = false;
    return low;
}

VALUE_KIND_REGISTRY::ENTRY* VALUE_KIND_REGISTRY::FirstEntryOf(const VALUE_KIND* kind) {
    for (ENTRY& entry : entries_) {
        if (KindOf(entry.kindWord) == kind) return &entry;
    }
    return nullptr;
}

bool VALUE_KIND_REGISTRY::IsOwnedByAnEntry(const VALUE_KIND* kind) const {
    for (const ENTRY& entry : entries_) {
        if (KindOf(entry.kindWord) == kind && (entry.kindWord & OWNS) != 0) return true;
    }
    return false;
}

// After a false answer to an owned registration the kind may already be destroyed, so the caller
// must not use it further.
bool VALUE_KIND_REGISTRY::Register(VALUE_KIND* kind, const char* name, bool owns) {
    if (kind == nullptr) return false;
    if (name == nullptr || *name == 0) name = kind->GetTypeName();
    const int32_t length = int32_t(std::strlen(name));
    bool found = false;
    const int32_t index = Search(name, length, &found);
    if (found) {
        if (owns && !IsOwnedByAnEntry(kind)) {
            // Nobody may lose the kind: it stays with an entry that holds it
            // or goes now.
            ENTRY* holder = FirstEntryOf(kind);
            if (holder != nullptr) {
                holder->kindWord |= OWNS;
            } else {
                delete kind;
            }
        }
        return false;
    }
    // A kind has one owning entry only.
    if (owns && IsOwnedByAnEntry(kind)) owns = false;
    ENTRY entry{CSTRING::ConstructFromChars(name, length), reinterpret_cast<uintptr_t>(kind) | (owns ? OWNS : 0)};
    // Inserting at the index from Search keeps the order that the binary search depends on.
    entries_.insert(entries_.begin() + index, std::move(entry));
    return true;
}

// An empty name finds nothing here; reading it as "wstr" is left to the cell model.
VALUE_KIND* VALUE_KIND_REGISTRY::Find(const char* name, int32_t length) const {
    if (name == nullptr || length <= 0) return nullptr;
    bool found = false;
    const int32_t index = Search(name, length, &found);
    return found ? KindOf(entries_[size_t(index)].kindWord) : nullptr;
}

VALUE_KIND* VALUE_KIND_REGISTRY::Find(const char* name) const {
    return name != nullptr ? Find(name, int32_t(std::strlen(name))) : nullptr;
}

TAGGED_MODEL CreateModelFromText(VALUE_KIND& kind, const char* text) {
    if (text == nullptr) text = "";
    return kind.CreateFromText(CSTRING_REF(text, int32_t(std::strlen(text))));
}

WSTRING FormatModelValue(VALUE_KIND& kind, IMODEL* model) {
    INLINE_WCHAR_RANGE<64> out;
    kind.FormatValue(model, out);
    return WSTRING::ConstructFromChars(out.GetBegin(), out.GetLength());
}
