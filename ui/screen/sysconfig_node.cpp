/*
 * Gives scripts read access to the system configuration through one method. A call checks the
 * method's atom, lets the type of the third argument choose the configuration getter, and moves
 * the answer to the script stack. The value starts as nil, so a branch that sets nothing answers
 * nil.
 */
#include "ui/screen/sysconfig_node.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "config/sysconfig.h"

#include <cmath>
#include <cstdint>

namespace {

uint32_t GetMethodAtom() { return GetGlobalAtomTable()->Intern("get", false); }

// A double as a 32-bit integer, truncated toward zero; values beyond the
// range stop at its ends, and NaN gives 0.
int32_t TruncateToInt(double value) {
    // The checks come first because converting NaN or an out-of-range double to an integer is
    // undefined in C++. So 3000000000.0 gives 2147483647, and -3.7 gives -3.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Reads the setting typed by the default into `result` (a live variant).
void ReadSetting(CALL_ARGS& frame, VARIANT& result) {
    WSTRING section;
    WSTRING key;
    frame.GetWString(0, section);
    frame.GetWString(1, key);
    SYSCONFIG* config = GetSysConfig();
    // A missing default counts as nil and so ends in the wide text branch.
    const uint8_t kind = frame.count >= 3 ? frame.GetArg(2).GetType() : uint8_t(VT_NIL);
    switch (kind) {
    case VT_TEXT: {
        const char* fallback = frame.GetArg(2).GetText();
        if (config == nullptr) {
            result.SetString(fallback);
            return;
        }
        // The narrow getter needs narrow names, and it takes the key before the section, unlike
        // the wide getters.
        CSTRING narrowSection;
        CSTRING narrowKey;
        frame.GetString(0, narrowSection);
        frame.GetString(1, narrowKey);
        const CSTRING value = config->GetNarrowString(fallback, narrowKey.GetText(), narrowSection.GetText());
        result.SetString(value.GetText());
        return;
    }
    case VT_INT: {
        const int32_t fallback = frame.GetArg(2).GetInt();
        result.SetInt(config != nullptr ? config->GetInt(section, key, fallback) : fallback);
        return;
    }
    case VT_DOUBLE: {
        const double fallback = frame.GetArg(2).AsDouble();
        // The default is truncated as well: 2.75 without a configuration server answers 2.
        result.SetInt(TruncateToInt(config != nullptr ? config->GetDouble(section, key, fallback) : fallback));
        return;
    }
    case VT_WTEXT: {
        WSTRING fallback;
        frame.GetWString(2, fallback);
        const WSTRING value = config != nullptr ? config->GetString(section, key, fallback) : fallback;
        result.SetWString(value.GetText());
        return;
    }
    default: {
        const WSTRING value = config != nullptr ? config->GetString(section, key, WSTRING()) : WSTRING();
        // The getter is given an empty default, so a missing setting and an empty one look alike
        // here, and both leave nil.
        if (value.GetLength() > 0) result.SetWString(value.GetText());
        return;
    }
    }
}

}  // namespace

SYSCONFIG_NODE::SYSCONFIG_NODE() : DYNAMIC_OBJECT(KIND) { SetStaticName("SysConfig"); }

int32_t SYSCONFIG_NODE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != GetMethodAtom()) return NO_SUCH_METHOD;
    VARIANT value;
    if (frame.count >= 2) ReadSetting(frame, value);
    frame.stack->AddEmpty()->MoveAssign(value);
    return 1;
}
