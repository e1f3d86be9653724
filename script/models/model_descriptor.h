// MODEL_DESCRIPTOR: a script value's description of a model still to be
// made: its kind, its variant (plain, saved, filtered list) and what it
// starts with. Descriptors are inert and immutable; the registration and
// list operations read them and make the model.
//
// Each descriptor lies inline in the payload of a userdata of the
// descriptor class, whose "__gc" destroys it in place. The table and
// function handles inside keep their values alive while the descriptor
// lives; a LIST or MULTI descriptor refers to the caller's table, not a
// copy.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/imodel.h"
#include "basic/kvstring.h"
#include "script/bindings/lua_object.h"

#include <cstdint>
#include <vector>

class MODEL_DESCRIPTOR {
public:
    virtual ~MODEL_DESCRIPTOR() = default;
    virtual int32_t GetKind() const = 0;
    // The constructor's name, "INT_MODEL()".
    virtual CSTRING GetTypeText() const = 0;
    virtual bool IsProxy() const { return false; }
    virtual bool IsSaved() const { return false; }
    // The descriptor's own script value is handed in; nothing looks at it.
    virtual bool IsFiltered(const LuaObject& self) const {
        (void)self;
        return false;
    }
};

// The constructor name of a value kind ("BOOL_MODEL()" ... "GCOOR_MODEL()"),
// or "" outside 2 to 12.
const char* ValueDescriptorTypeText(int32_t kind);

// A plain value of kind KIND.
template <typename T, int32_t KIND>
class VALUE_DESCRIPTOR : public MODEL_DESCRIPTOR {
public:
    typedef T VALUE_TYPE;
    explicit VALUE_DESCRIPTOR(const T& value) : value_(value) {}
    int32_t GetKind() const override { return KIND; }
    CSTRING GetTypeText() const override { return CSTRING::ConstructCopy(ValueDescriptorTypeText(KIND)); }
    const T& GetValue() const { return value_; }

private:
    T value_;
};

// The same value, mirrored in the configuration once made.
template <typename T, int32_t KIND>
class SAVED_VALUE_DESCRIPTOR : public VALUE_DESCRIPTOR<T, KIND> {
public:
    explicit SAVED_VALUE_DESCRIPTOR(const T& value) : VALUE_DESCRIPTOR<T, KIND>(value) {}
    CSTRING GetTypeText() const override;
    bool IsSaved() const override { return true; }
};

template <typename T, int32_t KIND>
CSTRING SAVED_VALUE_DESCRIPTOR<T, KIND>::GetTypeText() const {
    CSTRING text;
    text.Format("SAVED_%s", ValueDescriptorTypeText(KIND));
    return text;
}

typedef VALUE_DESCRIPTOR<bool, MODEL_KIND_BOOL> BOOL_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<int32_t, MODEL_KIND_INT> INT_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<uint64_t, MODEL_KIND_QWORD> QWORD_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<double, MODEL_KIND_DOUBLE> DOUBLE_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<CSTRING, MODEL_KIND_CSTRING> CSTRING_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<WSTRING, MODEL_KIND_WSTRING> WSTRING_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<DATETYPE, MODEL_KIND_DATE> DATE_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<DATETIMETYPE, MODEL_KIND_DATETIME> DATETIME_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<TIMETYPE, MODEL_KIND_TIME> TIME_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<TIMESPAN, MODEL_KIND_TIMESPAN> TIMESPAN_DESCRIPTOR;
typedef VALUE_DESCRIPTOR<GCOOR, MODEL_KIND_GCOOR> GCOOR_DESCRIPTOR;

typedef SAVED_VALUE_DESCRIPTOR<bool, MODEL_KIND_BOOL> SAVED_BOOL_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<int32_t, MODEL_KIND_INT> SAVED_INT_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<uint64_t, MODEL_KIND_QWORD> SAVED_QWORD_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<double, MODEL_KIND_DOUBLE> SAVED_DOUBLE_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<CSTRING, MODEL_KIND_CSTRING> SAVED_CSTRING_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<WSTRING, MODEL_KIND_WSTRING> SAVED_WSTRING_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<DATETYPE, MODEL_KIND_DATE> SAVED_DATE_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<TIMETYPE, MODEL_KIND_TIME> SAVED_TIME_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<TIMESPAN, MODEL_KIND_TIMESPAN> SAVED_TIMESPAN_DESCRIPTOR;
typedef SAVED_VALUE_DESCRIPTOR<GCOOR, MODEL_KIND_GCOOR> SAVED_GCOOR_DESCRIPTOR;

// A LIST or MULTI description: a handle on the caller's table.
class TABLE_DESCRIPTOR : public MODEL_DESCRIPTOR {
public:
    explicit TABLE_DESCRIPTOR(const LuaObject& table) : table_(table) {}
    const LuaObject& GetTable() const { return table_; }

private:
    LuaObject table_;
};

class LIST_DESCRIPTOR : public TABLE_DESCRIPTOR {
public:
    explicit LIST_DESCRIPTOR(const LuaObject& rows) : TABLE_DESCRIPTOR(rows) {}
    int32_t GetKind() const override { return MODEL_KIND_LIST; }
    CSTRING GetTypeText() const override { return CSTRING::ConstructCopy("LIST_MODEL()"); }
};

// A filtered view of a list; told from a plain LIST only by IsFiltered.
class FILTERED_LIST_DESCRIPTOR : public LIST_DESCRIPTOR {
public:
    explicit FILTERED_LIST_DESCRIPTOR(const LuaObject& settings) : LIST_DESCRIPTOR(settings) {}
    bool IsFiltered(const LuaObject&) const override { return true; }
};

class MULTI_DESCRIPTOR : public TABLE_DESCRIPTOR {
public:
    explicit MULTI_DESCRIPTOR(const LuaObject& members) : TABLE_DESCRIPTOR(members) {}
    int32_t GetKind() const override { return MODEL_KIND_NODE; }
    CSTRING GetTypeText() const override { return CSTRING::ConstructCopy("MULTI_MODEL()"); }
};

// A command: the script function and one code per declared parameter.
class CALL_DESCRIPTOR : public MODEL_DESCRIPTOR {
public:
    CALL_DESCRIPTOR(const LuaObject& function, const std::vector<int32_t>& codes)
        : function_(function), codes_(codes) {}
    int32_t GetKind() const override { return MODEL_KIND_CALL; }
    CSTRING GetTypeText() const override { return CSTRING::ConstructCopy("CALL_MODEL()"); }
    const LuaObject& GetFunction() const { return function_; }
    const std::vector<int32_t>& GetCodes() const { return codes_; }

private:
    LuaObject function_;
    std::vector<int32_t> codes_;
};

// The code of one parameter declaration ("int", "str out", "bool inout":
// the type word, then optionally the direction, blank-separated, either
// case; further words are ignored); -1 when it is not one.
int32_t ParseCallParameter(const char* text, int32_t length);
