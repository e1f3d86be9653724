// PROPERTY_OBJECT: the script container of values keyed by member atoms
// (kind 6).
//
// Any member can be written; reading gives the stored value, "__len" the
// number of entries, the container tag 2 and the private self member.
// Methods: "remove" (takes out the named members and answers their values)
// and "clear". Iteration runs in ascending atom order.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant_map.h"

// Takes over the assignment of a new value to an existing member.
class PROPERTY_SET_HOOK {
public:
    virtual ~PROPERTY_SET_HOOK() = default;
    // Non-zero when the hook has handled the assignment of `value` to the
    // stored variant of `member`.
    virtual int32_t AssignEntry(uint32_t member, VARIANT& stored, const VARIANT& value) = 0;
};

class PROPERTY_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr int32_t CONTAINER_TAG = 2;

    // Empty; kind 6 unless the UI asks for another.
    explicit PROPERTY_OBJECT(uint32_t kind = 6) : DYNAMIC_OBJECT(kind) {}
    // Clears every value and frees the map.
    ~PROPERTY_OBJECT() override = default;

    bool GetProperty(uint32_t member, VARIANT& out) override { return GetProp(member, out); }
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    MEMBER_ITERATOR* CreateIterator() override;
    uint32_t QueryCapability(uint32_t member) override;

    // The property read of the dictionary, for classes that answer some
    // members themselves and the rest as a dictionary.
    bool GetProp(uint32_t member, VARIANT& out);
    // Stores a copy of a new member; for an existing one the hook (when
    // given) may take the assignment over, else VARIANT::Assign.
    void SetProp(uint32_t member, const VARIANT& value, PROPERTY_SET_HOOK* hook);
    // SetProp for every item of the iterator whose key is not 0.
    void SetAll(MEMBER_ITERATOR* iterator, PROPERTY_SET_HOOK* hook);

    const VARIANT_MAP& GetMap() const { return map_; }

private:
    // The member an argument of "remove" names, or 0.
    static uint32_t MemberNamedBy(const VARIANT& argument);

    VARIANT_MAP map_;
};
