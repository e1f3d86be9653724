/*
 * Tracks a position in a list and exposes it to scripts and path lookups through models that live
 * inside the cursor. SetCurrent stores the index and then reloads the current item. When items
 * change, NotifyItemsChanged records the range and runs the list's viewers, and the list's own
 * notification comes back through OnListNotified to update the size and the current item. The
 * index has to be stored before RefreshCurrent runs, because that method asks the list for its
 * current index, which the list takes from this cursor.
 */
#include "databind/list_cursor.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "databind/list_model.h"
#include "databind/member_table.h"
#include "databind/parse_int_span.h"

struct LIST_CURSOR_MEMBERS {
    static LIST_CURSOR* Cursor(void* owner) { return static_cast<LIST_CURSOR*>(owner); }

    // The models reported as not new are fields of the cursor, so the member node must not own
    // them; the setcurrent command is allocated and belongs to the node.
    static IMODEL* Current(void* owner, bool* isNew) {
        *isNew = false;
        return &Cursor(owner)->current_;
    }
    static IMODEL* Index(void* owner, bool* isNew) {
        *isNew = false;
        return &Cursor(owner)->index_;
    }
    static IMODEL* List(void* owner, bool* isNew) {
        *isNew = false;
        return &Cursor(owner)->listModel_;
    }
    static IMODEL* Size(void* owner, bool* isNew) {
        *isNew = false;
        return &Cursor(owner)->size_;
    }
    static int32_t SetCurrent(void* owner, int32_t index) {
        Cursor(owner)->SetCurrent(index);
        return 0;
    }
    static IMODEL* MakeSetCurrent(void* owner, bool* isNew) {
        *isNew = true;
        return new CALL_MODEL(std::make_unique<INT_CALL_FUNCTOR>(owner, &SetCurrent));
    }
};

namespace {

const MEMBER_DEF CURSOR_MEMBER_DEFS[] = {
    {"current", &LIST_CURSOR_MEMBERS::Current}, {"index", &LIST_CURSOR_MEMBERS::Index},
    {"list", &LIST_CURSOR_MEMBERS::List},       {"setcurrent", &LIST_CURSOR_MEMBERS::MakeSetCurrent},
    {"size", &LIST_CURSOR_MEMBERS::Size},
};

MEMBER_TABLE g_cursorMembers(CURSOR_MEMBER_DEFS, int32_t(sizeof(CURSOR_MEMBER_DEFS) / sizeof(CURSOR_MEMBER_DEFS[0])));

// Dynamic objects of the framework's own classes.
constexpr uint32_t CURSOR_OBJECT_KIND = 6;

// The item at index as a variant; nil outside the list.
void ItemVariant(ILIST_MODEL* list, int32_t index, VARIANT& out) {
    if (index >= 0 && index < list->GetSize()) {
        list->GetItemVariant(out, index);
    } else {
        out.SetNil();
    }
}

}  // namespace

LIST_CURSOR::LIST_CURSOR(ILIST_MODEL* list)
    : DYNAMIC_OBJECT(CURSOR_OBJECT_KIND),
      list_(list),
      members_(this, &g_cursorMembers),
      listModel_(this),
      changedFirst_(0),
      changedLast_(-1) {
    // Bypasses Set, so nothing is notified while the cursor is being built.
    index_.StoreDirect(-1);
}

LIST_CURSOR::~LIST_CURSOR() = default;

bool LIST_CURSOR::GetProperty(uint32_t member, VARIANT& out) {
    switch (member) {
        case ATOM_META_LEN:
            // Read from the list at once, whereas the size model waits for OnListNotified.
            out.SetInt(list_->GetSize());
            return true;
        case ATOM_SIZE:
            out.SetPointer(&size_);
            return true;
        case ATOM_CURRENT:
            out.SetPointer(&current_);
            return true;
        case ATOM_INDEX:
            out.SetPointer(&index_);
            return true;
        default:
            break;
    }
    if (member >= ATOM_TABLE::FIRST_NUMBER_ID && member <= ATOM_TABLE::LAST_NUMBER_ID) {
        // A number outside the list still counts as a known property and reads as nil.
        ItemVariant(list_, ATOM_TABLE::AtomToNumber(member), out);
        return true;
    }
    return DYNAMIC_OBJECT::GetProperty(member, out);
}

IMODEL* LIST_CURSOR::GetMember(int32_t kind, const char* name, int32_t length) {
    if (IMODEL* member = members_.GetMember(kind, name, length)) return member;
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);
    if (headLength == 0 || head[0] != '@') return nullptr;
    int32_t index = 0;
    if (!ParseIntSpan(head + 1, headLength - 1, &index)) return nullptr;
    // With 5 items, @-1 becomes 4; @-7 becomes -2, which ItemVariant turns into nil.
    if (index < 0) index += list_->GetSize();
    VARIANT item;
    ItemVariant(list_, index, item);
    IMODEL* model = nullptr;
    if (item.GetType() == VT_MODEL || item.GetType() == VT_MODEL_PATH) model = item.GetModel();
    item.Clear();
    return model != nullptr ? model->GetMember(kind, tail, tailLength) : nullptr;
}

int32_t LIST_CURSOR::ClampIndex(int32_t index) { return ClampListIndex(index, list_->GetSize()); }

void LIST_CURSOR::RefreshCurrent() {
    VARIANT item;
    ItemVariant(list_, list_->GetCurrentIndex(), item);
    current_.SetValue(item);
    item.Clear();
}

void LIST_CURSOR::SetCurrent(int32_t index) {
    index_.Set(ClampIndex(index));
    RefreshCurrent();
}

void LIST_CURSOR::NotifyItemsChanged(int32_t first, int32_t last) {
    changedFirst_ = first;
    changedLast_ = last;
    const int32_t stored = index_.Get();
    const int32_t index = ClampIndex(stored);
    // Stored silently so that the list's viewers already read a valid index: with index 4 and a
    // list cut to 3 items they see 2, and the index's own viewers hear of it afterwards.
    if (index != stored) index_.StoreDirect(index);
    list_->NotifyViewers();
    if (index != stored) {
        index_.NotifyViewers();
        RefreshCurrent();
    }
    // Back to the idle range, which GetItemRange resolves to the whole list.
    changedFirst_ = 0;
    changedLast_ = -1;
}

void LIST_CURSOR::OnListNotified() {
    const int32_t stored = index_.Get();
    const int32_t index = ClampIndex(stored);
    if (index != stored) {
        index_.Set(index);
        RefreshCurrent();
    }
    size_.Set(list_->GetSize());
    int32_t first = 0;
    int32_t last = 0;
    GetItemRange(&first, &last);
    // The index test matters for an empty list, where the index and both bounds are -1 and would
    // otherwise match. With items 2 to 3 changed and index 1, the current item is left alone.
    if (index >= 0 && first <= index && index <= last) RefreshCurrent();
}

int32_t LIST_CURSOR::GetItemRange(int32_t* first, int32_t* last) {
    const int32_t size = list_->GetSize();
    *first = ClampListRangeBound(changedFirst_, size);
    *last = ClampListRangeBound(changedLast_, size);
    return size;
}
