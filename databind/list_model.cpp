/*
 * Implements the shared state of a list for an owner that supplies the items: the index, the
 * current item, the named members and the change notices. GetMember creates shared members on
 * demand, and the list keeps raw pointers to those that need later updates. An index written
 * through Set reaches OnIndexChanged, which clamps it and tells the current item's viewers. An
 * owner that changed its items calls NotifyItemsChanged; NotifyViewers of LIST_MODEL_BASE then
 * runs NotifyCurrent, the list's viewers and RefreshSizeModels, in that order.
 */
#include "databind/list_model.h"

#include "basic/member_enumerator.h"
#include "databind/accessor_models.h"
#include "databind/call_model.h"
#include "databind/change_hook.h"
#include "databind/member_table.h"
#include "databind/model_path.h"
#include "databind/parse_int_span.h"
#include "databind/simple_bool_model.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

// index + delta within the int range (steps come from scripts).
int32_t AddStep(int32_t index, int64_t delta) {
    // Widened so the sum cannot wrap: index 3 plus 2147483647 stops at the largest int and is
    // later clamped to the last item, where a wrapped negative would have selected the first.
    const int64_t sum = int64_t(index) + delta;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(sum);
}

bool IsValidName(const char* name, int32_t length) { return length == 5 && std::memcmp(name, "valid", 5) == 0; }

// "lastindex": size - 1, valid while the list has items; the same flag is
// its member "valid" and is told right after its own viewers.
class LAST_INDEX_MODEL : public ACCESSOR_INT_MODEL {
public:
    LAST_INDEX_MODEL(void* list, GETTER lastIndex, ACCESSOR_BOOL_MODEL::GETTER hasItems)
        : ACCESSOR_INT_MODEL(list, lastIndex, nullptr), valid_(list, hasItems, nullptr) {}

    // RefreshSizeModels calls this for any change of size, so the flag's viewers are told even
    // when the flag keeps its value, as from 3 items to 5.
    void NotifyViewers() override {
        ACCESSOR_INT_MODEL::NotifyViewers();
        valid_.NotifyViewers();
    }
    IMODEL* GetMember(int32_t, const char* name, int32_t length) override {
        return IsValidName(name, length) ? &valid_ : nullptr;
    }
    bool IsValid() override { return valid_.Get(); }
    // The flag has no setter: it follows the size.
    void SetValid(bool valid) override { valid_.Set(valid); }

private:
    ACCESSOR_BOOL_MODEL valid_;
};

// Walks a snapshot of the member names; each model is looked up through
// the list, which makes it when needed.
class LIST_MEMBER_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    LIST_MEMBER_ENUMERATOR(ILIST_MODEL* list, std::vector<CSTRING> names)
        : list_(list), names_(std::move(names)), index_(0) {}

    bool HasCurrent() override { return index_ < names_.size(); }
    void GetName(CSTRING& out) override {
        if (HasCurrent()) {
            out = names_[index_];
        } else {
            out.Clear();
        }
    }
    IMODEL* GetModel() override {
        if (!HasCurrent()) return nullptr;
        const CSTRING& name = names_[index_];
        // Asked by generic kind so that the kind test does not filter members out. The lookup may
        // add to the member map, which is why the names were copied.
        return list_->GetMember(MODEL_KIND_GENERIC, name.GetText(), name.GetLength());
    }
    void Next() override {
        if (HasCurrent()) ++index_;
    }

private:
    ILIST_MODEL* list_;
    std::vector<CSTRING> names_;
    size_t index_;
};

}  // namespace

// The shared member table's factories and the members' functions.
struct LIST_MODEL_MEMBERS {
    // The pointer has to be the LIST_MODEL that FindSharedMember passes as this; a pointer to the
    // owning list would be cast wrongly.
    static LIST_MODEL* List(void* owner) { return static_cast<LIST_MODEL*>(owner); }

    static int32_t Size(void* owner) { return List(owner)->owner_->GetSize(); }
    static int32_t LastIndex(void* owner) { return Size(owner) - 1; }
    static bool IsEmpty(void* owner) { return Size(owner) == 0; }
    static bool HasItems(void* owner) { return Size(owner) != 0; }

