// STYLED_GROUP: what the screen's restyle walk needs of an element group
// that an element owns: its members, in the order they were made (each
// element before the elements inside it), a hold while the walk passes
// through it, its layout once the members took their new style, and a
// rebuild for the index it shows.
// Main thread only.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;

class STYLED_GROUP {
public:
    virtual void AddUse() = 0;
    virtual void ReleaseUse() = 0;
    virtual int32_t GetMemberCount() const = 0;
    // A member (element or not), borrowed from the group.
    virtual DYNAMIC_OBJECT* GetMember(int32_t index) const = 0;
    // Lays the group out again when it waits for it and has an owner to
    // do it; nothing otherwise.
    virtual void RelayoutAfterRestyle() = 0;
    // Rebuilds the group's content for its current index.
    virtual void RebuildSameIndex() = 0;

protected:
    ~STYLED_GROUP() = default;
};
