/*
 * Gives the neutral answers of a model without a value: an empty enumerator, false, nil, and a
 * setter that ignores its argument.
 */
#include "basic/untyped_model.h"

#include "basic/member_enumerator.h"
#include "basic/variant.h"

MEMBER_ENUMERATOR* UNTYPED_MODEL::CreateMemberEnumerator() { return new EMPTY_MEMBER_ENUMERATOR(); }

bool UNTYPED_MODEL::HoldsValue() { return false; }

void UNTYPED_MODEL::GetValue(VARIANT& out) { out.SetNil(); }

void UNTYPED_MODEL::SetValue(const VARIANT&) {}
