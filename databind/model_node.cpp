/*
 * Keeps a sorted array of named child models and resolves dotted paths through it one segment at a
 * time, each child resolving the rest. The setters find or insert the name's slot and hand it to
 * StoreWord, which decides whether the replaced child dies. Removal and clearing take entries out
 * of the array before destroying owned children, so a child's destructor never meets its own dying
 * entry there.
 */
#include "databind/model_node.h"

#include "basic/member_enumerator.h"

#include <cstring>

namespace {

int32_t g_modelNodeTypeId = 0;
// The id is fixed at start-up, before any other thread exists.
const int32_t g_modelNodeTypeIdAtStart = MODEL_NODE::GetStaticTypeId();

// Holds a reference to the node's array, so the node must outlive it. Removing an entry before the
// current one shifts the rest down: at index 1, removing entry 0 makes the following Next skip
// one.
class MODEL_NODE_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    explicit MODEL_NODE_ENUMERATOR(const std::vector<MODEL_NODE::ENTRY>& entries) : entries_(entries), index_(0) {}

    bool HasCurrent() override { return index_ < entries_.size(); }
    void GetName(CSTRING& out) override {
        if (HasCurrent()) {
            out = entries_[index_].name;
        } else {
            out.Clear();
        }
    }
    IMODEL* GetModel() override { return HasCurrent() ? MODEL_NODE::ModelOf(entries_[index_].modelWord) : nullptr; }
    void Next() override {
        if (HasCurrent()) ++index_;
    }

private:
    const std::vector<MODEL_NODE::ENTRY>& entries_;
    size_t index_;
};

void DestroyIfOwned(uintptr_t word) {
    if ((word & MODEL_NODE::OWNED) != 0) delete MODEL_NODE::ModelOf(word);
}

}  // namespace

// "a.b.c" gives head "a" and tail "b.c"; "a." gives head "a" and an empty tail, just as "a" does.
// The outputs point into the caller's text and are not zero-terminated.
void SplitPathHead(const char* path, int32_t length, const char** head, int32_t* headLength, const char** tail,
                   int32_t* tailLength) {
    const void* dot = length > 0 ? std::memchr(path, '.', size_t(length)) : nullptr;
    *head = path;
    if (dot == nullptr) {
        *headLength = length;
        *tail = path + length;
        *tailLength = 0;
        return;
    }
    const int32_t at = int32_t(static_cast<const char*>(dot) - path);
    *headLength = at;
    *tail = path + at + 1;
    *tailLength = length - at - 1;
}

MODEL_NODE::~MODEL_NODE() { Clear(); }

IMODEL* MODEL_NODE::GetMember(int32_t kind, const char* name, int32_t length) {
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);

    int32_t index;
    // An entry that is present but holds no model ends the lookup with null; ResolveMissing is
    // asked only when the name is absent.
    IMODEL* child = FindSpan(head, headLength, &index) ? ModelOf(entries_[size_t(index)].modelWord)
                                                       : ResolveMissing(kind, head, headLength, tail, tailLength);
    if (child == nullptr) return nullptr;
    // The requested kind travels down unchanged and is compared only at the last segment, so
    // intermediate children may be of another kind.
    if (tailLength > 0) return child->GetMember(kind, tail, tailLength);
    const int32_t childKind = child->GetKind();
    if (kind == MODEL_KIND_GENERIC || kind == childKind || childKind == MODEL_KIND_GENERIC) return child;
    return nullptr;
}

void MODEL_NODE::SetValid(bool valid) {
    for (size_t i = 0; i < entries_.size(); ++i) {
        IMODEL* child = ModelOf(entries_[i].modelWord);
        // An entry may hold no model, for instance one just made by FindOrInsert.
        if (child != nullptr) child->SetValid(valid);
    }
}

MEMBER_ENUMERATOR* MODEL_NODE::CreateMemberEnumerator() { return new MODEL_NODE_ENUMERATOR(entries_); }

IMODEL* MODEL_NODE::ResolveMissing(int32_t, const char*, int32_t, const char*, int32_t) { return nullptr; }

void MODEL_NODE::SetChild(IMODEL* model, const char* name) {
    StoreWord(FindOrInsert(name, int32_t(std::strlen(name))), reinterpret_cast<uintptr_t>(model));
}

