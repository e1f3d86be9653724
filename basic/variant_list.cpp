/*
 * Builds, shares, frees and orders reference-counted blocks of variants. A block starts in
 * Allocate with one share, gains holders through Share and loses them through Release, which frees
 * it at zero. The counts are plain integers, so Share and Release must run on the owner thread.
 * Release and Compare both walk nested lists with an explicit stack in place of recursion.
 */
#include "basic/variant_list.h"

#include "basic/memory.h"
#include "basic/owner_thread.h"

#include <new>
#include <vector>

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

// Callers must keep the returned pointer, which is a different block once the count is full.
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

namespace {

// The block an element owns a share of, else null.
VARIANT_LIST* OwnedBlock(const VARIANT& item) {
    const uint8_t type = item.GetType();
    if ((type != VT_LIST && type != VT_CODE) || !item.IsOwned()) return nullptr;
    return item.GetList();
}

}  // namespace

void VARIANT_LIST::Release() {
    ASSERT_OWNER_THREAD();
    if (shares == 0) return;
    if (--shares != 0) return;
    // Blocks whose last share goes with this one are freed here in turn,
    // not by recursion: lists can nest deeper than the stack goes.
    std::vector<VARIANT_LIST*> pending;
    VARIANT_LIST* list = this;
    for (;;) {
        VARIANT* items = list->GetItems();
        for (uint32_t i = 0; i < list->count; ++i) {
            // Elements that own a block get no Clear: their share is given up right here, and
            // clearing them too would count it twice.
            VARIANT_LIST* inner = OwnedBlock(items[i]);
            if (inner == nullptr) {
                items[i].Clear();
            } else if (inner->shares != 0 && --inner->shares == 0) {
                // A block held by several elements loses one share for each and is queued only on
                // reaching 0, so it is freed once.
                pending.push_back(inner);
            }
        }
        FreeMemory(list);
        if (pending.empty()) return;
        list = pending.back();
        pending.pop_back();
    }
}

int VARIANT_LIST::Compare(const VARIANT_LIST* a, const VARIANT_LIST* b) {
    // Nested lists are compared in this loop, not by recursion.
    struct PAIR {
        const VARIANT_LIST* a;
        const VARIANT_LIST* b;
        uint32_t next;
    };
    std::vector<PAIR> open;
    PAIR current{a, b, 0};
    for (;;) {
        const uint32_t common = current.a->count < current.b->count ? current.a->count : current.b->count;
        if (current.a != current.b && current.next < common) {
            const VARIANT& x = current.a->GetItems()[current.next];
            const VARIANT& y = current.b->GetItems()[current.next];
            // Advanced before the pair is pushed, so that coming back from a nested list resumes
            // at the next element.
            ++current.next;
            if (x.GetType() == VT_LIST && y.GetType() == VT_LIST && x.GetPayload() != 0 && y.GetPayload() != 0) {
                open.push_back(current);
                current = PAIR{x.GetList(), y.GetList(), 0};
                continue;
            }
            const int result = VARIANT::Compare(x, y);
            if (result != 0) return result;
            continue;
        }
        // Length matters only after an equal common part: {1,2} sorts before {1,2,3}, but {1,3}
        // sorts after it.
        if (current.a != current.b && current.a->count != current.b->count) {
            return current.a->count < current.b->count ? -1 : 1;
        }
        if (open.empty()) return 0;
        current = open.back();
        open.pop_back();
    }
}
