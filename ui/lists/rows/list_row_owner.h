// LIST_ROW_OWNER: what the row cursor and its groups need of the list that
// holds them (LIST2): its cell height for new groups, relayouts, and the
// changes the groups' models report.
#pragma once

#include <cstdint>

class LIST_ROW_OWNER {
public:
    virtual ~LIST_ROW_OWNER() = default;

    // The list's "CELLH" in pixels, the row height of a first group.
    virtual int32_t GetListCellHeight() const = 0;
    // Marks the list for a relayout.
    virtual void RequestRelayout() = 0;
    // Entries first .. last changed; last -1 reaches to the end.
    virtual void OnModelItemsChanged(int32_t first, int32_t last) = 0;
    // A model's current item is now this entry; -1: the list looks for it.
    virtual void SelectFromModel(int32_t entry) = 0;
};
