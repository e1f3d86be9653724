/*
 * Copies one VARIANT in and out through Assign, whose answer decides whether SetValue notifies the
 * viewers.
 */
#include "databind/variant_model.h"

VARIANT_MODEL::~VARIANT_MODEL() { value_.Clear(); }

IMODEL* VARIANT_MODEL::AsKind(int32_t kind) { return kind == MODEL_KIND_GENERIC ? this : nullptr; }

void VARIANT_MODEL::GetValue(VARIANT& out) { out.Assign(value_); }

void VARIANT_MODEL::SetValue(const VARIANT& value) {
    if (value_.Assign(value)) NotifyViewers();
}
