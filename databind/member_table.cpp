/*
 * Finds a model factory by member name in a sorted array that each table builds on first use.
 * Building merges the table's own definitions with those of its base and registers the table, so
 * that its array is freed at exit. Releasing returns a table to the unbuilt state, and a later
 * query builds it again. No lock is taken.
 */
#include "databind/member_table.h"

#include "databind/sorted_name_vector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A function-local static exists from its first use, whatever the order of static initialization.
std::vector<MEMBER_TABLE*>& Tables() {
    static std::vector<MEMBER_TABLE*> tables;
    return tables;
}

void ReleaseAtExit() { MEMBER_TABLE_REGISTRY::ReleaseAll(); }

}  // namespace

bool MEMBER_TABLE::CreateMember(void* owner, const char* name, int32_t length, IMODEL** model, bool* isNew) {
    if (!built_) Build();
    int32_t index;
    // On a miss neither output is written.
    if (!SortedNameVectorFindSpan(entries_, count_, name, length, &index)) return false;
    *isNew = false;
    *model = entries_[index].factory(owner, isNew);
    return true;
}

int32_t MEMBER_TABLE::GetCount() {
    if (!built_) Build();
    return count_;
}

const MEMBER_TABLE::ENTRY& MEMBER_TABLE::GetAt(int32_t index) {
    if (!built_) Build();
    // The index is not checked, and the reference is valid only until Release.
    return entries_[index];
}

void MEMBER_TABLE::Release() {
    delete[] entries_;
    entries_ = nullptr;
    count_ = 0;
    built_ = false;
}

void MEMBER_TABLE::Build() {
    // Asking the base for its count builds it first, and so on up the chain.
    const int32_t baseCount = base_ != nullptr ? base_->GetCount() : 0;
    const int32_t total = defCount_ + baseCount;
    ENTRY* entries = total > 0 ? new ENTRY[size_t(total)] : nullptr;
    for (int32_t i = 0; i < defCount_; ++i) entries[i] = ENTRY{CSTRING::ConstructLiteral(defs_[i].name), defs_[i].factory};
    for (int32_t i = 0; i < baseCount; ++i) entries[defCount_ + i] = base_->GetAt(i);
    // The sort must be stable: own entries were placed first and have to stay ahead of base
    // entries with the same name.
    std::stable_sort(entries, entries + total, [](const ENTRY& a, const ENTRY& b) {
        return std::strcmp(a.name.GetText(), b.name.GetText()) < 0;
    });
    // A name given by the table itself hides the same name of its base.
    int32_t kept = 0;
    for (int32_t i = 0; i < total; ++i) {
        if (kept > 0 && std::strcmp(entries[kept - 1].name.GetText(), entries[i].name.GetText()) == 0) continue;
        if (kept != i) entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries_ = entries;
    count_ = kept;
    built_ = true;
    MEMBER_TABLE_REGISTRY::Add(this);
}

void MEMBER_TABLE_REGISTRY::Add(MEMBER_TABLE* table) {
    std::vector<MEMBER_TABLE*>& tables = Tables();
    // The list exists before the handler is registered, so it is still
    // alive when the handler runs.
    static const bool atExit = std::atexit(ReleaseAtExit) == 0;
    (void)atExit;
    tables.push_back(table);
}

void MEMBER_TABLE_REGISTRY::ReleaseAll() {
    std::vector<MEMBER_TABLE*>& tables = Tables();
    // Release leaves the list alone, so it can be walked here and cleared afterwards.
    for (MEMBER_TABLE* table : tables) table->Release();
    tables.clear();
}

int32_t MEMBER_TABLE_REGISTRY::GetCount() { return int32_t(Tables().size()); }
