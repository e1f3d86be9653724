/*
 * Keeps an ordered list of viewers in one word by changing its representation as the count passes
 * one, two and three. Reads go through the tag to learn where an entry lies, so the loops over
 * GetAt work on each layout. Add and RemoveAt build the new form from the old one before they free
 * the old block and store the new word. The scheme needs the two low bits of viewer and block
 * addresses to be clear.
 */
#include "basic/viewer_list.h"

namespace {

// Out of memory ends the program here: new throws and nothing catches it.
uintptr_t* NewTwoBlock(uintptr_t first, uintptr_t second) {
    uintptr_t* block = new uintptr_t[2];
    block[0] = first;
    block[1] = second;
    return block;
}

uintptr_t* NewCountedBlock(int32_t count) {
    uintptr_t* block = new uintptr_t[size_t(count) + 1];
    block[0] = static_cast<uintptr_t>(count);
    return block;
}

}  // namespace

int32_t VIEWER_LIST_WORD::GetCount() const {
    switch (GetTag()) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    default: return static_cast<int32_t>(Block()[0]);
    }
}

VIEWER* VIEWER_LIST_WORD::GetAt(int32_t i) const {
    uintptr_t entry = 0;
    switch (GetTag()) {
    case 1: entry = word_; break;
    case 2: entry = Block()[i]; break;
    // Word 0 holds the count, so entry 0 sits in word 1.
    case 3: entry = Block()[i + 1]; break;
    default: return nullptr;
    }
    // Under tag 1 the entry is the list word itself, tag bit included, and the mask turns it back
    // into an address.
    return reinterpret_cast<VIEWER*>(entry & ~TAG_MASK);
}

bool VIEWER_LIST_WORD::Contains(const VIEWER* viewer) const {
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (GetAt(i) == viewer) return true;
    }
    return false;
}

void VIEWER_LIST_WORD::Add(VIEWER* viewer) {
    const uintptr_t entry = reinterpret_cast<uintptr_t>(viewer);
    switch (GetTag()) {
    case 0:
        word_ = entry | 1;
        return;
    case 1:
        word_ = reinterpret_cast<uintptr_t>(NewTwoBlock(word_ & ~TAG_MASK, entry)) | 2;
        return;
    // Tags 2 and 3 share this path: a third viewer turns the block {a, b} into {3, a, b, c}.
    default: {
        const int32_t count = GetCount();
        uintptr_t* block = NewCountedBlock(count + 1);
        for (int32_t i = 0; i < count; ++i) block[i + 1] = reinterpret_cast<uintptr_t>(GetAt(i));
        block[count + 1] = entry;
        delete[] Block();
        word_ = reinterpret_cast<uintptr_t>(block) | 3;
        return;
    }
    }
}

void VIEWER_LIST_WORD::RemoveAt(int32_t index) {
    switch (GetTag()) {
    case 1:
        word_ = 0;
        return;
    case 2: {
        uintptr_t* old = Block();
        word_ = (old[index == 0 ? 1 : 0] & ~TAG_MASK) | 1;
        delete[] old;
        return;
    }
    case 3: {
        // This is the count after the removal, so the copy loop runs up to and including it: with
        // four viewers count is 3 and i goes from 0 to 3.
        const int32_t count = GetCount() - 1;
        uintptr_t* entries;
        uintptr_t word;
        if (count == 2) {
            entries = new uintptr_t[2];
            word = reinterpret_cast<uintptr_t>(entries) | 2;
        } else {
            uintptr_t* block = NewCountedBlock(count);
            entries = block + 1;
            word = reinterpret_cast<uintptr_t>(block) | 3;
        }
        int32_t out = 0;
        for (int32_t i = 0; i <= count; ++i) {
            if (i != index) entries[out++] = reinterpret_cast<uintptr_t>(GetAt(i));
        }
        // GetAt and Block read word_, so it must name the old block until the copy is done and
        // that block is freed.
        delete[] Block();
        word_ = word;
        return;
    }
    default:
        return;
    }
}

void VIEWER_LIST_WORD::RemoveAll(const VIEWER* viewer) {
    int32_t i = 0;
    while (i < GetCount()) {
        if (GetAt(i) == viewer) {
            // The next entry slides into position i, so i stays; stepping on would skip one of two
            // equal neighbours.
            RemoveAt(i);
        } else {
            ++i;
        }
    }
}

void VIEWER_LIST_WORD::MoveTo(VIEWER_LIST_WORD& target) {
    target.Free();
    target.word_ = word_;
    // Only one word may own the block, or both destructors would free it.
    word_ = 0;
}

void VIEWER_LIST_WORD::Free() {
    if (GetTag() >= 2) delete[] Block();
    word_ = 0;
}
