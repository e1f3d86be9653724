// LUA_VALUE_TYPES: the value types scripts see as classes (QWORD, TIMESPAN,
// GCOOR, DOUBLE, TIMETYPE, DATETIMETYPE, DATETYPE): their classes, type
// tables, globals, aliases and constants, and for native code the
// recognisers, converters and typed constructors. Instances carry the value
// in their payload; wrong arguments give nothing, never a script error.
//
//     uint64_t q;
//     if (types->ToQword(value, q)) ...
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "script/bindings/lua_class.h"

#include <cstdint>
#include <memory>

class ILUA;

// One class per value type: the type's identity.
class LUA_QWORD_CLASS : public LUA_CLASS {
public:
    using LUA_CLASS::LUA_CLASS;
};
class LUA_TIMESPAN_CLASS : public LUA_CLASS {
public:
    using LUA_CLASS::LUA_CLASS;
};
class LUA_GCOOR_CLASS : public LUA_CLASS {
public:
    using LUA_CLASS::LUA_CLASS;
};
class LUA_DOUBLE_CLASS : public LUA_CLASS {
public:
    using LUA_CLASS::LUA_CLASS;
};
class LUA_TIME_CLASS : public LUA_CLASS {
public:
    using LUA_CLASS::LUA_CLASS;
};
class LUA_DATETIME_CLASS : public LUA_CLASS {
public:
    using LUA_CLASS::LUA_CLASS;
};
class LUA_DATE_CLASS : public LUA_CLASS {
public:
    using LUA_CLASS::LUA_CLASS;
};

// The arguments of a native call from a script and its results, with the
// index of the last read and of the last write (-1 before any).
struct LUA_ARGUMENT_LIST {
    LuaObjectVector arguments;
    LuaObjectVector results;
    int32_t currentArgument = -1;
    int32_t currentResult = -1;
};

// LuaMethodObject comes first: the script methods are called through it.
class LUA_VALUE_TYPES : public LuaMethodObject {
public:
    explicit LUA_VALUE_TYPES(ILUA* host);
    ~LUA_VALUE_TYPES() override;

    LUA_QWORD_CLASS* GetQwordClass() const { return qwordClass_.get(); }
    LUA_TIMESPAN_CLASS* GetTimeSpanClass() const { return timeSpanClass_.get(); }
    LUA_GCOOR_CLASS* GetGcoorClass() const { return gcoorClass_.get(); }
    LUA_DOUBLE_CLASS* GetDoubleClass() const { return doubleClass_.get(); }
    LUA_TIME_CLASS* GetTimeClass() const { return timeClass_.get(); }
    LUA_DATETIME_CLASS* GetDateTimeClass() const { return dateTimeClass_.get(); }
    LUA_DATE_CLASS* GetDateClass() const { return dateClass_.get(); }

    // The value inside an instance of the type, or null.
    uint64_t* AsQword(const LuaObject& value) const;
    TIMESPAN* AsTimeSpan(const LuaObject& value) const;
    GCOOR* AsGcoor(const LuaObject& value) const;
    double* AsDouble(const LuaObject& value) const;
    TIMETYPE* AsTime(const LuaObject& value) const;
    DATETIMETYPE* AsDateTime(const LuaObject& value) const;
    DATETYPE* AsDate(const LuaObject& value) const;
    // The class name of a value-type instance ("QWORD userdata"), or null.
    const char* InstanceTypeName(const LuaObject& value) const;

    // Converters: true with the converted value in out.
    bool ToQword(const LuaObject& value, uint64_t& out) const;
    bool ToInt64(const LuaObject& value, int64_t& out) const;
    bool ToDouble(const LuaObject& value, double& out) const;
    // A number taken into the day, a table {hour, min[, sec[, millisec]]}
    // or a TIMETYPE.
    bool ToTime(const LuaObject& value, TIMETYPE& out) const;
    // A number's four bytes as they are, a table {year, month, day} (an
    // invalid date leaves out unchanged and still converts) or a DATETYPE.
    bool ToDate(const LuaObject& value, DATETYPE& out) const;
    // A table {date, time}, a QWORD of seconds since 1970 (its low 32 bits)
    // or a DATETIMETYPE.
    bool ToDateTime(const LuaObject& value, DATETIMETYPE& out) const;
    // A table of two coordinates (units, or degrees as DOUBLE or text;
    // optionally on the Tokyo datum) or of a UTM reference, a GCOOR, or a
    // QWORD (longitude in the high 32 bits).
    bool ToGcoor(const LuaObject& value, GCOOR& out) const;

