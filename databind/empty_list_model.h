// EMPTY_LIST_MODEL: a list that never has items, so it never has a current
// item and every item lookup finds nothing. Its one member is "valid", a
// flag made on first request or when it is marked not valid.
#pragma once

#include "databind/ilist_model.h"

class SIMPLE_BOOL_MODEL;

class EMPTY_LIST_MODEL : public ILIST_MODEL {
public:
    EMPTY_LIST_MODEL() : validity_(nullptr) {}
    ~EMPTY_LIST_MODEL() override;

    // "valid" (exactly 5 characters, any kind).
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    bool IsValid() override;
    // True without a flag model makes none; the flag model tells its own
    // viewers only.
    void SetValid(bool valid) override;

    int32_t GetSize() override { return 0; }
    int32_t GetCurrentIndex() override { return -1; }
    void SetCurrentIndex(int32_t) override {}
    IMODEL* GetItemModel(int32_t) override { return nullptr; }
    // Nil.
    void GetItemVariant(VARIANT& out, int32_t index) override;
    void* GetItem(int32_t) override { return nullptr; }
    // Nothing changes; the viewers are told.
    void NotifyItemsChanged(int32_t, int32_t) override { NotifyViewers(); }
    // (-1, -1) and size 0.
    int32_t GetItemRange(int32_t* first, int32_t* last) override;

private:
    SIMPLE_BOOL_MODEL* validity_;
};
