/*
 * Implements a script array on top of a VARIANT_ARRAY. Property access turns number atoms into
 * positions through IndexOf, while method calls take their arguments from the frame's stack and
 * leave their results at its end, returning how many there are. The methods that insert or remove
 * items at a position share Splice, which clamps the range first. Iterators read the live array,
 * so they see changes made while they walk it.
 */
#include "basic/array_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/text_convert.h"
#include "basic/variant.h"

namespace {

// Stands for "all the rest" as a count; ClampRange cuts it down to the items there are.
constexpr int32_t TO_END = 0x7FFFFFFF;

// Walks the items by position; holds a reference to the array.
class ARRAY_ITERATOR : public MEMBER_ITERATOR {
public:
    // ref_ keeps the array alive as long as the iterator exists; array_ is the same object with
    // its own type, for access to the items.
    explicit ARRAY_ITERATOR(ARRAY_OBJECT* array) : ref_(array), array_(array), position_(0) {}

    bool HasItem() override { return position_ < array_->GetCount(); }
    void Key(uint32_t& atom) override { atom = HasItem() ? ATOM_TABLE::NumberToAtom(position_) : 0; }
    // Past the end, out receives an empty VARIANT instead of keeping its old value.
    void Current(VARIANT& out) override {
        VARIANT copy;
        if (HasItem()) copy.InitCopy(array_->GetItems()[position_]);
        out.MoveAssign(copy);
    }
    // Stops one past the last item: with 2 items, position 1 moves to 2 and the answer is false,
    // and further calls stay there.
    bool Next() override {
        if (HasItem()) ++position_;
        return HasItem();
    }

private:
    DYNAMIC_OBJECT_REF ref_;
    ARRAY_OBJECT* array_;
    int32_t position_;
};

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }
bool IsNil(const VARIANT& value) { return value.GetType() == VT_NIL; }

}  // namespace

// True only says that the member is a number atom; the index may still be out of range and callers
// must check it. With 3 items, -1 becomes 2 and -5 becomes -2.
bool ARRAY_OBJECT::IndexOf(uint32_t member, int32_t& index) const {
    if (member < ATOM_TABLE::FIRST_NUMBER_ID || member > ATOM_TABLE::LAST_NUMBER_ID) return false;
    index = ATOM_TABLE::AtomToNumber(member);
    if (index < 0) index += items_.GetCount();
    return true;
}

bool ARRAY_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    int32_t index = 0;
    if (IndexOf(member, index)) {
        if (index < 0 || index >= items_.GetCount()) return false;
        out.Assign(items_[index]);
        return true;
    }
    switch (member) {
    case ATOM_META_LEN:
    case ATOM_SIZE:
        out.SetInt(items_.GetCount());
        return true;
    case ATOM_PRIVATE_CONTAINER_TAG:
        out.SetInt(CONTAINER_TAG);
        return true;
    case ATOM_PRIVATE_ARRAY_SELF:
        out.SetRawPointer(this);
        return true;
    default:
        return false;
    }
}

bool ARRAY_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    int32_t index = 0;
    if (!IndexOf(member, index)) return false;
    // Writing just past the end appends: with 3 items, index 3 adds a fourth, index 4 is refused
    // and -1 replaces item 2.
    if (index == items_.GetCount()) {
        items_.AddCopy(value);
        return true;
    }
    if (index < 0 || index > items_.GetCount()) return false;
    items_[index].Assign(value);
    return true;
}

int32_t ARRAY_OBJECT::Splice(CALL_ARGS& frame, int32_t position, int32_t count, int32_t valuesFirst,
                             int32_t valuesEnd) {
    ClampRange(position, count, items_.GetCount());
    VARIANT_ARRAY& stack = *frame.stack;
    // Owned first: a value may borrow from an item about to be removed.
    for (int32_t i = valuesFirst; i < valuesEnd; ++i) stack[i].MakeOwned();
    // Removed items go behind everything on the stack, so valuesFirst and valuesEnd still denote
    // the new values below. Replacing 1 item at position 1 of a, b, c by x leaves a, x, c, puts b
    // on the stack and returns 1.
    if (count > 0) stack.InsertMoved(stack.GetCount(), items_, position, position + count);
    if (valuesEnd > valuesFirst) items_.InsertMoved(position, stack, valuesFirst, valuesEnd);
    return count;
}