    // Argument readers: argument i reduced to a basic value (a var gives
    // what it holds), then converted; false past the last argument.
    bool ReadDoubleArgument(LUA_ARGUMENT_LIST& list, int32_t i, double& out) const;
    bool ReadQwordArgument(LUA_ARGUMENT_LIST& list, int32_t i, uint64_t& out) const;
    bool ReadTimeSpanArgument(LUA_ARGUMENT_LIST& list, int32_t i, TIMESPAN& out) const;
    bool ReadTimeArgument(LUA_ARGUMENT_LIST& list, int32_t i, TIMETYPE& out) const;
    bool ReadDateArgument(LUA_ARGUMENT_LIST& list, int32_t i, DATETYPE& out) const;
    bool ReadDateTimeArgument(LUA_ARGUMENT_LIST& list, int32_t i, DATETIMETYPE& out) const;
    bool ReadGcoorArgument(LUA_ARGUMENT_LIST& list, int32_t i, GCOOR& out) const;
    // Result writers: a new instance, assigned into argument i when there is
    // one (its "__assign"), appended to the results.
    void WriteQwordResult(LUA_ARGUMENT_LIST& list, int32_t i, uint64_t value) const;
    void WriteTimeSpanResult(LUA_ARGUMENT_LIST& list, int32_t i, TIMESPAN value) const;
    void WriteDateResult(LUA_ARGUMENT_LIST& list, int32_t i, const DATETYPE& value) const;
    void WriteDateTimeResult(LUA_ARGUMENT_LIST& list, int32_t i, const DATETIMETYPE& value) const;
    // Handle makers: a handle on a new instance.
    LuaObject MakeQword(uint64_t value) const { return qwordClass_->NewQword(value).second; }
    LuaObject MakeDouble(double value) const { return doubleClass_->NewDouble(value).second; }
    LuaObject MakeTimeSpan(TIMESPAN value) const { return timeSpanClass_->NewTimeSpan(value).second; }
    LuaObject MakeTime(const TIMETYPE& value) const { return timeClass_->NewTime(value).second; }
    LuaObject MakeDate(const DATETYPE& value) const { return dateClass_->NewDate(value).second; }
    LuaObject MakeDateTime(const DATETIMETYPE& value) const { return dateTimeClass_->NewDateTime(value).second; }

    // Stores a function called with (this binding, state) as table[name].
    void AddStaticFunction(const LuaObject& table, const char* name, LuaBoundFunction function);
    // Makes the type table callable and gives it the function under name,
    // both running the constructor.
    void AddConstructor(const LuaObject& table, const char* name, LuaMethod constructor);

private:
    // Argument i reduced to a basic value; false past the last argument.
    bool TakeArgument(LUA_ARGUMENT_LIST& list, int32_t i, LuaObject& argument) const;
    void WriteResult(LUA_ARGUMENT_LIST& list, int32_t i, const LuaObject& value) const;
    LuaObject CreateTypeTable(LUA_CLASS& cls, const char* name, const char* alias);
    void SetUpQword();
    void SetUpTimeSpan();
    void SetUpDouble();
    void SetUpTime();
    void SetUpDate();
    void SetUpGcoor();
    // One coordinate: a number as units, a DOUBLE or a number text as degrees.
    bool ToCoordinate(const LuaObject& value, int32_t& out) const;
    // The UTM reference of a table {zone_number, zone_letter, x, y}.
    bool UtmToGcoor(const LuaObject& table, GCOOR& out) const;
    void SetUpDateTime();
    void SetConstant(const char* name, const LuaObject& instance);

