/*
 * Holds one variant and passes its changes on to what the watch table records for the object. A
 * change is stored into the bound model first, then announced to the viewers of the object's own
 * model, then given to the callback. Loading goes the other way, under a LOADING flag that stops
 * the value from being written straight back.
 */
#include "basic/value_object.h"

#include "basic/base_atoms.h"
#include "basic/imodel.h"
#include "basic/value_object_model.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "basic/watch_table.h"

VALUE_OBJECT::~VALUE_OBJECT() {
    if (value_.IsWatched()) WATCH_TABLE::Remove(this);
    value_.Clear();
}

IMODEL* VALUE_OBJECT::GetModel() {
    WATCH_RECORD* record = WATCH_TABLE::Add(this);
    if (record->model == nullptr) record->model = new VALUE_OBJECT_MODEL(&value_);
    return record->model;
}

bool VALUE_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    if (member != ATOM_VALUE_UPPER && member != ATOM_VALUE) return false;
    out.Assign(value_);
    return true;
}

bool VALUE_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    if (member != ATOM_VALUE_UPPER && member != ATOM_VALUE) return false;
    value_.Assign(value);
    return true;
}

int32_t VALUE_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != ATOM_SET && member != ATOM_META_ASSIGN) return NO_SUCH_METHOD;
    if (frame.count >= 1) value_.Assign(frame.GetArg(0));
    return 0;
}

void VALUE_OBJECT::NotifyChanged(VALUE_OBJECT* object) {
    WATCH_RECORD* record = WATCH_TABLE::Get(object);
    if (record != nullptr && record->viewer != nullptr && (object->control_ & LOADING) == 0) {
        if (IMODEL* bound = record->viewer->GetModel()) {
            object->value_.StoreToValue(bound, (object->control_ & INVERTED) != 0);
        }
    }
    // Cleared before viewers and callback run, so that a change they make to the value is stored
    // into the bound model again.
    object->ClearFlags(LOADING);

    // Outside code ran meanwhile: look the record up again each time.
    record = WATCH_TABLE::Get(object);
    if (record != nullptr && record->model != nullptr) record->model->NotifyViewers();

    record = WATCH_TABLE::Get(object);
    if (record != nullptr && record->callback != nullptr && (object->control_ & NOTIFYING) == 0) {
        const DYNAMIC_OBJECT_REF callback(record->callback);
        VARIANT_ARRAY stack(1);
        stack.AddObject(object);   // keeps the object alive through the call
        // A callback that sets the value comes back into NotifyChanged. The flag skips only the
        // nested callback; the bound model and the viewers still hear of the change.
        object->SetFlags(NOTIFYING);
        DYNAMIC_OBJECT::Invoke(callback.Get(), stack, 0);
        object->ClearFlags(NOTIFYING);
        // Freed last, because the stack's reference keeps the object alive for the ClearFlags
        // above.
        stack.Free();
    }
}

void VALUE_OBJECT::LoadFromModel(VALUE_OBJECT* object, IMODEL* model) {
    if (object == nullptr || model == nullptr) return;
    const DYNAMIC_OBJECT_REF keep(object);
    const uint32_t flag = model->GetKind() == MODEL_KIND_BOOL ? INVERTED : TEXT_WIDTH_SWAP;
    object->SetFlags(LOADING);
    object->value_.LoadFromValue(model, (object->control_ & flag) != 0);
    // NotifyChanged has already cleared the flag if the value changed; an equal value need not
    // notify, so it is cleared here as well.
    object->ClearFlags(LOADING);
}
