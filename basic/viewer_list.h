// VIEWER_LIST_WORD: the compact list of viewers that every model keeps in
// one pointer-sized word. The low two bits are a tag:
//   0  the word is 0: no viewer;
//   1  the viewer's own address with bit 0 set: one viewer;
//   2  the address of a two-entry block: two viewers;
//   3  the address of a block {count, count entries} allocated at exactly
//      count + 1 words: three or more viewers.
// Entries keep the order of addition; a viewer may stand more than once.
#pragma once

#include <cstddef>
#include <cstdint>

class VIEWER;

class VIEWER_LIST_WORD {
public:
    VIEWER_LIST_WORD() : word_(0) {}
    ~VIEWER_LIST_WORD() { Free(); }
    VIEWER_LIST_WORD(const VIEWER_LIST_WORD&) = delete;
    VIEWER_LIST_WORD& operator=(const VIEWER_LIST_WORD&) = delete;

    uintptr_t GetWord() const { return word_; }
    uint32_t GetTag() const { return static_cast<uint32_t>(word_ & TAG_MASK); }
    int32_t GetCount() const;
    // Entry i (0 <= i < count) with its low bits cleared.
    VIEWER* GetAt(int32_t i) const;
    bool Contains(const VIEWER* viewer) const;

    // Appends; every addition beyond the second reallocates the block at
    // its exact size.
    void Add(VIEWER* viewer);
    // Removes the entry at a valid position.
    void RemoveAt(int32_t index);
    // Removes every entry equal to the viewer.
    void RemoveAll(const VIEWER* viewer);
    // Moves the list into `target` (which must be empty); this word is 0.
    void MoveTo(VIEWER_LIST_WORD& target);
    // Frees the block; the word is 0.
    void Free();

private:
    static constexpr uintptr_t TAG_MASK = 3;
    uintptr_t* Block() const { return reinterpret_cast<uintptr_t*>(word_ & ~TAG_MASK); }

    uintptr_t word_;
};