    // Constructors and methods.
    void NewQwordFromScript(LuaObjectVector& arguments, LuaObjectVector& results);
    void NewTimeSpanFromScript(LuaObjectVector& arguments, LuaObjectVector& results);
    void NewDoubleFromScript(LuaObjectVector& arguments, LuaObjectVector& results);
    void NewTimeFromScript(LuaObjectVector& arguments, LuaObjectVector& results);
    void NewDateFromScript(LuaObjectVector& arguments, LuaObjectVector& results);
    void NewGcoorFromScript(LuaObjectVector& arguments, LuaObjectVector& results);
    void GcoorClear(LuaObjectVector& arguments, LuaObjectVector& results);
    void NewDateTimeFromScript(LuaObjectVector& arguments, LuaObjectVector& results);
    void QwordToInt(LuaObjectVector& arguments, LuaObjectVector& results);
    bool ToTimeSpan(const LuaObject& value, TIMESPAN& out) const { return ToInt64(value, out.value); }
    // "set" (receiver, value): true when the value converts, the receiver
    // then holding it.
    template <typename T, T* (LUA_VALUE_TYPES::*As)(const LuaObject&) const,
              bool (LUA_VALUE_TYPES::*To)(const LuaObject&, T&) const>
    void SetMethod(LuaObjectVector& arguments, LuaObjectVector& results) {
        T* receiver = arguments.size() == 2 ? (this->*As)(arguments[0]) : nullptr;
        if (receiver == nullptr) return;
        T value = *receiver;
        const bool converted = (this->*To)(arguments[1], value);
        if (converted) *receiver = value;
        PushBoolean(results, converted);
    }
    // "isTheTypeOf" (value): whether the value is an instance of the type.
    template <typename T, T* (LUA_VALUE_TYPES::*As)(const LuaObject&) const>
    void IsTheTypeOfMethod(LuaObjectVector& arguments, LuaObjectVector& results) {
        if (arguments.size() == 1) PushBoolean(results, (this->*As)(arguments[0]) != nullptr);
    }
    // Both methods installed in a type table.
    template <typename T, T* (LUA_VALUE_TYPES::*As)(const LuaObject&) const,
              bool (LUA_VALUE_TYPES::*To)(const LuaObject&, T&) const>
    void AddSetAndIsTheTypeOf(const LuaObject& table, bool withIsTheTypeOf = true) {
        LuaAddMethod(table, CSTRING::ConstructLiteral("set"), this, &LUA_VALUE_TYPES::SetMethod<T, As, To>);
        if (withIsTheTypeOf) {
            LuaAddMethod(table, CSTRING::ConstructLiteral("isTheTypeOf"), this,
                         &LUA_VALUE_TYPES::IsTheTypeOfMethod<T, As>);
        }
    }
    void PushBoolean(LuaObjectVector& results, bool truth) const;
    // GCOOR's methods.
    void GcoorSet(LuaObjectVector& arguments, LuaObjectVector& results);
    void GcoorNotEmpty(LuaObjectVector& arguments, LuaObjectVector& results);
    void GcoorIsValid(LuaObjectVector& arguments, LuaObjectVector& results);
    void GcoorIsValidOrZero(LuaObjectVector& arguments, LuaObjectVector& results);
    void GcoorUnitsToDouble(LuaObjectVector& arguments, LuaObjectVector& results);
    void GcoorDoubleToUnits(LuaObjectVector& arguments, LuaObjectVector& results);
    void TimeSpanNormalize(LuaObjectVector& arguments, LuaObjectVector& results);
    // Member access of TIMESPAN instances.
    LuaObject& TimeSpanIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    // Members of TIMETYPE instances.
    LuaObject& TimeIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    void TimeNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    // Operators of the 64-bit and double types: handlers registered for
    // (any operation, own or number, own or number), and negation.
    typedef LuaObject& (LUA_VALUE_TYPES::*ArithmeticRoutine)(LuaObject&, LUA_CLASS&, int32_t, const LuaObject&,
                                                             const LuaObject&);
    typedef int32_t (LUA_VALUE_TYPES::*CompareRoutine)(LUA_CLASS&, int32_t, const LuaObject&, const LuaObject&);
    // tostring and todebugstring of a class; towstring widens tostring.
    typedef CSTRING& (LUA_VALUE_TYPES::*TextRoutine)(CSTRING&, LUA_CLASS&, const LuaObject&);
    void SetTextHandlers(LUA_CLASS& cls, TextRoutine text, TextRoutine debugText);
    void SetNumericOperators(LUA_CLASS& cls, ArithmeticRoutine arithmetic, CompareRoutine compare);
    LuaObject& QwordArithmetic(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                               const LuaObject& right);
    LuaObject& TimeSpanArithmetic(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                                  const LuaObject& right);
    LuaObject& DoubleArithmetic(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                                const LuaObject& right);
    LuaObject& TimeSpanNegate(LuaObject& out, LUA_CLASS& cls, const LuaObject& operand);
    LuaObject& DoubleNegate(LuaObject& out, LUA_CLASS& cls, const LuaObject& operand);
    int32_t QwordCompare(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right);
    int32_t TimeSpanCompare(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right);
    int32_t DoubleCompare(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right);
    // Calendar operators: a span added to a time, date-time or date, and
    // their differences as spans.
    void SetCalendarOperators();
    LuaObject& TimePlusSpan(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                            const LuaObject& right);
    LuaObject& TimeMinusTime(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                             const LuaObject& right);
    LuaObject& DateTimePlusSpan(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                                const LuaObject& right);
    LuaObject& DateTimeMinus(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                             const LuaObject& right);
    LuaObject& DatePlusSpan(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                            const LuaObject& right);
    LuaObject& DateMinusDate(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                             const LuaObject& right);
    int32_t TimeCompare(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right);
    int32_t DateTimeCompare(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right);
    int32_t DateCompare(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right);
    int32_t GcoorEquals(LUA_CLASS& cls, int32_t code, const LuaObject& left, const LuaObject& right);
    // Members of GCOOR instances.
    LuaObject& GcoorIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    void GcoorNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    // Members of DATETYPE and DATETIMETYPE instances.
    LuaObject& DateIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    void DateNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);
    LuaObject& DateTimeIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self, const LuaObject& key);
    void DateTimeNewIndex(LUA_CLASS& cls, const LuaObject& self, const LuaObject& key, const LuaObject& value);

    // Text handlers.
    CSTRING& QwordText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& QwordDebugText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& TimeSpanText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& TimeSpanDebugText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& DoubleText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& DoubleDebugText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& TimeText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& TimeDebugText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& DateText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& GcoorText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& GcoorDebugText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& DateDebugText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& DateTimeText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    CSTRING& DateTimeDebugText(CSTRING& out, LUA_CLASS& cls, const LuaObject& self);
    WSTRING& WideText(WSTRING& out, LUA_CLASS& cls, const LuaObject& self);

    ILUA* host_;
    LuaObject qwordTable_;
    std::unique_ptr<LUA_QWORD_CLASS> qwordClass_;
    LuaObject timeSpanTable_;
    std::unique_ptr<LUA_TIMESPAN_CLASS> timeSpanClass_;
    LuaObject gcoorTable_;
    std::unique_ptr<LUA_GCOOR_CLASS> gcoorClass_;
    LuaObject doubleTable_;
    std::unique_ptr<LUA_DOUBLE_CLASS> doubleClass_;
    LuaObject timeTable_;
    std::unique_ptr<LUA_TIME_CLASS> timeClass_;
    LuaObject dateTimeTable_;
    std::unique_ptr<LUA_DATETIME_CLASS> dateTimeClass_;
    LuaObject dateTable_;
    std::unique_ptr<LUA_DATE_CLASS> dateClass_;
};

// "todebugstring" (value): the value's debug text; see the globals.
int LuaToDebugString(lua_State* L);
