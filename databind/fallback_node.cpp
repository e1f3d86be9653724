/*
 * Routes a path by its first segment, either to a member or to the fallback. GetMember and
 * SetMember share one array sorted by name, and both depend on that order for their search.
 */
#include "databind/fallback_node.h"

#include "databind/model_node.h"
#include "databind/sorted_name_vector.h"

#include <cstring>

IMODEL* FALLBACK_NODE::GetMember(int32_t kind, const char* name, int32_t length) {
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);

    int32_t index;
    if (!SortedNameVectorFindSpan(entries_.data(), int32_t(entries_.size()), head, headLength, &index)) {
        return fallback_ != nullptr ? fallback_->GetMember(kind, name, length) : nullptr;
    }
    IMODEL* child = entries_[size_t(index)].model;
    if (tailLength > 0) return child->GetMember(kind, tail, tailLength);
    const int32_t childKind = child->GetKind();
    if (kind == MODEL_KIND_GENERIC || kind == childKind || childKind == MODEL_KIND_GENERIC) return child;
    return nullptr;
}

void FALLBACK_NODE::SetMember(const char* name, IMODEL* model) {
    const int32_t length = int32_t(std::strlen(name));
    int32_t index;
    const bool found = SortedNameVectorFindSpan(entries_.data(), int32_t(entries_.size()), name, length, &index);
    if (model == nullptr) {
        if (found) entries_.erase(entries_.begin() + index);
        return;
    }
    if (found) {
        entries_[size_t(index)].model = model;
        return;
    }
    // Asks for half as much again plus 2, so full capacities of 0, 2 and 5 request 2, 5 and 9.
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.capacity() + entries_.capacity() / 2 + 2);
    // After a failed search, index is the place where the name belongs, so inserting there keeps
    // the array sorted.
    entries_.insert(entries_.begin() + index, ENTRY{CSTRING::ConstructFromChars(name, length), model});
}