    // The index to step from: the index model's value, -1 when it is not
    // valid.
    static int32_t StepBase(LIST_MODEL* list) { return list->index_.IsValid() ? list->index_.Get() : -1; }
    static int32_t Next(void* owner, int32_t step) {
        LIST_MODEL* list = List(owner);
        list->InvokeSetCurrent(AddStep(StepBase(list), step));
        return 0;
    }
    static int32_t Prev(void* owner, int32_t step) {
        LIST_MODEL* list = List(owner);
        // The step is widened before it is negated, since the smallest int has no positive
        // counterpart in 32 bits.
        list->InvokeSetCurrent(AddStep(StepBase(list), -int64_t(step)));
        return 0;
    }
    static int32_t SetCurrent(void* owner, int32_t index) {
        List(owner)->InvokeSetCurrent(index);
        return 0;
    }

    static IMODEL* MakeCurrent(void* owner, bool* isNew) {
        *isNew = false;
        // A field of the list, so it is not reported as new and the member map does not take it
        // over.
        return &List(owner)->current_;
    }
    static IMODEL* MakeIndex(void* owner, bool* isNew) {
        *isNew = false;
        return &List(owner)->index_;
    }
    static IMODEL* MakeIsEmpty(void* owner, bool* isNew) {
        LIST_MODEL* list = List(owner);
        // The map owns the model; this pointer lets RefreshSizeModels notify it and stays null
        // until a lookup asks for the member.
        list->isEmpty_ = new ACCESSOR_BOOL_MODEL(list, &IsEmpty, nullptr);
        *isNew = true;
        return list->isEmpty_;
    }
    static IMODEL* MakeLastIndex(void* owner, bool* isNew) {
        LIST_MODEL* list = List(owner);
        list->lastIndex_ = new LAST_INDEX_MODEL(list, &LastIndex, &HasItems);
        *isNew = true;
        return list->lastIndex_;
    }
    static IMODEL* MakeNext(void* owner, bool* isNew) {
        LIST_MODEL* list = List(owner);
        list->next_ = new CALL_MODEL(std::make_unique<DEFAULTED_INT_CALL_FUNCTOR>(list, &Next, 1));
        // A command made late has missed the earlier updates, so its validity is set now from the
        // index and the last noted size.
        list->ApplyStepRules(list->index_.Get(), list->cachedSize_);
        *isNew = true;
        return list->next_;
    }
    static IMODEL* MakePrev(void* owner, bool* isNew) {
        LIST_MODEL* list = List(owner);
        list->prev_ = new CALL_MODEL(std::make_unique<DEFAULTED_INT_CALL_FUNCTOR>(list, &Prev, 1));
        list->ApplyStepRules(list->index_.Get(), list->cachedSize_);
        *isNew = true;
        return list->prev_;
    }
    static IMODEL* MakeSetCurrent(void* owner, bool* isNew) {
        *isNew = true;
        return new CALL_MODEL(std::make_unique<INT_CALL_FUNCTOR>(List(owner), &SetCurrent));
    }
    static IMODEL* MakeSize(void* owner, bool* isNew) {
        LIST_MODEL* list = List(owner);
        list->size_ = new ACCESSOR_INT_MODEL(list, &Size, nullptr);
        *isNew = true;
        return list->size_;
    }
    // Kept by the list, outside the member map.
    static IMODEL* MakeValid(void* owner, bool* isNew) {
        LIST_MODEL* list = List(owner);
        if (list->validity_ == nullptr) list->validity_ = new SIMPLE_BOOL_MODEL(true);
        *isNew = false;
        return list->validity_;
    }
};

namespace {

// CreateMemberEnumerator merges this table with the member map, so its names have to be in strcmp
// order.
const MEMBER_DEF LIST_MEMBER_DEFS[] = {
    {"current", &LIST_MODEL_MEMBERS::MakeCurrent},     {"index", &LIST_MODEL_MEMBERS::MakeIndex},
    {"isempty", &LIST_MODEL_MEMBERS::MakeIsEmpty},     {"lastindex", &LIST_MODEL_MEMBERS::MakeLastIndex},
    {"next", &LIST_MODEL_MEMBERS::MakeNext},           {"prev", &LIST_MODEL_MEMBERS::MakePrev},
    {"setcurrent", &LIST_MODEL_MEMBERS::MakeSetCurrent}, {"size", &LIST_MODEL_MEMBERS::MakeSize},
    {"valid", &LIST_MODEL_MEMBERS::MakeValid},
};

MEMBER_TABLE g_listMembers(LIST_MEMBER_DEFS, int32_t(sizeof(LIST_MEMBER_DEFS) / sizeof(LIST_MEMBER_DEFS[0])));

}  // namespace