// Arguments are a start and an optional count. A nil start means the end of the array, a nil count
// means all the rest, and a count of another type leaves the default of 1.
int32_t ARRAY_OBJECT::GetItem(CALL_ARGS& frame) {
    if (frame.count < 1) return 0;
    const VARIANT& first = frame.GetArg(0);
    int32_t start = 0;
    if (IsInt(first)) {
        start = first.GetInt();
    } else if (IsNil(first)) {
        start = items_.GetCount();
    } else {
        return 0;
    }
    int32_t count = 1;
    if (frame.count >= 2) {
        const VARIANT& second = frame.GetArg(1);
        if (IsInt(second)) {
            count = second.GetInt();
        } else if (IsNil(second)) {
            count = TO_END;
        }
    }
    ClampRange(start, count, items_.GetCount());
    VARIANT_ARRAY& stack = *frame.stack;
    // The arguments are dropped only now that they have been read, so that the copied items take
    // their place as the results.
    stack.EraseIndices(frame.first, frame.first + frame.count);
    for (int32_t i = 0; i < count; ++i) stack.AddCopy(items_[start + i]);
    return count;
}

// A missing or non-int size is answered with NO_SUCH_METHOD, unlike the bad arguments of the other
// methods here, which give 0 results.
int32_t ARRAY_OBJECT::Resize(CALL_ARGS& frame) {
    if (frame.count < 1 || !IsInt(frame.GetArg(0))) return NO_SUCH_METHOD;
    const int32_t size = frame.GetArg(0).GetInt();
    if (size < 0) return 0;   // refused: the array stays as it is
    if (size < items_.GetCount()) {
        items_.EraseIndices(size, items_.GetCount());
    } else {
        while (items_.GetCount() < size) items_.AddEmpty();
    }
    return 0;
}

int32_t ARRAY_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const int32_t end = frame.first + frame.count;
    switch (member) {
    case ATOM_META_GETITEM:
        return GetItem(frame);
    case ATOM_META_SPLICE:
        if (frame.count < 1 || !IsInt(frame.GetArg(0))) return 0;
        return Splice(frame, frame.GetArg(0).GetInt(), 1, frame.first + 1, end);
    case ATOM_SPLICE: {
        if (frame.count < 1 || !IsInt(frame.GetArg(0))) return 0;
        // A second argument that is not an int is no count and no value.
        const int32_t count = frame.count >= 2 && IsInt(frame.GetArg(1)) ? frame.GetArg(1).GetInt() : TO_END;
        // With fewer than three arguments the value range must be empty, not reversed: for first 5
        // and one argument, end is 6 and 7 is not below it, so the range is [6, 6).
        return Splice(frame, frame.GetArg(0).GetInt(), count, frame.first + 2 < end ? frame.first + 2 : end, end);
    }
    case ATOM_APPEND:
        // A count of 0 removes nothing, so Splice only inserts and there are no results to report.
        Splice(frame, items_.GetCount(), 0, frame.first, end);
        return 0;
    case ATOM_INSERT: {
        if (frame.count < 1) return 0;
        const VARIANT& first = frame.GetArg(0);
        if (!IsInt(first) && !IsNil(first)) return 0;
        Splice(frame, IsInt(first) ? first.GetInt() : items_.GetCount(), 0, frame.first + 1, end);
        return 0;
    }
    case ATOM_REMOVE: {
        if (frame.count < 1 || !IsInt(frame.GetArg(0))) return 0;
        int32_t count = 1;
        if (frame.count >= 2) {
            const VARIANT& second = frame.GetArg(1);
            if (IsInt(second)) {
                count = second.GetInt();
            } else if (IsNil(second)) {
                count = TO_END;
            }
        }
        // The empty range [end, end) inserts nothing; the removed items are the results.
        return Splice(frame, frame.GetArg(0).GetInt(), count, end, end);
    }
    case ATOM_RESIZE:
        return Resize(frame);
    case ATOM_CLEAR:
        items_.EraseIndices(0, items_.GetCount());
        return 0;
    default:
        return NO_SUCH_METHOD;
    }
}

MEMBER_ITERATOR* ARRAY_OBJECT::CreateIterator() { return new ARRAY_ITERATOR(this); }

void ARRAY_OBJECT::AppendFrom(MEMBER_ITERATOR* iterator) {
    // The loop below reads an item before it calls Next, so an empty iterator has to be turned
    // away here.
    if (iterator == nullptr || !iterator->HasItem()) return;
    do {
        VARIANT value;
        iterator->Current(value);
        // The iterator may yield a value that borrows its data; it must own it before it is stored
        // in the array.
        value.MakeOwned();
        items_.AddEmpty()->MoveFrom(value);
    } while (iterator->Next());
}
