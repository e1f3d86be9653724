/*
 * Keeps the validity of an itemless list in a flag model that is absent for as long as it is not
 * needed; GetMember, IsValid and SetValid all treat a missing flag as true.
 */
#include "databind/empty_list_model.h"

#include "basic/variant.h"
#include "databind/simple_bool_model.h"

#include <cstring>

EMPTY_LIST_MODEL::~EMPTY_LIST_MODEL() {
    delete validity_;
    validity_ = nullptr;
}

IMODEL* EMPTY_LIST_MODEL::GetMember(int32_t, const char* name, int32_t length) {
    // The length is compared first so that memcmp does not read past a shorter name.
    if (length != 5 || std::memcmp(name, "valid", 5) != 0) return nullptr;
    if (validity_ == nullptr) validity_ = new SIMPLE_BOOL_MODEL(true);
    return validity_;
}

bool EMPTY_LIST_MODEL::IsValid() { return validity_ == nullptr || validity_->Get(); }

void EMPTY_LIST_MODEL::SetValid(bool valid) {
    if (validity_ != nullptr) {
        validity_->Set(valid);
    } else if (!valid) {
        validity_ = new SIMPLE_BOOL_MODEL(false);
    }
}

void EMPTY_LIST_MODEL::GetItemVariant(VARIANT& out, int32_t) { out.SetNil(); }

int32_t EMPTY_LIST_MODEL::GetItemRange(int32_t* first, int32_t* last) {
    *first = -1;
    *last = -1;
    return 0;
}
