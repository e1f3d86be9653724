// MODEL_NODE: the model of kind 14 that holds named child models, reached
// by dotted paths ("regional.units" is the member "units" of the child
// "regional").
//
// Children sit in an array sorted by name in byte order (a name before
// every longer name it begins); no name occurs twice. Each entry's model
// word carries bit 0 when the node owns the child: an owned child is
// destroyed when its entry is overwritten by another model, removed or
// cleared, and with the node. Unowned children must be removed before they
// die; the node does not learn of their death.
//
// Main thread only; no locks.
#pragma once

#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "databind/sorted_name_vector.h"

#include <cstdint>
#include <vector>

// Splits a path span at its first '.': head before it, tail after it; with
// no '.' the head is the whole span and the tail is empty.
void SplitPathHead(const char* path, int32_t length, const char** head, int32_t* headLength, const char** tail,
                   int32_t* tailLength);

class MODEL_NODE : public IMODEL {
public:
    struct ENTRY {
        CSTRING name;
        uintptr_t modelWord;  // address | OWNED
    };
    static constexpr uintptr_t OWNED = 1;

    MODEL_NODE() = default;
    // Clears the entries (destroying owned children), then tells the
    // viewers that the node is gone.
    ~MODEL_NODE() override;

    // A node has no value of its own: nothing to tell.
    void NotifyViewers() override {}
    // Dotted-path lookup: the head is searched among the entries (or
    // supplied by ResolveMissing), a non-empty tail is asked of that child;
    // at the last segment the child is answered when kind is 0, equals the
    // child's kind, or the child's kind is 0.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    int32_t GetKind() const override { return MODEL_KIND_NODE; }
    bool IsValid() override { return true; }
    // Passed to every child in array order.
    void SetValid(bool valid) override;
    // An enumerator over the entries in name order (reads them live).
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;
    int32_t GetTypeId() override { return GetStaticTypeId(); }

    // Supplies a child that is not in the array; a plain node has none.
    virtual IMODEL* ResolveMissing(int32_t kind, const char* head, int32_t headLength, const char* tail,
                                   int32_t tailLength);

    // Stores the model unowned under the name; an owned different model
    // stored there is destroyed.
    void SetChild(IMODEL* model, const char* name);
    void SetChildByName(IMODEL* model, const CSTRING& name);
    // Stores a model word (address plus ownership bit) the same way.
    void SetChildEntry(uintptr_t modelWord, const CSTRING& name);
    // As SetChild, with ownership. Setting the same model again destroys
    // nothing.
    void SetOwnedChild(IMODEL* model, const char* name);
    // A new name is inserted (unowned) and null answered; an existing one
    // gets the new model and its previous model is answered alive (the
    // caller takes it back, also when it was owned).
    IMODEL* ExchangeChild(IMODEL* model, const char* name);
    // Removes the name's entry (destroying an owned child); an absent name
    // is ignored.
    void RemoveChild(const char* name);
    // Removes the first entry holding the model.
    void RemoveChildModel(IMODEL* model);
    // Destroys every owned child and empties the array (capacity kept).
    void ClearEntries();
    // Mirrors every member of the source by name: a child of the member's
    // kind that the member's creator can re-bind keeps its place and its
    // viewers; otherwise the creator's new model becomes an owned child
    // (an entry without a model when the type has no creator). Children
    // the source lacks stay.
    void FillFromValues(IMODEL* source);
    // ClearEntries, then frees the array.
    void Clear();

    // The model word stored for the name (length bytes), after inserting
    // an entry holding 0 when the name is absent. The reference is valid
    // until the next insertion or removal.
    uintptr_t& FindOrInsert(const char* name, int32_t length);
    // Inserts {copy of the name, 0} at index (the insertion point of a
    // search), growing a full array to capacity + capacity / 2 + 2.
    ENTRY& InsertEntry(int32_t index, const char* name, int32_t length);

    int32_t GetChildCount() const { return int32_t(entries_.size()); }
    int32_t GetCapacity() const { return int32_t(entries_.capacity()); }
    // The child stored under exactly this name (no path), or null.
    IMODEL* FindChild(const char* name, int32_t length) const;
    const std::vector<ENTRY>& GetEntries() const { return entries_; }

    static int32_t GetStaticTypeId();

    static IMODEL* ModelOf(uintptr_t word) { return reinterpret_cast<IMODEL*>(word & ~uintptr_t(3)); }

protected:
    // Stores the word in the slot; the old model is destroyed when it was
    // owned and differs from the new one.
    static void StoreWord(uintptr_t& slot, uintptr_t word);

private:
    // Binary search by span; the index found or the insertion point.
    bool FindSpan(const char* name, int32_t length, int32_t* index) const;

    std::vector<ENTRY> entries_;
};