void MODEL_NODE::SetChildByName(IMODEL* model, const CSTRING& name) {
    SetChildEntry(reinterpret_cast<uintptr_t>(model), name);
}

void MODEL_NODE::SetChildEntry(uintptr_t modelWord, const CSTRING& name) {
    StoreWord(FindOrInsert(name.GetText(), name.GetLength()), modelWord);
}

void MODEL_NODE::SetOwnedChild(IMODEL* model, const char* name) {
    StoreWord(FindOrInsert(name, int32_t(std::strlen(name))), reinterpret_cast<uintptr_t>(model) | OWNED);
}

IMODEL* MODEL_NODE::ExchangeChild(IMODEL* model, const char* name) {
    const int32_t length = int32_t(std::strlen(name));
    int32_t index;
    if (!FindSpan(name, length, &index)) {
        SetChild(model, name);
        return nullptr;
    }
    IMODEL* previous = ModelOf(entries_[size_t(index)].modelWord);
    // Written directly instead of through StoreWord, which would destroy an owned previous model
    // that is about to be handed back. The new word carries no ownership bit.
    entries_[size_t(index)].modelWord = reinterpret_cast<uintptr_t>(model);
    return previous;
}

void MODEL_NODE::RemoveChild(const char* name) {
    int32_t index;
    if (!FindSpan(name, int32_t(std::strlen(name)), &index)) return;
    // The word is copied out because erasing invalidates the entry; the child is destroyed last,
    // when the node no longer lists it.
    const uintptr_t word = entries_[size_t(index)].modelWord;
    entries_.erase(entries_.begin() + index);
    DestroyIfOwned(word);
}

void MODEL_NODE::RemoveChildModel(IMODEL* model) {
    // The array is ordered by name, not by model, so this search has to be linear.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const uintptr_t word = entries_[i].modelWord;
        if (ModelOf(word) != model) continue;
        entries_.erase(entries_.begin() + std::ptrdiff_t(i));
        DestroyIfOwned(word);
        return;
    }
}

void MODEL_NODE::ClearEntries() {
    // Taken out first: a dying child may look at the node.
    std::vector<ENTRY> old;
    old.swap(entries_);
    for (ENTRY& entry : old) DestroyIfOwned(entry.modelWord);
    old.clear();
    // Hands the emptied buffer back to the node, which keeps its capacity for refilling.
    old.swap(entries_);
}

void MODEL_NODE::Clear() {
    ClearEntries();
    // Swapping with a temporary releases the buffer, which clearing alone would keep.
    std::vector<ENTRY>().swap(entries_);
}

IMODEL* MODEL_NODE::FindChild(const char* name, int32_t length) const {
    int32_t index;
    return FindSpan(name, length, &index) ? ModelOf(entries_[size_t(index)].modelWord) : nullptr;
}

int32_t MODEL_NODE::GetStaticTypeId() { return AssignTypeId(g_modelNodeTypeId); }

bool MODEL_NODE::FindSpan(const char* name, int32_t length, int32_t* index) const {
    return SortedNameVectorFindSpan(entries_.data(), int32_t(entries_.size()), name, length, index);
}

uintptr_t& MODEL_NODE::FindOrInsert(const char* name, int32_t length) {
    int32_t index;
    if (FindSpan(name, length, &index)) return entries_[size_t(index)].modelWord;
    // A failed search leaves the insertion point in index, so inserting there keeps the array
    // sorted.
    return InsertEntry(index, name, length).modelWord;
}

MODEL_NODE::ENTRY& MODEL_NODE::InsertEntry(int32_t index, const char* name, int32_t length) {
    // Starting from nothing, the requested capacities run 2, 5, 9.
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.capacity() + entries_.capacity() / 2 + 2);
    ENTRY entry{CSTRING::ConstructFromChars(name, length), 0};
    return *entries_.insert(entries_.begin() + std::ptrdiff_t(index), std::move(entry));
}

void MODEL_NODE::StoreWord(uintptr_t& slot, uintptr_t word) {
    const uintptr_t old = slot;
    slot = word;
    // The slot already holds the new word when the old child dies. Comparing without the low bits
    // lets the same model be stored again with a different ownership bit and survive.
    if (ModelOf(old) != ModelOf(word)) DestroyIfOwned(old);
}