LIST_MODEL::LIST_MODEL(ILIST_MODEL* owner)
    : owner_(owner),
      current_(owner),
      size_(nullptr),
      lastIndex_(nullptr),
      isEmpty_(nullptr),
      next_(nullptr),
      prev_(nullptr),
      validity_(nullptr),
      changedFirst_(0),
      changedLast_(-1),
      cachedSize_(0) {
    // Stored before the hook: the owner is not built yet.
    index_.StoreDirect(-1);
    index_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&LIST_MODEL::OnIndexChanged, this));
}

LIST_MODEL::~LIST_MODEL() {
    delete validity_;
    validity_ = nullptr;
    // The index model, the current-item model and the member map follow as
    // members, in that order.
}

void LIST_MODEL::OnIndexChanged(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    LIST_MODEL* list = static_cast<LIST_MODEL*>(context);
    // Set stores the raw index first, so the clamp and the next and prev rules are applied here,
    // before the current item's viewers read it.
    list->RefreshCurrent(true);
    list->current_.NotifyViewers();
}

IMODEL* LIST_MODEL::FindSharedMember(const char* name, int32_t length) {
    IMODEL* model = nullptr;
    bool isNew = false;
    if (!g_listMembers.CreateMember(this, name, length, &model, &isNew)) return nullptr;
    // Once stored, the member is found by FindChild and its factory does not run again, so
    // pointers such as size_ and next_ keep naming the one live model.
    if (isNew && model != nullptr) members_.SetChildEntry(reinterpret_cast<uintptr_t>(model) | MODEL_NODE::OWNED,
                                                          CSTRING::ConstructFromChars(name, length));
    return model;
}

IMODEL* LIST_MODEL::FindItem(const char* text, int32_t length) {
    const int32_t size = owner_->GetSize();
    int32_t index = 0;
    if (ParseIntSpan(text, length, &index)) {
        // With 5 items, -2 gives 3; -9 gives -4, for which GetItemModel answers null.
        if (index < 0) index += size;
    } else if (SpanEqualsCStr(CSTRING_REF(text, length), "first")) {
        index = 0;
    } else if (SpanEqualsCStr(CSTRING_REF(text, length), "last")) {
        // For an empty list this falls back to 0, which is outside as well and finds nothing.
        index = size > 0 ? size - 1 : 0;
    } else {
        return nullptr;
    }
    return owner_->GetItemModel(index);
}

// The search order is made members, shared members, items by number, then the owner's own, so an
// owner cannot replace a shared name through GetOwnMember.
IMODEL* LIST_MODEL::GetMember(int32_t kind, const char* name, int32_t length) {
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);

    IMODEL* member = members_.FindChild(head, headLength);
    if (member == nullptr) {
        member = FindSharedMember(head, headLength);
        if (member != nullptr) {
            // A request for the current item under a specific kind goes to AsKind instead of the
            // plain kind test below.
            if (tailLength == 0 && kind != MODEL_KIND_GENERIC && SpanEqualsCStr(CSTRING_REF(name, length), "current"))
                return current_.AsKind(kind);
        } else {
            if (headLength > 0 && head[0] == '@') member = FindItem(head + 1, headLength - 1);
            if (member == nullptr) member = owner_->GetOwnMember(kind, head, headLength);
            if (member == nullptr) return nullptr;
        }
    }
    if (tailLength > 0) return member->GetMember(kind, tail, tailLength);
    const int32_t memberKind = member->GetKind();
    if (kind == MODEL_KIND_GENERIC || kind == memberKind || memberKind == MODEL_KIND_GENERIC) return member;
    return nullptr;
}

MEMBER_ENUMERATOR* LIST_MODEL::CreateMemberEnumerator() {
    // The union of the table's names and the member map's, in strcmp
    // order; a made member stands in both and is listed once.
    std::vector<CSTRING> names;
    const std::vector<MODEL_NODE::ENTRY>& made = members_.GetEntries();
    const int32_t tableCount = g_listMembers.GetCount();
    int32_t t = 0;
    size_t m = 0;
    while (t < tableCount || m < made.size()) {
        if (m == made.size()) {
            names.push_back(g_listMembers.GetAt(t++).name);
            continue;
        }
        if (t == tableCount) {
            names.push_back(made[m++].name);
            continue;
        }
        // With next and size already made, each compares equal to its table entry and both
        // positions advance, so neither name appears twice.
        const int order = std::strcmp(g_listMembers.GetAt(t).name.GetText(), made[m].name.GetText());
        if (order <= 0) {
            names.push_back(g_listMembers.GetAt(t++).name);
            if (order == 0) ++m;
        } else {
            names.push_back(made[m++].name);
        }
    }
    return new LIST_MEMBER_ENUMERATOR(owner_, std::move(names));
}

