// ILIST_MODEL: the model of kind 13, an ordered collection of item models
// with a current position (-1: no current item).
#pragma once

#include "basic/imodel.h"

#include <cstdint>

class ILIST_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_LIST; }

    virtual int32_t GetSize() = 0;
    // -1 when there is no current item.
    virtual int32_t GetCurrentIndex() = 0;
    // -1 stays -1, other negatives become 0, an index past the end the
    // last item; an empty list has no current item.
    virtual void SetCurrentIndex(int32_t index) = 0;
    // The item model at index; null outside 0 .. size - 1.
    virtual IMODEL* GetItemModel(int32_t index) = 0;
};
