// LIST_CURRENT_ITEM_VIEWER: a list viewer that keeps a second viewer on one
// item of the list. On every change of the list it hands the item viewer
// the list's item at its index (a negative index counts from the end; an
// index outside the list gives no item), then passes the change on to
// the viewer it wraps. While it is disabled, or has no index, the item
// viewer keeps what it has.
//
//     LIST_CURRENT_ITEM_VIEWER viewer(std::move(rows), &itemText);
//     viewer.SetIndex(-1);           // the last item
//     viewer.BindAndAttach(list);
//
// The item viewer is borrowed and must outlive this viewer; the wrapped
// viewer is owned and sees the same list (bound, never attached itself).
// Main thread only.
#pragma once

#include "basic/viewer.h"

#include <cstdint>
#include <memory>

class ILIST_MODEL;

class LIST_CURRENT_ITEM_VIEWER : public VIEWER {
public:
    // Either viewer may be null.
    LIST_CURRENT_ITEM_VIEWER(std::unique_ptr<VIEWER> wrapped, VIEWER* itemViewer);
    // Leaves the list; the wrapped viewer lets go of it too.
    ~LIST_CURRENT_ITEM_VIEWER() override;

    // Binds a list (anything else binds nothing); the wrapped viewer
    // follows.
    void SetModel(IMODEL* model) override;
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override;
    // OnListChanged.
    void Update() override;

    // The item at the index to the item viewer (when enabled and an index
    // is set), then the wrapped viewer's Update.
    void OnListChanged();

    void SetIndex(int32_t index) {
        index_ = index;
        hasIndex_ = true;
    }
    void ClearIndex() { hasIndex_ = false; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool IsEnabled() const { return enabled_; }
    VIEWER* GetWrapped() const { return wrapped_.get(); }

private:
    ILIST_MODEL* GetList() const;

    std::unique_ptr<VIEWER> wrapped_;
    VIEWER* itemViewer_;
    int32_t index_ = 0;
    bool hasIndex_ = false;
    bool enabled_ = true;
};