bool LIST_MODEL::IsValid() { return validity_ == nullptr || validity_->Get(); }

void LIST_MODEL::SetValid(bool valid) {
    if (validity_ != nullptr) {
        validity_->Set(valid);
    } else if (!valid) {
        validity_ = new SIMPLE_BOOL_MODEL(false);
    }
}

void LIST_MODEL::ApplyStepRules(int32_t index, int32_t size) {
    // With 3 items, index 0 allows next alone, 1 allows both and 2 allows prev alone; -1 allows
    // neither.
    if (next_ != nullptr) next_->SetValid(index >= 0 && index + 1 < size);
    if (prev_ != nullptr) prev_->SetValid(index > 0);
}

bool LIST_MODEL::RefreshCurrent(bool notify) {
    const int32_t size = owner_->GetSize();
    const int32_t stored = index_.Get();
    const int32_t index = ClampListIndex(stored, size);
    // Applied even when the index stays: at index 2, growing from 3 to 4 items makes next valid.
    ApplyStepRules(index, size);
    if (index == stored) return false;
    index_.StoreDirect(index);
    if (notify) index_.NotifyViewers();
    return true;
}

void LIST_MODEL::NotifyItemsChanged(int32_t first, int32_t last) {
    changedFirst_ = first;
    changedLast_ = last;
    // The index is corrected before the list's viewers run, so they read one that fits the new
    // size; its own viewers are told once the list's are done.
    const bool moved = RefreshCurrent(false);
    owner_->NotifyViewers();
    if (moved) index_.NotifyViewers();
    changedFirst_ = 0;
    changedLast_ = -1;
}

void LIST_MODEL::NotifyCurrent() {
    current_.NotifyViewers();
    hooks_.Notify(nullptr, owner_);
}

void LIST_MODEL::RefreshSizeModels() {
    RefreshCurrent(true);
    const int32_t size = owner_->GetSize();
    if (size != cachedSize_) {
        // From 0 to 3 items flips isempty; from 3 to 5 does not.
        const bool flipped = (cachedSize_ == 0) != (size == 0);
        // Noted before the viewers run, so a nested notification at the same size does not repeat
        // these notices.
        cachedSize_ = size;
        if (size_ != nullptr) size_->NotifyViewers();
        if (lastIndex_ != nullptr) lastIndex_->NotifyViewers();
        if (isEmpty_ != nullptr && flipped) isEmpty_->NotifyViewers();
    }
    // The current item's viewers were already told by NotifyCurrent, before the list's viewers;
    // this second notice follows the clamping of the index.
    current_.NotifyViewers();
}

int32_t LIST_MODEL::GetItemRange(int32_t* first, int32_t* last) {
    const int32_t size = owner_->GetSize();
    *first = ClampListRangeBound(changedFirst_, size);
    *last = ClampListRangeBound(changedLast_, size);
    return size;
}

int32_t LIST_MODEL::GetCurrentIndex() {
    if (!index_.IsValid()) return -1;
    // Clamped on reading too, since the owner may have lost items without having notified yet.
    return ClampListIndex(index_.Get(), owner_->GetSize());
}

void LIST_MODEL::InvokeSetCurrent(int32_t index) { index_.Set(index); }

int32_t ClampListIndex(int32_t index, int32_t size) {
    // With 5 items, 7 gives 4, -3 gives 0 and -1 stays -1, because -1 means no item rather than a
    // position.
    if (index == -1 || size <= 0) return -1;
    if (index < 0) return 0;
    if (index >= size) return size - 1;
    return index;
}

int32_t ClampListRangeBound(int32_t bound, int32_t size) {
    int64_t value = bound;
    // With 5 items, -1 gives 4, and both 9 and -7 end at 4; with no items the result is -1.
    if (value < 0) value += size;
    if (value < 0 || value >= size) value = int64_t(size) - 1;
    return int32_t(value);
}

// The current item goes first, and the models that depend on the size go last, after the list's
// viewers.
void LIST_MODEL_BASE::NotifyViewers() {
    list_.NotifyCurrent();
    IMODEL::NotifyViewers();
    list_.RefreshSizeModels();
}

IMODEL* LIST_MODEL_BASE::GetMember(int32_t kind, const char* name, int32_t length) {
    return list_.GetMember(kind, name, length);
}
