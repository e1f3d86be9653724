// ILIST_MODEL: the model of kind 13, an ordered collection of items with a
// current position (-1: no current item). IMODELLIST_MODEL is the list
// whose items are models.
//
// Lists that embed a LIST_MODEL answer the model operations, the index and
// the change notifications through it (LIST_MODEL_BASE does so).
#pragma once

#include "basic/imodel.h"

#include <cstdint>

class DYNAMIC_OBJECT;
class VARIANT;
struct TYPE_NAME;

class ILIST_MODEL : public IMODEL {
public:
    static constexpr int32_t KIND_CODE = MODEL_KIND_LIST;

    int32_t GetKind() const override { return KIND_CODE; }
    // The list interface's id.
    int32_t GetTypeId() override { return GetStaticTypeId(); }

    // Assigns the item at index to `out` (a live variant); nil when there
    // is none.
    virtual void GetItemVariant(VARIANT& out, int32_t index) = 0;
    virtual int32_t GetSize() = 0;
    // -1 when there is no current item.
    virtual int32_t GetCurrentIndex() = 0;
    // -1 stays -1, other negatives become 0, an index past the end the
    // last item; an empty list has no current item.
    virtual void SetCurrentIndex(int32_t index) = 0;
    // Called by the implementation after it changed the items first ..
    // last (negative bounds count from the end).
    virtual void NotifyItemsChanged(int32_t first, int32_t last) = 0;
    // NotifyItemsChanged(0, -1).
    virtual void NotifyAllItemsChanged();
    // The changed range while a change is notified, else every item;
    // answers the size. An empty list gives (-1, -1).
    virtual int32_t GetItemRange(int32_t* first, int32_t* last) = 0;
    // The object behind the list (the cursor of a UI list), or null.
    virtual DYNAMIC_OBJECT* GetListObject();
    // "ILIST_MODEL".
    virtual const TYPE_NAME& GetTypeName() const;
    // True for this class's name or one of its bases'.
    virtual bool IsA(const TYPE_NAME& name) const;
    // Members the implementation adds to the shared ones; none by default.
    virtual IMODEL* GetOwnMember(int32_t kind, const char* name, int32_t length);
    // The item model at index; null outside 0 .. size - 1.
    virtual IMODEL* GetItemModel(int32_t index) = 0;
    // The implementation's raw item at index; null outside.
    virtual void* GetItem(int32_t index) = 0;
    // The raw item at the current index.
    virtual void* GetCurrentItem();
    // The items a list shows now (first item, count; count 0 for none), for
    // models that load their items lazily; ignored by default.
    virtual void SetVisibleRange(int32_t /*first*/, int32_t /*count*/) {}

    static int32_t GetStaticTypeId();
    static const TYPE_NAME& GetStaticTypeName();
};

class IMODELLIST_MODEL : public ILIST_MODEL {
public:
    // A variant of type model referring to the item model; nil without one.
    void GetItemVariant(VARIANT& out, int32_t index) override;
    // The item model.
    void* GetItem(int32_t index) override;
    // "IMODELLIST_MODEL".
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;

    static const TYPE_NAME& GetStaticTypeName();
};
