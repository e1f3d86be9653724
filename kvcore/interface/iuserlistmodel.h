// IUSERLISTMODEL: the user-list service, which builds the list models the
// UI declares.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

#include <cstdint>
#include <memory>

class IMODEL;

class IUSERLISTMODEL : public SERVICE_OBJECT {
public:
    // Defined with the UI variables (ui/description/variable_services.cpp).
    static const INTERFACE_NAME& NAME();

    // A new list model built from a one-line list definition (length
    // bytes, not terminated), owned by the caller; null when none can be
    // built.
    virtual std::unique_ptr<IMODEL> CreateListModel(const char* definition, int32_t length) = 0;
};
