// USERLIST_ROW_OBJECT: the script object of a row. It holds its list by
// reference count; a row the list removes leaves the object empty (it reads
// nothing and takes no writes). A column
// name reads as the cell's model (a model value) and a write stores the
// value into that model; "__len" gives the number of columns; names that
// are no column read as nothing and cannot be written. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>
#include <memory>

class USERLIST;
class USERLIST_ROW;

class USERLIST_ROW_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // A row of the list (borrowed from it); one reference held by the
    // caller.
    USERLIST_ROW_OBJECT(USERLIST& list, USERLIST_ROW& row);
    // A row of its own (a detached copy), destroyed with the object.
    USERLIST_ROW_OBJECT(USERLIST& list, std::unique_ptr<USERLIST_ROW> row);

    // The row; only while it lives (FindRow tells).
    USERLIST_ROW& GetRow() const { return *row_; }
    // The row, or null once the list removed a borrowed row.
    USERLIST_ROW* FindRow() const { return owned_ || !rowAlive_.expired() ? row_ : nullptr; }
    bool OwnsRow() const { return owned_ != nullptr; }

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // {column atom, cell model} in column order.
    MEMBER_ITERATOR* CreateIterator() override;

protected:
    ~USERLIST_ROW_OBJECT() override;

private:
    DYNAMIC_OBJECT_REF list_;
    USERLIST_ROW* row_;
    std::weak_ptr<const void> rowAlive_;
    std::unique_ptr<USERLIST_ROW> owned_;
};
