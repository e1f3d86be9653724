/*
 * Steps an index through a shared list block and stops it at the block's count, where the key is
 * atom 0 and the value nil.
 */
#include "script/bindings/variant_array_iterator.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_list.h"

// A null list is replaced by the empty one, so list_ is never null and the other methods need no
// test.
VARIANT_ARRAY_ITERATOR::VARIANT_ARRAY_ITERATOR(VARIANT_LIST* list)
    : list_(list != nullptr ? list->Share() : VARIANT_LIST::GetEmpty()) {}

VARIANT_ARRAY_ITERATOR::~VARIANT_ARRAY_ITERATOR() { list_->Release(); }

bool VARIANT_ARRAY_ITERATOR::HasItem() { return index_ < list_->count; }

void VARIANT_ARRAY_ITERATOR::Key(uint32_t& atom) {
    atom = HasItem() ? ATOM_TABLE::NumberToAtom(static_cast<int32_t>(index_)) : 0;
}

void VARIANT_ARRAY_ITERATOR::Current(VARIANT& out) {
    if (!HasItem()) {
        out.SetNil();
        return;
    }
    out.Assign(list_->GetItems()[index_]);
}

bool VARIANT_ARRAY_ITERATOR::Next() {
    if (HasItem()) ++index_;
    return HasItem();
}
