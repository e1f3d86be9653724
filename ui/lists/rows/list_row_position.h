// LIST_ROW_POSITION: where a seek of the list row cursor landed: the group,
// the entry, the top and height of its row. A value record; the cursor and
// the separator entry are borrowed from the cursor that filled it.
#pragma once

#include <cstdint>

class LIST_ROW_CURSOR;
class VARIANT;
struct SEPARATOR_ENTRY;

struct LIST_ROW_POSITION {
    static constexpr uint16_t ON_SEPARATOR = 0x1;
    static constexpr uint16_t REVERSED = 0x2;

    const LIST_ROW_CURSOR* cursor = nullptr;
    const SEPARATOR_ENTRY* separator = nullptr;   // on a separator row
    int32_t groupIndex = -1;                      // -1: invalid
    int32_t indexInGroup = 0;                     // entries of the group before this one
    int32_t entry = 0;
    int32_t offset = 0;
    int16_t rowHeight = 0;
    uint16_t flags = 0;

    bool IsValid() const { return groupIndex != -1; }
    bool IsOnSeparator() const { return (flags & ON_SEPARATOR) != 0; }
    // The separator group's row height on a separator row, else the group's.
    int32_t RowHeight() const;
    // The item's index in its model, mirrored for a reversed group; -1 on
    // a separator row or an invalid position.
    int32_t ModelIndex() const;
    // Makes the item current in its model and clears the separator group's
    // current separator; on a separator row makes that separator current.
    void NotifyCurrent() const;
    // The model's value of the item; nil on a separator row.
    void GetItemValue(VARIANT& out) const;
};
