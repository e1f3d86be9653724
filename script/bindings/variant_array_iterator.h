// VARIANT_ARRAY_ITERATOR: the walk over a list block (a VARIANT_LIST) by
// element index; it holds one share of the block. Keys are the number
// atoms of the indices 0, 1, 2, ...
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

struct VARIANT_LIST;

class VARIANT_ARRAY_ITERATOR : public MEMBER_ITERATOR {
public:
    // Takes one more share of the block (none for the static empty list).
    explicit VARIANT_ARRAY_ITERATOR(VARIANT_LIST* list);
    ~VARIANT_ARRAY_ITERATOR() override;
    VARIANT_ARRAY_ITERATOR(const VARIANT_ARRAY_ITERATOR&) = delete;
    VARIANT_ARRAY_ITERATOR& operator=(const VARIANT_ARRAY_ITERATOR&) = delete;

    bool HasItem() override;
    void Key(uint32_t& atom) override;
    void Current(VARIANT& out) override;
    bool Next() override;

private:
    VARIANT_LIST* list_;
    uint32_t index_ = 0;
};
