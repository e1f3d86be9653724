/*
 * Keeps a code list alive: the constructor takes over the caller's reference, the destructor
 * releases it.
 */
#include "ui/description/expression_object.h"

#include "basic/variant_list.h"

EXPRESSION_OBJECT::EXPRESSION_OBJECT(VARIANT_LIST* code, KVUI_NAMESPACE* owner)
    : DYNAMIC_OBJECT(KIND), code_(code != nullptr ? code : VARIANT_LIST::GetEmpty()), owner_(owner) {}

EXPRESSION_OBJECT::~EXPRESSION_OBJECT() { code_->Release(); }
