#include "ui/description/ui_variable.h"

UI_VARIABLE::UI_VARIABLE() : VALUE_OBJECT(KIND) { SetFlags(INITIAL_FLAGS); }

UI_VARIABLE* UI_VARIABLE::Create(const VARIANT& value) {
    UI_VARIABLE* variable = new UI_VARIABLE();
    variable->GetValue().Assign(value);
    return variable;
}
