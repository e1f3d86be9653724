// VIEW_LIST_ADAPTER: the list model through which a list view shows its
// rows. The rows and their count are the view's own (filtered and sorted
// from the underlying list); the current position, the members and the
// list object are the underlying list's. While the adapter watches, a
// change of the underlying list refreshes the view; watching or not, the
// adapter learns when the underlying list dies and forgets it, and its rows
// too when they are models (which may be the dead list's own). The adapter
// keeps the view's filter and comparison functions. Main thread only.
#pragma once

#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "databind/ilist_model.h"
#include "ui/description/markup/view_functions.h"

#include <memory>

class VIEW_LIST_ADAPTER : public ILIST_MODEL {
public:
    // `underlying` and `view` are borrowed; the adapter registers with the
    // underlying list (which may die first) without refreshing the view,
    // and watches it for changes when `watching`.
    VIEW_LIST_ADAPTER(ILIST_MODEL* underlying, REFRESHABLE_VIEW* view, bool watching = true);
    // The functions, the rows, then the registration.
    ~VIEW_LIST_ADAPTER() override;

    // --- The view's own rows ---
    VARIANT_ARRAY& GetRows() { return rows_; }
    void GetItemVariant(VARIANT& out, int32_t index) override;
    int32_t GetSize() override { return rows_.GetCount(); }
    // The model a row holds, or null.
    IMODEL* GetItemModel(int32_t index) override;
    void* GetItem(int32_t index) override { return GetItemModel(index); }
    // Every row; (-1, -1) without rows.
    int32_t GetItemRange(int32_t* first, int32_t* last) override;
    // The rows changed: the adapter's viewers are told.
    void NotifyItemsChanged(int32_t first, int32_t last) override;

    // --- The underlying list's ---
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    IMODEL* GetOwnMember(int32_t kind, const char* name, int32_t length) override;
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;
    bool IsValid() override;
    void SetValid(bool valid) override;
    int32_t GetCurrentIndex() override;
    void SetCurrentIndex(int32_t index) override;
    DYNAMIC_OBJECT* GetListObject() override;

    // The view's functions (null: none); the previous one is destroyed.
    void SetFilter(std::unique_ptr<VIEW_FUNCTION> filter) { filter_ = std::move(filter); }
    void SetComparison(std::unique_ptr<VIEW_FUNCTION> comparison) { comparison_ = std::move(comparison); }
    VIEW_FUNCTION* GetFilter() const { return filter_.get(); }
    VIEW_FUNCTION* GetComparison() const { return comparison_.get(); }

    ILIST_MODEL* GetUnderlying() const { return lifetime_.GetList(); }
    // Starts or stops refreshing the view on the underlying list's changes:
    // the watching registration is added to or removed from the list.
    void SetWatching(bool on);
    bool IsWatching() const { return watch_.GetList() != nullptr; }

private:
    // A registration with the underlying list; it refreshes `view` on
    // changes (none: it only learns that the list died).
    class OBSERVER : public VIEWER {
    public:
        OBSERVER(ILIST_MODEL* list, REFRESHABLE_VIEW* view);
        ~OBSERVER() override;
        void SetModel(IMODEL* model) override { list_ = static_cast<ILIST_MODEL*>(model); }
        IMODEL* GetModel() override { return list_; }
        int32_t GetModelKind() override { return MODEL_KIND_LIST; }
        void Update() override;
        ILIST_MODEL* GetList() const { return list_; }

    private:
        ILIST_MODEL* list_;
        REFRESHABLE_VIEW* view_;
    };

    // Learns that the underlying list died: rows it may have lent go.
    class LIFETIME : public OBSERVER {
    public:
        LIFETIME(ILIST_MODEL* list, VIEW_LIST_ADAPTER* owner) : OBSERVER(list, nullptr), owner_(owner) {}
        void OnModelDestroyed(IMODEL* model) override;

    private:
        VIEW_LIST_ADAPTER* owner_;
    };

    std::unique_ptr<VIEW_FUNCTION> filter_;
    std::unique_ptr<VIEW_FUNCTION> comparison_;
    VARIANT_ARRAY rows_;
    LIFETIME lifetime_;
    OBSERVER watch_;
};
