// COMMON_LINKS: how an element hangs together with other elements: the
// element it is attached to (its parent element, or the one WATCHSTATE
// names), whose dependents list it sits in, and its own attachment record:
// its dependents, the container whose row it is and the row's element
// group. The record is made on first need. The part only keeps the links;
// the element tells its dependents of its changes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class COMMON;
class DYNAMIC_OBJECT;
class ELEMENT_ROW;
class PTRARRAY;

// The dependents list: one word holding nothing (0), the one dependent
// element, or a PTRARRAY tagged with bit 1. Bit 0 says the listed elements
// are deleted with the list.
class DEPENDENTS_WORD {
public:
    static constexpr uintptr_t OWNS = 0x1;
    static constexpr uintptr_t ARRAY = 0x2;
    static constexpr uintptr_t TAGS = OWNS | ARRAY;

    DEPENDENTS_WORD() = default;
    // Frees an array word (the caller has emptied or released the list).
    ~DEPENDENTS_WORD();
    DEPENDENTS_WORD(const DEPENDENTS_WORD&) = delete;
    DEPENDENTS_WORD& operator=(const DEPENDENTS_WORD&) = delete;

    uintptr_t GetWord() const { return word_; }
    bool IsArray() const { return (word_ & ARRAY) != 0; }
    bool Owns() const { return (word_ & OWNS) != 0; }
    void SetOwns(bool on);
    int32_t GetCount() const;
    COMMON* GetAt(int32_t index) const;
    // Appends; the word becomes an array at two entries.
    void Add(COMMON* element);
    // Removes the first entry of the element; back to a plain pointer at
    // one entry, to 0 at none (the owns mark stays).
    bool Remove(const COMMON* element);

private:
    PTRARRAY* Array() const { return reinterpret_cast<PTRARRAY*>(word_ & ~TAGS); }

    uintptr_t word_ = 0;
};

// Owned by the element, made on first need.
struct ELEMENT_ATTACHMENT {
    DYNAMIC_OBJECT* listOwner = nullptr;   // the container whose row the element is, borrowed
    ELEMENT_ROW* rowGroup = nullptr;       // the element group row, set and cleared by the row
    DEPENDENTS_WORD dependents;
};

class COMMON_LINKS {
public:
    COMMON_LINKS();
    ~COMMON_LINKS();
    COMMON_LINKS(const COMMON_LINKS&) = delete;
    COMMON_LINKS& operator=(const COMMON_LINKS&) = delete;

    // The element this one is attached to (borrowed), or null.
    COMMON* GetAttached() const { return attached_; }
    ELEMENT_ATTACHMENT* GetAttachment() const { return attachment_.get(); }
    ELEMENT_ATTACHMENT& GetOrMakeAttachment();
    int32_t GetDependentCount() const;
    COMMON* GetDependent(int32_t index) const;

    // Enters `self` (the element owning these links) into the dependents
    // of `target`, whose links are `targetLinks`. The caller has left the
    // previous one.
    void Attach(COMMON* self, COMMON* target, COMMON_LINKS& targetLinks);
    // Takes `self` out of the dependents of the element it is attached to
    // (whose links are `attachedLinks`).
    void Detach(const COMMON* self, COMMON_LINKS& attachedLinks);
    // Drops the attachment record (the caller has detached the dependents).
    void FreeAttachment();

private:
    std::unique_ptr<ELEMENT_ATTACHMENT> attachment_;
    COMMON* attached_ = nullptr;   // borrowed
};
