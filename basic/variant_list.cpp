#include "basic/variant_list.h"

#include "basic/memory.h"
#include "basic/owner_thread.h"

#include <new>

namespace {
VARIANT_LIST g_emptyList = {0, 0};
}  // namespace

VARIANT_LIST* VARIANT_LIST::GetEmpty() { return &g_emptyList; }

VARIANT_LIST* VARIANT_LIST::Allocate(uint32_t count) {
    if (count == 0) return &g_emptyList;
    void* memory = AllocMemory(sizeof(VARIANT_LIST) + size_t(count) * sizeof(VARIANT));
    VARIANT_LIST* list = static_cast<VARIANT_LIST*>(memory);
    list->count = count;
    list->shares = 1;
    VARIANT* items = list->GetItems();
    for (uint32_t i = 0; i < count; ++i) new (&items[i]) VARIANT();
    return list;
}

VARIANT_LIST* VARIANT_LIST::Share() {
    ASSERT_OWNER_THREAD();
    if (shares == 0) return this;
    if (shares < UINT32_MAX) {
        ++shares;
        return this;
    }
    VARIANT_LIST* copy = Allocate(count);
    for (uint32_t i = 0; i < count; ++i) copy->GetItems()[i].InitCopy(GetItems()[i]);
    return copy;
}

void VARIANT_LIST::Release() {
    ASSERT_OWNER_THREAD();
    if (shares == 0) return;
    if (--shares != 0) return;
    VARIANT* items = GetItems();
    for (uint32_t i = 0; i < count; ++i) items[i].Clear();
    FreeMemory(this);
}

int VARIANT_LIST::Compare(const VARIANT_LIST* a, const VARIANT_LIST* b) {
    if (a == b) return 0;
    const uint32_t common = a->count < b->count ? a->count : b->count;
    for (uint32_t i = 0; i < common; ++i) {
        const int result = VARIANT::Compare(a->GetItems()[i], b->GetItems()[i]);
        if (result != 0) return result;
    }
    if (a->count == b->count) return 0;
    return a->count < b->count ? -1 : 1;
}
