// LIST_MODEL: the part every list embeds. It gives each list the same
// members ("current", "index", "isempty", "lastindex", "next", "prev",
// "setcurrent", "size", "valid"), the same rules for the current index, the
// same change notifications and the same member paths ("@3", "@last",
// "current.name").
//
// The index model holds the current index (-1: none). A hook on it clamps
// every new value (-1 stays -1, other negatives become 0, an index past the
// end the last item) and then tells the current-item model.
//
// Members other than "current" and "index" are made on first use. Main
// thread only.
#pragma once

#include "databind/change_hook.h"
#include "databind/current_item_model.h"
#include "databind/ilist_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"

#include <cstdint>
#include <memory>

class ACCESSOR_BOOL_MODEL;
class ACCESSOR_INT_MODEL;
class CALL_MODEL;
class ILIST_MODEL;
class MEMBER_ENUMERATOR;
class SIMPLE_BOOL_MODEL;
struct LIST_MODEL_MEMBERS;

class LIST_MODEL {
public:
    // The owner is the list that embeds this part (not owned).
    explicit LIST_MODEL(ILIST_MODEL* owner);
    // The validity model and the change hook, then the index model, the
    // current-item model with its proxies and the made members.
    ~LIST_MODEL();
    LIST_MODEL(const LIST_MODEL&) = delete;
    LIST_MODEL& operator=(const LIST_MODEL&) = delete;

    // A member path: a shared member, "@n" (negative n counts from the
    // end), "@first", "@last", else the owner's own members; a tail after
    // the first '.' is asked of that member.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length);
    // The nine shared names and the made members, in name order, each once.
    MEMBER_ENUMERATOR* CreateMemberEnumerator();
    // True without a validity model.
    bool IsValid();
    // Sets the validity model; false makes one when there is none.
    void SetValid(bool valid);

    // Clamps the index to the size and updates the enabled state of "next"
    // and "prev". When the index moved it is stored, and with notify its
    // hook and viewers run. Answers whether it moved.
    bool RefreshCurrent(bool notify);
    // The owner calls this after changing its items: the range is kept
    // for GetItemRange while the owner's viewers run.
    void NotifyItemsChanged(int32_t first, int32_t last);
    // Tells the current-item model, then the change hook.
    void NotifyCurrent();
    // Clamps the index and notifies "size", "lastindex" and (when emptiness
    // flipped) "isempty" if the size changed; then the current-item model.
    void RefreshSizeModels();
    // The changed range with negative bounds counted from the end and
    // bounds outside the list at the last item; answers the size.
    int32_t GetItemRange(int32_t* first, int32_t* last);
    // The index model's value, clamped to the size, when it is valid;
    // else -1.
    int32_t GetCurrentIndex();
    // Sets the index model (through its clamping hook).
    void InvokeSetCurrent(int32_t index);

    // A hook told (value null, the owner list) whenever the current item
    // may have changed; a second hook is chained behind the first.
    void AddChangeHook(std::unique_ptr<CHANGE_HOOK> hook) { hooks_.Add(std::move(hook)); }

    ILIST_MODEL* GetOwner() const { return owner_; }
    CURRENT_ITEM_MODEL* GetCurrentItemModel() { return &current_; }
    INT_VALUE_MODEL* GetIndexModel() { return &index_; }

private:
    friend struct LIST_MODEL_MEMBERS;

    // The index model: the hook's clamping stores through StoreDirect.
    class INDEX_MODEL : public INT_VALUE_MODEL {
    public:
        void StoreDirect(int32_t value) { value_ = value; }
    };

    static void OnIndexChanged(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    // The member made for a table entry, stored in the member map when new.
    IMODEL* FindSharedMember(const char* name, int32_t length);
    IMODEL* FindItem(const char* name, int32_t length);
    void ApplyStepRules(int32_t index, int32_t size);

    ILIST_MODEL* owner_;
    MODEL_NODE members_;
    CURRENT_ITEM_MODEL current_;
    INDEX_MODEL index_;
    ACCESSOR_INT_MODEL* size_;
    ACCESSOR_INT_MODEL* lastIndex_;
    ACCESSOR_BOOL_MODEL* isEmpty_;
    CALL_MODEL* next_;
    CALL_MODEL* prev_;
    SIMPLE_BOOL_MODEL* validity_;
    CHANGE_HOOK_SLOT hooks_;
    int32_t changedFirst_;
    int32_t changedLast_;
    int32_t cachedSize_;
};

// The index rule: -1 stays -1 (no current item), other negatives become
// 0, an index past the end the last item; an empty list has no current
// item.
int32_t ClampListIndex(int32_t index, int32_t size);
// A bound of a changed range: negative counts from the end; outside the
// list it is the last item (-1 for an empty list).
int32_t ClampListRangeBound(int32_t bound, int32_t size);

// A list of item models with its LIST_MODEL: the model operations, the
// index and the notifications as every list answers them. The
// implementation gives the size and the items and calls
// NotifyItemsChanged after changing them.
class LIST_MODEL_BASE : public IMODELLIST_MODEL {
public:
    LIST_MODEL_BASE() : list_(this) {}

    // The current item's proxies, the viewers, then the size members.
    void NotifyViewers() override;
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    bool IsValid() override { return list_.IsValid(); }
    void SetValid(bool valid) override { list_.SetValid(valid); }
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override { return list_.CreateMemberEnumerator(); }
    int32_t GetCurrentIndex() override { return list_.GetCurrentIndex(); }
    void SetCurrentIndex(int32_t index) override { list_.InvokeSetCurrent(index); }
    void NotifyItemsChanged(int32_t first, int32_t last) override { list_.NotifyItemsChanged(first, last); }
    int32_t GetItemRange(int32_t* first, int32_t* last) override { return list_.GetItemRange(first, last); }

    LIST_MODEL& GetListModel() { return list_; }

protected:
    LIST_MODEL list_;
};
