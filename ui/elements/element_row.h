// ELEMENT_ROW: the row group an element is a member of, as the element
// sees it. Attribute writes that restyle a member go through the row, which
// places them by its origin or keeps them in the member's cells for its
// next rebuild; the member asks the row for its list position. The row
// records itself on a member when it takes it and clears that when the
// member leaves. Main thread only.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;
class VARIANT;

class ELEMENT_ROW {
public:
    // A property write to the member; false when it is not a member or
    // the write was not taken.
    virtual bool WriteRowAttribute(DYNAMIC_OBJECT* member, uint32_t atom, const VARIANT& value) = 0;
    // Drops the member's kept value of the property; false when it has none.
    virtual bool RemoveRowAttribute(DYNAMIC_OBJECT* member, uint32_t atom) = 0;
    // The row's answer for a property; false when it has none.
    virtual bool GetProperty(uint32_t atom, VARIANT& out) = 0;

protected:
    ~ELEMENT_ROW() = default;
};
