/*
 * Exposes seven native value types to Lua scripts: 64-bit unsigned integers, spans, doubles,
 * times, dates, date-times and map positions. The constructor creates one userdata class and one
 * global table per type, then attaches constructors, methods, operators and text routines bound to
 * this object, so it must outlive script use of them. A script value enters through a To...
 * conversion, is held as a C++ value, and leaves as a new instance; the As... accessors recognise
 * an instance and give a pointer to its storage. The same conversions serve the argument lists of
 * the host, where the Read... and Write... methods move values by index. A mismatch is mostly
 * answered with no result, nil or 0, while the arithmetic handlers can also report a class error.
 */
#include "script/bindings/lua_value_types.h"

#include "basic/number_parse.h"
#include "basic/string_format.h"
#include "basic/wide_runtime.h"
#include "kvcore/interface/ilua.h"
#include "script/engine/core/lua_call.h"
#include "script/engine/core/lua_number_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The range from tab to carriage return is codes 9 to 13, so newline, vertical tab and form feed
// count as blanks too. The zero terminator does not, which is what ends the skipping loop in
// HasDigits.
bool IsBlank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// True when the text holds a decimal number after blanks and a sign.
bool HasDigits(const char* text) {
    while (IsBlank(*text)) ++text;
    // One sign at most, directly before the digit: " -5" passes, while "+-5", "- 5" and ".5" do
    // not. ToQword and ToInt64 need this test because they pass no end pointer to the parser and
    // so could not tell "abc" from "0".
    if (*text == '+' || *text == '-') ++text;
    return *text >= '0' && *text <= '9';
}

// Saturating conversions; not-a-number gives 0.
uint64_t DoubleToQword(double value) {
    // The negated test also catches not-a-number, for which each comparison is false. Negative
    // values end here as 0 as well, so -3.7 gives 0 and 2.9 goes on to be cut to 2.
    if (!(value > 0.0)) return 0;
    // The constant is 2^64, the first double that no longer fits. A cast from there on is
    // undefined in C++, so the limit is tested before the cast.
    if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// Cuts toward zero inside the range and clamps outside it, so 3000000000.0 gives 2147483647. The
// three tests come before the cast because converting an unrepresentable double is undefined;
// callers that want rounding add their half first.
int32_t DoubleToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The pointer has to go back through LuaMethodObject, the base that AddStaticFunction stored it
// as. A direct cast from void* to the derived class would skip any offset between the two and
// could give a wrong address.
LUA_VALUE_TYPES* Binding(void* object) { return static_cast<LUA_VALUE_TYPES*>(static_cast<LuaMethodObject*>(object)); }

// The DOUBLE on stack slot 1 when the frame has a count in [least, most].
double* DoubleArgument(LUA_VALUE_TYPES* types, lua_State* L, int32_t least, int32_t most) {
    // A wrong argument count and a first argument that is not a DOUBLE give the same null, which
    // the callers turn into an empty result. The pointer leads into the instance itself, which
    // stays alive while it is on the stack.
    const int32_t count = LuaGetTop(L);
    if (count < least || count > most) return nullptr;
    return types->AsDouble(LuaObject(LuaStackSlot::Make(L, 1)));
}

// Returns 1, the number of results on the Lua stack, so a bound function can end with it directly.
int PushDouble(LUA_VALUE_TYPES* types, lua_State*, double value) {
    types->GetDoubleClass()->NewDouble(value).second.Push();
    return 1;
}

// Makes one bound Lua function out of each plain math function at compile time. Since the value is
// read from slot 1, both DOUBLE.sin(d) and d:sin() arrive here with exactly one argument.
template <double (*function)(double)>
int DoubleFunction(void* object, lua_State* L) {
    LUA_VALUE_TYPES* types = Binding(object);
    const double* value = DoubleArgument(types, L, 1, 1);
    if (value == nullptr) return 0;
    return PushDouble(types, L, function(*value));
}

double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }
double Log(double v) { return std::log(v); }
double Log10(double v) { return std::log10(v); }
double Exp(double v) { return std::exp(v); }
double Ceil(double v) { return std::ceil(v); }
double Floor(double v) { return std::floor(v); }

int DoubleRound(void* object, lua_State* L) {
    LUA_VALUE_TYPES* types = Binding(object);
    const double* value = DoubleArgument(types, L, 1, 2);
    if (value == nullptr) return 0;
    LuaNumber digits = 0;
    if (LuaGetTop(L) == 2) {
        LuaValue converted;
        // The conversion follows the Lua machine's own rules for numbers, and a second argument
        // that cannot be converted counts as 0 digits instead of failing the call.
        const LuaValue* d = LuaVmToNumber(LuaIndexToValue(L, 2), &converted);
        digits = d != nullptr ? d->value.number : 0;
    }
    // Zero is returned as it is. This keeps the sign of a negative zero, which the added half
    // would lose, and avoids 0 times infinity, which is not-a-number, when the digit count is very
    // large.
    if (*value == 0.0) return PushDouble(types, L, *value);
    const double p = std::pow(10.0, static_cast<double>(digits));
    return PushDouble(types, L, std::floor(*value * p + 0.5) / p);
}

// Formats with a chosen number of decimals, 6 by default. Unlike round, it gives no result at all
// when the second argument is not of type number.
int DoubleToStr(void* object, lua_State* L) {
    LUA_VALUE_TYPES* types = Binding(object);
    const double* value = DoubleArgument(types, L, 1, 2);
    if (value == nullptr) return 0;
    int precision = 6;
    if (LuaGetTop(L) == 2) {
        if (LuaType(L, 2) != LUA_TAG_NUMBER) return 0;
        precision = static_cast<int>(LuaToNumber(L, 2));
    }
    // A negative precision means the default, and more than 99 decimals are cut to 99. This also
    // keeps the buffer size within bounds that depend only on the value.
    if (precision < 0) precision = 6;
    if (precision > 99) precision = 99;
    // Formatted whole, however long the text.
    const int length = std::snprintf(nullptr, 0, "%.*f", precision, *value);
    // The first snprintf call only measured the text; its count leaves out the terminator, hence
    // the extra byte here and in the size given to the second call.
    std::unique_ptr<char[]> text(new char[static_cast<size_t>(length) + 1]);
    std::snprintf(text.get(), static_cast<size_t>(length) + 1, "%.*f", precision, *value);
    // The length is passed explicitly and excludes the terminator, so the Lua string holds just
    // the formatted characters.
    LuaPushLString(L, text.get(), static_cast<size_t>(length));
    return 1;
}

// Rounds to the nearest integer with halves away from zero, unlike round: 2.5 becomes 3.0 and then
// 3, -2.5 becomes -3.0 and then -3.
int DoubleToInt(void* object, lua_State* L) {
    LUA_VALUE_TYPES* types = Binding(object);
    const double* value = DoubleArgument(types, L, 1, 1);
    if (value == nullptr) return 0;
    // Adding the half first and cutting afterwards does the rounding. Not-a-number takes the
    // negative branch, stays not-a-number and ends as 0; large values saturate in DoubleToInt32.
    LuaPushNumber(L, DoubleToInt32(*value + (0.0 <= *value ? 0.5 : -0.5)));
    return 1;
}

// Answers true or false for one argument of whatever type. With another argument count it gives no
// result, which a script can tell apart from false only by looking for nil.
int DoubleIsTheTypeOf(void* object, lua_State* L) {
    LUA_VALUE_TYPES* types = Binding(object);
    if (LuaGetTop(L) != 1) return 0;
    LuaPushBoolean(L, types->AsDouble(LuaObject(LuaStackSlot::Make(L, 1))) != nullptr);
    return 1;
}

// Installed as the "__gc" metamethod of the value classes, so collecting one of their instances
// runs no cleanup through it.
int DoNothing(lua_State*) { return 0; }

// The text of a string key.
CSTRING KeyName(const LuaObject& key) {
    // The key must already be known to be a string, since its data pointer and size are used
    // without a test. The index handlers check this first; the assignment handlers rely on being
    // registered for string keys only.
    return CSTRING::ConstructFromChars(static_cast<const char*>(key.GetStringData()),
                                       static_cast<int32_t>(key.GetSize()));
}

// The member of a list of names that the key names, without regard to case;
// -1 when none does.
template <size_t N>
int32_t MemberIndex(const CSTRING& name, const char* const (&members)[N]) {
    // The first match wins, and the position found is the meaning of the result: the callers use
    // it as an index into arrays laid out in the same order as the name list.
    for (size_t i = 0; i < N; ++i) {
        if (name.CompareNoCase(members[i]) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// The comparison of two ordered values by comparison code.
template <typename T>
int32_t CompareOrdered(int32_t code, const T& left, const T& right) {
    // Only three comparison codes exist here; the result is 1 or 0, and an unknown code counts as
    // false. For doubles, a not-a-number on either side makes all three false.
    switch (code) {
        case LUA_COMPARE_EQ: return left == right;
        case LUA_COMPARE_LT: return left < right;
        case LUA_COMPARE_LE: return left <= right;
        default: return 0;
    }
}

const char kDivisionByZero[] = "division by zero";
const char kSpanExpected[] = "a TIMESPAN expected";

// The comparison of two values that only know equal and less.
template <typename T>
int32_t CompareByLess(int32_t code, const T& left, const T& right) {
    // Less-or-equal is built from the other two, since the date types offer no such comparison to
    // this template.
    switch (code) {
        case LUA_COMPARE_EQ: return T::Equals(left, right);
        case LUA_COMPARE_LT: return T::Less(left, right);
        case LUA_COMPARE_LE: return T::Equals(left, right) || T::Less(left, right);
        default: return 0;
    }
}

// The order is a contract: TimeIndex and TimeNewIndex use the position as an index into their
// arrays of parts. Position 4, "value", is the whole time in one number and is handled apart on
// assignment.
const char* const kTimeMembers[] = {"hour", "min", "sec", "millisec", "value"};
// DateIndex and DateNewIndex depend on these positions: 0 to 2 are the calendar fields, 3 is the
// packed date and 4 the day of the week, which can only be read.
const char* const kDateMembers[] = {"year", "month", "day", "value", "dayOfWeek"};
// Position 0 is the date and 1 the time in both DateTimeIndex and DateTimeNewIndex, which spell
// the numbers out.
const char* const kDateTimeMembers[] = {"date", "time"};
// Three names for each coordinate: longitude first, then latitude.
const char* const kGcoorMembers[] = {"lon", "longitude", "horizontal", "lat", "latitude", "vertical"};

// Fields are not padded with zeros, so the fifth of January 2024 reads "2024/1/5".
CSTRING DateTextOf(const DATETYPE& d) { return FormatString("%d/%d/%d", d.GetYear(), d.GetMonth(), d.GetDay()); }
// The inner text is a temporary that lives to the end of the return statement, long enough for
// FormatString to read its characters.
CSTRING DateDebugTextOf(const DATETYPE& d) {
    return FormatString("DATETYPE( %s - year/month/day)", DateTextOf(d).GetText());
}
// No field is padded, so 7 milliseconds after 9:05:03 reads "9:5:3.7". The last number is a count
// of milliseconds and not a decimal fraction of a second.
CSTRING TimeTextOf(const TIMETYPE& t) {
    return FormatString("%d:%d:%d.%d", t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMillisecond());
}
CSTRING TimeDebugTextOf(const TIMETYPE& t) {
    return FormatString("TIMETYPE( %s - hour:min:sec.millisec)", TimeTextOf(t).GetText());
}

// A constant: (name, alias or null).
struct NAMES {
    // In the constructor's alias list this is the new global to create, and the second field names
    // the existing global whose value it receives.
    const char* name;
    const char* alias;
};

}  // namespace

// Builds everything in dependency order: the classes first, because the set-up methods use them,
// then the tables, constants and handlers, and last the extra global names, which copy what the
// set-up methods have stored. The host must already have its Lua state.
LUA_VALUE_TYPES::LUA_VALUE_TYPES(ILUA* host) : host_(host) {
    qwordClass_.reset(new LUA_QWORD_CLASS(host));
    timeSpanClass_.reset(new LUA_TIMESPAN_CLASS(host));
    gcoorClass_.reset(new LUA_GCOOR_CLASS(host));
    doubleClass_.reset(new LUA_DOUBLE_CLASS(host));
    timeClass_.reset(new LUA_TIME_CLASS(host));
    dateTimeClass_.reset(new LUA_DATETIME_CLASS(host));
    dateClass_.reset(new LUA_DATE_CLASS(host));
    for (LUA_CLASS* cls : {static_cast<LUA_CLASS*>(qwordClass_.get()), static_cast<LUA_CLASS*>(timeSpanClass_.get()),
                           static_cast<LUA_CLASS*>(gcoorClass_.get()), static_cast<LUA_CLASS*>(doubleClass_.get()),
                           static_cast<LUA_CLASS*>(timeClass_.get()), static_cast<LUA_CLASS*>(dateTimeClass_.get()),
                           static_cast<LUA_CLASS*>(dateClass_.get())}) {
        // Each of the classes gets the empty collector function before any instance is made, since
        // the set-up methods below already create the constants.
        cls->GetMetatable().SetCFunctionField("__gc", &DoNothing);
    }
    LuaObject::Globals(host_->GetState()).SetCFunctionField("todebugstring", &LuaToDebugString);

    SetUpQword();
    SetUpTimeSpan();
    SetUpGcoor();
    SetUpDouble();
    SetNumericOperators(*qwordClass_, &LUA_VALUE_TYPES::QwordArithmetic, &LUA_VALUE_TYPES::QwordCompare);
    SetNumericOperators(*timeSpanClass_, &LUA_VALUE_TYPES::TimeSpanArithmetic, &LUA_VALUE_TYPES::TimeSpanCompare);
    SetNumericOperators(*doubleClass_, &LUA_VALUE_TYPES::DoubleArithmetic, &LUA_VALUE_TYPES::DoubleCompare);
    // Negation is registered for spans and doubles only. For a QWORD a script can write 0 - q,
    // which wraps: with q = 1 the result is 18446744073709551615.
    timeSpanClass_->SetUnmHandler(LuaMemberHandler<LUA_UNM_HANDLER>(this, &LUA_VALUE_TYPES::TimeSpanNegate).release());
    doubleClass_->SetUnmHandler(LuaMemberHandler<LUA_UNM_HANDLER>(this, &LUA_VALUE_TYPES::DoubleNegate).release());
    SetCalendarOperators();
    SetUpTime();
    SetUpDateTime();
    SetUpDate();

    // Must stay after the set-up calls, because it reads the globals they create. Reading them
    // earlier would store nil under the additional names.
    const LuaObject globals = LuaObject::Globals(host_->GetState());
    const NAMES aliases[] = {{"float", "DOUBLE"},     {"qWord", "QWORD"},     {"qWord_0", "QWORD_0"},
                             {"qWord_1", "QWORD_1"},  {"float_0", "DOUBLE_0"}, {"float_1", "DOUBLE_1"}};
    for (const NAMES& alias : aliases) {
        LuaObject key(host_->GetState());
        key.SetString(host_->GetState(), alias.name);
        // Copies the reference and not the object, so "float" is the very table of "DOUBLE" and
        // "qWord_0" the very instance of "QWORD_0". Methods added to the table later would show
        // under both names.
        globals.RawSet(key, globals.RawGetField(alias.alias));
    }
}

// The classes go first and the table references after them, in the reverse order of their
// creation. The closures in those tables carry this object's address, so no script may call them
// once it is gone.
LUA_VALUE_TYPES::~LUA_VALUE_TYPES() {
    qwordClass_.reset();
    timeSpanClass_.reset();
    gcoorClass_.reset();
    doubleClass_.reset();
    timeClass_.reset();
    dateTimeClass_.reset();
    dateClass_.reset();
    dateTable_.Detach();
    dateTimeTable_.Detach();
    timeTable_.Detach();
    doubleTable_.Detach();
    gcoorTable_.Detach();
    timeSpanTable_.Detach();
    qwordTable_.Detach();
}

// Stores one new table as a global under both names, so "QWORD" and "qword" are the same object.
// It comes back empty; the caller keeps it as a member and fills it, which shows through both
// globals.
LuaObject LUA_VALUE_TYPES::CreateTypeTable(LUA_CLASS&, const char* name, const char* alias) {
    lua_State* L = host_->GetState();
    LuaObject table;
    table.SetNewTable(L, 0, 0);
    const LuaObject globals = LuaObject::Globals(L);
    for (const char* global : {name, alias}) {
        LuaObject key(L);
        key.SetString(L, global);
        globals.RawSet(key, table);
    }
    return table;
}

// Writes the global with a raw set, so a metamethod on the globals table does not interfere. The
// whole state shares this one instance under the name.
void LUA_VALUE_TYPES::SetConstant(const char* name, const LuaObject& instance) {
    lua_State* L = host_->GetState();
    LuaObject key(L);
    key.SetString(L, name);
    LuaObject::Globals(L).RawSet(key, instance);
}

// The class and its table are joined here: constructor, methods and text handlers first, then the
// lookup of instances, and finally two ready-made values.
void LUA_VALUE_TYPES::SetUpQword() {
    LUA_QWORD_CLASS& cls = *qwordClass_;
    qwordTable_ = CreateTypeTable(cls, "QWORD", "qword");
    AddConstructor(qwordTable_, "new", static_cast<LuaMethod>(&LUA_VALUE_TYPES::NewQwordFromScript));
    LuaAddMethod(qwordTable_, CSTRING::ConstructLiteral("toInt"), this, &LUA_VALUE_TYPES::QwordToInt);
    AddSetAndIsTheTypeOf<uint64_t, &LUA_VALUE_TYPES::AsQword, &LUA_VALUE_TYPES::ToQword>(qwordTable_);
    SetTextHandlers(cls, &LUA_VALUE_TYPES::QwordText, &LUA_VALUE_TYPES::QwordDebugText);
    LuaObject key(host_->GetState());
    key.SetString(host_->GetState(), "__index");
    // QWORD has no named fields, so the type table itself serves as "__index" and q:toInt() finds
    // the method without a handler call. TIMESPAN and the calendar types use an index handler
    // instead, because they have fields to compute.
    cls.GetMetatable().RawSet(key, qwordTable_);
    SetConstant("QWORD_0", cls.NewQword(0).second);
    SetConstant("QWORD_1", cls.NewQword(1).second);
}

// TIMESPAN needs an index handler, since its members such as "hours" are computed on reading. It
// gets no assignment handler here, so those members are set only by way of a whole new value.
void LUA_VALUE_TYPES::SetUpTimeSpan() {
    LUA_TIMESPAN_CLASS& cls = *timeSpanClass_;
    timeSpanTable_ = CreateTypeTable(cls, "TIMESPAN", "timespan");
    AddConstructor(timeSpanTable_, "new", static_cast<LuaMethod>(&LUA_VALUE_TYPES::NewTimeSpanFromScript));
    LuaAddMethod(timeSpanTable_, CSTRING::ConstructLiteral("normalize"), this, &LUA_VALUE_TYPES::TimeSpanNormalize);
    AddSetAndIsTheTypeOf<TIMESPAN, &LUA_VALUE_TYPES::AsTimeSpan, &LUA_VALUE_TYPES::ToTimeSpan>(timeSpanTable_);
    cls.SetIndexHandler(LUA_KIND_ANY, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_VALUE_TYPES::TimeSpanIndex));
    SetTextHandlers(cls, &LUA_VALUE_TYPES::TimeSpanText, &LUA_VALUE_TYPES::TimeSpanDebugText);
    SetConstant("TIMESPAN_0", cls.NewTimeSpan(TIMESPAN(0)).second);
    SetConstant("TIMESPAN_1", cls.NewTimeSpan(TIMESPAN(1)).second);
}

void LUA_VALUE_TYPES::SetUpDouble() {
    LUA_DOUBLE_CLASS& cls = *doubleClass_;
    doubleTable_ = CreateTypeTable(cls, "DOUBLE", "double");
    AddConstructor(doubleTable_, "new", static_cast<LuaMethod>(&LUA_VALUE_TYPES::NewDoubleFromScript));
    // DOUBLE's isTheTypeOf is one of its static functions below.
    AddSetAndIsTheTypeOf<double, &LUA_VALUE_TYPES::AsDouble, &LUA_VALUE_TYPES::ToDouble>(doubleTable_, false);
    const struct {
        const char* name;
        LuaBoundFunction function;
    } functions[] = {
        {"isTheTypeOf", &DoubleIsTheTypeOf},  {"sin", &DoubleFunction<Sin>},     {"cos", &DoubleFunction<Cos>},
        {"log", &DoubleFunction<Log>},        {"log10", &DoubleFunction<Log10>}, {"exp", &DoubleFunction<Exp>},
        {"ceil", &DoubleFunction<Ceil>},      {"floor", &DoubleFunction<Floor>}, {"round", &DoubleRound},
        {"toStr", &DoubleToStr},              {"toInt", &DoubleToInt},
    };
    // These are plain bound functions working on the Lua stack and not methods with argument
    // vectors. Instances find them as well, through the "__index" set below.
    for (const auto& f : functions) AddStaticFunction(doubleTable_, f.name, f.function);
    SetTextHandlers(cls, &LUA_VALUE_TYPES::DoubleText, &LUA_VALUE_TYPES::DoubleDebugText);
    LuaObject key(host_->GetState());
    key.SetString(host_->GetState(), "__index");
    cls.GetMetatable().RawSet(key, doubleTable_);
    SetConstant("DOUBLE_0", cls.NewDouble(0.0).second);
    SetConstant("DOUBLE_1", cls.NewDouble(1.0).second);
    SetConstant("DOUBLE_PI", cls.NewDouble(3.141592653589793).second);
}

void LUA_VALUE_TYPES::SetUpTime() {
    LUA_TIME_CLASS& cls = *timeClass_;
    timeTable_ = CreateTypeTable(cls, "TIMETYPE", "time");
    AddConstructor(timeTable_, "new", static_cast<LuaMethod>(&LUA_VALUE_TYPES::NewTimeFromScript));
    AddSetAndIsTheTypeOf<TIMETYPE, &LUA_VALUE_TYPES::AsTime, &LUA_VALUE_TYPES::ToTime>(timeTable_);
    cls.SetIndexHandler(LUA_KIND_ANY, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_VALUE_TYPES::TimeIndex));
    // The kinds restrict the handler to a string key with a number value, which lets TimeNewIndex
    // read both without testing their types.
    cls.SetNewIndexHandler(this, &LUA_VALUE_TYPES::TimeNewIndex, LUA_KIND_STRING, LUA_KIND_NUMBER);
    SetTextHandlers(cls, &LUA_VALUE_TYPES::TimeText, &LUA_VALUE_TYPES::TimeDebugText);
}

// Gives a class its three text forms. The narrow and debug routines differ for each type, while
// the wide form is one shared routine that asks the class for its narrow text. The released
// handler pointers pass out of the smart pointers' ownership into the class.
void LUA_VALUE_TYPES::SetTextHandlers(LUA_CLASS& cls, TextRoutine text, TextRoutine debugText) {
    cls.SetToStringHandler(LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, text).release());
    cls.SetToWStringHandler(LuaMemberHandler<LUA_TOWSTRING_HANDLER>(this, &LUA_VALUE_TYPES::WideText).release());
    cls.SetToDebugStringHandler(LuaMemberHandler<LUA_TOSTRING_HANDLER>(this, debugText).release());
}

// Registers one arithmetic routine for the three operand pairs in which at least one side is an
// instance, so both q + 1 and 1 + q work. The routine receives the operation as a code and tells
// the sides apart itself. The comparison routines accept only two instances; a plain number there
// gives 0.
void LUA_VALUE_TYPES::SetNumericOperators(LUA_CLASS& cls, ArithmeticRoutine arithmetic, CompareRoutine compare) {
    cls.SetArithHandler(this, arithmetic, LUA_ARITH_ANY, LUA_KIND_OWN, LUA_KIND_OWN);
    cls.SetArithHandler(this, arithmetic, LUA_ARITH_ANY, LUA_KIND_NUMBER, LUA_KIND_OWN);
    cls.SetArithHandler(this, arithmetic, LUA_ARITH_ANY, LUA_KIND_OWN, LUA_KIND_NUMBER);
    cls.SetCompareHandler(LUA_COMPARE_ANY, LuaMemberHandler<LUA_COMPARE_HANDLER>(this, compare));
}

// Calendar types mix classes, so the right side is registered as general userdata and the routine
// checks which class it is. The order matters to scripts: time + span is registered, span + time
// is not.
void LUA_VALUE_TYPES::SetCalendarOperators() {
    LUA_TIME_CLASS& time = *timeClass_;
    time.SetArithHandler(this, &LUA_VALUE_TYPES::TimePlusSpan, LUA_ARITH_ADD, LUA_KIND_OWN, LUA_KIND_USERDATA);
    time.SetArithHandler(this, &LUA_VALUE_TYPES::TimeMinusTime, LUA_ARITH_SUB, LUA_KIND_OWN, LUA_KIND_OWN);
    time.SetCompareHandler(LUA_COMPARE_ANY, LuaMemberHandler<LUA_COMPARE_HANDLER>(this, &LUA_VALUE_TYPES::TimeCompare));
    LUA_DATETIME_CLASS& dateTime = *dateTimeClass_;
    dateTime.SetArithHandler(this, &LUA_VALUE_TYPES::DateTimePlusSpan, LUA_ARITH_ADD, LUA_KIND_OWN, LUA_KIND_USERDATA);
    dateTime.SetArithHandler(this, &LUA_VALUE_TYPES::DateTimeMinus, LUA_ARITH_SUB, LUA_KIND_OWN, LUA_KIND_OWN);
    // The second subtraction entry lets a DATETIMETYPE meet a TIMETYPE or DATETYPE on the right;
    // both entries share the routine, which sorts out the cases.
    dateTime.SetArithHandler(this, &LUA_VALUE_TYPES::DateTimeMinus, LUA_ARITH_SUB, LUA_KIND_OWN, LUA_KIND_USERDATA);
    dateTime.SetCompareHandler(LUA_COMPARE_ANY,
                               LuaMemberHandler<LUA_COMPARE_HANDLER>(this, &LUA_VALUE_TYPES::DateTimeCompare));
    LUA_DATE_CLASS& date = *dateClass_;
    date.SetArithHandler(this, &LUA_VALUE_TYPES::DatePlusSpan, LUA_ARITH_ADD, LUA_KIND_OWN, LUA_KIND_USERDATA);
    date.SetArithHandler(this, &LUA_VALUE_TYPES::DateMinusDate, LUA_ARITH_SUB, LUA_KIND_OWN, LUA_KIND_OWN);
    date.SetCompareHandler(LUA_COMPARE_ANY, LuaMemberHandler<LUA_COMPARE_HANDLER>(this, &LUA_VALUE_TYPES::DateCompare));
    // Positions have no order, so equality is the only comparison registered, and GcoorEquals can
    // ignore the code it is given.
    gcoorClass_->SetCompareHandler(LUA_COMPARE_EQ,
                                   LuaMemberHandler<LUA_COMPARE_HANDLER>(this, &LUA_VALUE_TYPES::GcoorEquals));
}

// GCOOR registers its own "set" instead of the shared one, because calling it without a value has
// a meaning here: it clears the position.
void LUA_VALUE_TYPES::SetUpGcoor() {
    LUA_GCOOR_CLASS& cls = *gcoorClass_;
    gcoorTable_ = CreateTypeTable(cls, "GCOOR", "gcoor");
    AddConstructor(gcoorTable_, "new", static_cast<LuaMethod>(&LUA_VALUE_TYPES::NewGcoorFromScript));
    const struct {
        const char* name;
        void (LUA_VALUE_TYPES::*method)(LuaObjectVector&, LuaObjectVector&);
    } methods[] = {{"Clear", &LUA_VALUE_TYPES::GcoorClear},
                   {"set", &LUA_VALUE_TYPES::GcoorSet},
                   {"isTheTypeOf", &LUA_VALUE_TYPES::IsTheTypeOfMethod<GCOOR, &LUA_VALUE_TYPES::AsGcoor>},
                   {"NotEmpty", &LUA_VALUE_TYPES::GcoorNotEmpty},
                   {"IsValid", &LUA_VALUE_TYPES::GcoorIsValid},
                   {"IsValidOrZero", &LUA_VALUE_TYPES::GcoorIsValidOrZero},
                   {"GPOS2FLOAT", &LUA_VALUE_TYPES::GcoorUnitsToDouble},
                   {"FLOAT2GPOS", &LUA_VALUE_TYPES::GcoorDoubleToUnits}};
    for (const auto& m : methods) LuaAddMethod(gcoorTable_, CSTRING::ConstructCopy(m.name), this, m.method);
    cls.SetIndexHandler(LUA_KIND_ANY, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_VALUE_TYPES::GcoorIndex));
    // Any kind of value is let through, since a coordinate may be assigned as a number, a string
    // or a DOUBLE. GcoorNewIndex therefore has to do the checking.
    cls.SetNewIndexHandler(this, &LUA_VALUE_TYPES::GcoorNewIndex, LUA_KIND_STRING, LUA_KIND_ANY);
    SetTextHandlers(cls, &LUA_VALUE_TYPES::GcoorText, &LUA_VALUE_TYPES::GcoorDebugText);
}

void LUA_VALUE_TYPES::SetUpDate() {
    LUA_DATE_CLASS& cls = *dateClass_;
    dateTable_ = CreateTypeTable(cls, "DATETYPE", "date");
    AddConstructor(dateTable_, "new", static_cast<LuaMethod>(&LUA_VALUE_TYPES::NewDateFromScript));
    AddSetAndIsTheTypeOf<DATETYPE, &LUA_VALUE_TYPES::AsDate, &LUA_VALUE_TYPES::ToDate>(dateTable_);
    cls.SetIndexHandler(LUA_KIND_ANY, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_VALUE_TYPES::DateIndex));
    // Only numbers reach the handler, so assigning a string or a table to a date field does not
    // get to DateNewIndex.
    cls.SetNewIndexHandler(this, &LUA_VALUE_TYPES::DateNewIndex, LUA_KIND_STRING, LUA_KIND_NUMBER);
    SetTextHandlers(cls, &LUA_VALUE_TYPES::DateText, &LUA_VALUE_TYPES::DateDebugText);
}

void LUA_VALUE_TYPES::SetUpDateTime() {
    LUA_DATETIME_CLASS& cls = *dateTimeClass_;
    dateTimeTable_ = CreateTypeTable(cls, "DATETIMETYPE", "datetime");
    AddConstructor(dateTimeTable_, "new", static_cast<LuaMethod>(&LUA_VALUE_TYPES::NewDateTimeFromScript));
    AddSetAndIsTheTypeOf<DATETIMETYPE, &LUA_VALUE_TYPES::AsDateTime, &LUA_VALUE_TYPES::ToDateTime>(dateTimeTable_);
    cls.SetIndexHandler(LUA_KIND_ANY, LuaMemberHandler<LUA_INDEX_HANDLER>(this, &LUA_VALUE_TYPES::DateTimeIndex));
    // The assigned values are DATETYPE or TIMETYPE userdata, hence no restriction to numbers; the
    // handler itself tests the class.
    cls.SetNewIndexHandler(this, &LUA_VALUE_TYPES::DateTimeNewIndex, LUA_KIND_STRING, LUA_KIND_ANY);
    SetTextHandlers(cls, &LUA_VALUE_TYPES::DateTimeText, &LUA_VALUE_TYPES::DateTimeDebugText);
}

// Attaches the object and the function to the closure as one block, which the trampoline takes
// apart on each call. The object is stored as its LuaMethodObject base, and Binding depends on
// exactly that.
void LUA_VALUE_TYPES::AddStaticFunction(const LuaObject& table, const char* name, LuaBoundFunction function) {
    const LuaBoundFunctionPair pair{static_cast<LuaMethodObject*>(this), function};
    table.SetClosureField(name, &LuaBoundFunctionTrampoline, 0, nullptr, 0, &pair, sizeof(pair));
}

// Makes a type table callable, so QWORD(5) and QWORD.new(5) do the same. The metatable set here
// belongs to the type table and is a different one from the metatable of the instances.
void LUA_VALUE_TYPES::AddConstructor(const LuaObject& table, const char* name, LuaMethod constructor) {
    lua_State* L = host_->GetState();
    LuaObject metatable;
    metatable.SetNewTable(L, 0, 1);
    LuaObject::SetMetatable(table, metatable);
    // Lua passes the called table as the first argument of "__call". The skipping dispatcher drops
    // it, so the constructor sees the same single argument on both ways in; with the ordinary
    // dispatcher the size test of the constructors would fail.
    LuaAddMethod(metatable, CSTRING::ConstructLiteral("__call"), static_cast<LuaMethodObject*>(this), constructor,
                 &LuaMethodDispatcherSkippingFirst);
    LuaAddMethod(table, CSTRING::ConstructCopy(name), static_cast<LuaMethodObject*>(this), constructor);
}

// Like its siblings below, gives null for anything that is not an instance of its own class, and
// otherwise a pointer into the instance. Writing through it changes the value that each script
// variable holding the instance sees. The pointer must not be kept beyond the life of the object.
uint64_t* LUA_VALUE_TYPES::AsQword(const LuaObject& value) const {
    return qwordClass_->IsOwnInstance(value) ? static_cast<uint64_t*>(LUA_CLASS::InstanceObject(value)) : nullptr;
}
TIMESPAN* LUA_VALUE_TYPES::AsTimeSpan(const LuaObject& value) const {
    return timeSpanClass_->IsOwnInstance(value) ? static_cast<TIMESPAN*>(LUA_CLASS::InstanceObject(value)) : nullptr;
}
GCOOR* LUA_VALUE_TYPES::AsGcoor(const LuaObject& value) const {
    return gcoorClass_->IsOwnInstance(value) ? static_cast<GCOOR*>(LUA_CLASS::InstanceObject(value)) : nullptr;
}
double* LUA_VALUE_TYPES::AsDouble(const LuaObject& value) const {
    return doubleClass_->IsOwnInstance(value) ? static_cast<double*>(LUA_CLASS::InstanceObject(value)) : nullptr;
}
TIMETYPE* LUA_VALUE_TYPES::AsTime(const LuaObject& value) const {
    return timeClass_->IsOwnInstance(value) ? static_cast<TIMETYPE*>(LUA_CLASS::InstanceObject(value)) : nullptr;
}
DATETIMETYPE* LUA_VALUE_TYPES::AsDateTime(const LuaObject& value) const {
    return dateTimeClass_->IsOwnInstance(value) ? static_cast<DATETIMETYPE*>(LUA_CLASS::InstanceObject(value))
                                                : nullptr;
}
DATETYPE* LUA_VALUE_TYPES::AsDate(const LuaObject& value) const {
    return dateClass_->IsOwnInstance(value) ? static_cast<DATETYPE*>(LUA_CLASS::InstanceObject(value)) : nullptr;
}

// Tries the classes in turn and returns a literal that needs no freeing, such as "DOUBLE
// userdata", or null when the value belongs to none of them.
const char* LUA_VALUE_TYPES::InstanceTypeName(const LuaObject& value) const {
    const struct {
        const LUA_CLASS* cls;
        const char* name;
    } classes[] = {{qwordClass_.get(), "QWORD userdata"},       {doubleClass_.get(), "DOUBLE userdata"},
                   {dateClass_.get(), "DATETYPE userdata"},     {dateTimeClass_.get(), "DATETIMETYPE userdata"},
                   {timeClass_.get(), "TIMETYPE userdata"},     {timeSpanClass_.get(), "TIMESPAN userdata"},
                   {gcoorClass_.get(), "GCOOR userdata"}};
    for (const auto& c : classes) {
        if (c.cls->IsOwnInstance(value)) return c.name;
    }
    return nullptr;
}

// Converts a script value to 64 unsigned bits. False means no conversion, and then out may already
// have been written by the wide string case, so callers must use it only after true.
bool LUA_VALUE_TYPES::ToQword(const LuaObject& value, uint64_t& out) const {
    switch (value.GetType()) {
        case LUA_TAG_NUMBER:
            // The number is sign-extended before the change to unsigned: -1 becomes
            // 18446744073709551615. A DOUBLE of -1 takes the saturating path further down and
            // becomes 0.
            out = static_cast<uint64_t>(static_cast<int64_t>(value.GetInteger()));
            return true;
        case LUA_TAG_STRING: {
            const char* text = static_cast<const char*>(value.GetStringData());
            // Only the start of a narrow string has to be a number, so "12abc" gives 12. A wide
            // string has to be used up completely.
            if (!HasDigits(text)) return false;
            out = static_cast<uint64_t>(StrToInt64(text, nullptr, 10));
            return true;
        }
        case LUA_TAG_WSTRING: {
            const char16_t* text = static_cast<const char16_t*>(value.GetStringData());
            const char16_t* end = text;
            out = static_cast<uint64_t>(WcsToInt64(text, &end, 10));
            // Compares the parser's stopping point with the end of the string, so trailing
            // characters make the conversion fail.
            return end == text + value.GetSize();
        }
        case LUA_TAG_USERDATA:
            if (const uint64_t* q = AsQword(value)) {
                out = *q;
            } else if (const GCOOR* g = AsGcoor(value)) {
                // Packs a position with longitude in the high half and latitude in the low half,
                // the layout ToGcoor unpacks. Longitude 1 and latitude 2 give 4294967298. The step
                // through 32 unsigned bits is needed: a negative latitude would otherwise be
                // sign-extended and overwrite the longitude.
                out = (uint64_t{static_cast<uint32_t>(g->longitude)} << 32) | static_cast<uint32_t>(g->latitude);
            } else if (const TIMESPAN* t = AsTimeSpan(value)) {
                out = static_cast<uint64_t>(t->value);
            } else if (const double* d = AsDouble(value)) {
                out = DoubleToQword(*d);
            } else {
                return false;
            }
            return true;
        default:
            return false;
    }
}

// The signed counterpart of ToQword, used for spans. It takes fewer sources: wide strings, DOUBLE
// and GCOOR values are refused.
bool LUA_VALUE_TYPES::ToInt64(const LuaObject& value, int64_t& out) const {
    switch (value.GetType()) {
        case LUA_TAG_NUMBER:
            out = value.GetInteger();
            return true;
        case LUA_TAG_STRING: {
            const char* text = static_cast<const char*>(value.GetStringData());
            if (!HasDigits(text)) return false;
            out = StrToInt64Signed(text, nullptr, 10);
            return true;
        }
        case LUA_TAG_USERDATA:
            if (const TIMESPAN* t = AsTimeSpan(value)) {
                out = t->value;
                return true;
            }
            if (const uint64_t* q = AsQword(value)) {
                // The bits are reinterpreted and not clamped, so a QWORD of 2^64 - 1 becomes a
                // span of -1.
                out = static_cast<int64_t>(*q);
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Accepts numbers, both kinds of string, DOUBLE and QWORD. As in ToQword, the narrow string needs
// only a numeric start and the wide one must be numeric to its end.
bool LUA_VALUE_TYPES::ToDouble(const LuaObject& value, double& out) const {
    switch (value.GetType()) {
        case LUA_TAG_NUMBER:
            out = value.GetInteger();
            return true;
        case LUA_TAG_STRING: {
            const char* text = static_cast<const char*>(value.GetStringData());
            const char* end = text;
            const double parsed = strtod_c(text, &end);
            // An unmoved end pointer means that no number was read. Here out stays untouched,
            // because the result was first held in a local.
            if (end == text) return false;
            out = parsed;
            return true;
        }
        case LUA_TAG_WSTRING: {
            const char16_t* text = static_cast<const char16_t*>(value.GetStringData());
            const char16_t* end = text;
            out = wcstod16(text, &end);
            return end == text + value.GetSize();
        }
        case LUA_TAG_USERDATA:
            if (const double* d = AsDouble(value)) {
                out = *d;
                return true;
            }
            if (const uint64_t* q = AsQword(value)) {
                // A double has 53 bits of precision, so a QWORD above 2^53 may be rounded:
                // 9007199254740993 becomes 9007199254740992.
                out = static_cast<double>(*q);
                return true;
            }
            return false;
        default:
            return false;
    }
}

// A number is taken as the single time value and normalised; a table needs at least hour and min.
// All table checks come before out is set, so a refused table leaves it alone.
bool LUA_VALUE_TYPES::ToTime(const LuaObject& value, TIMETYPE& out) const {
    switch (value.GetType()) {
        case LUA_TAG_NUMBER:
            out.value = TIMETYPE::Normalize(value.GetInteger());
            return true;
        case LUA_TAG_TABLE: {
            const LuaObject hour = value.GetField("hour");
            const LuaObject min = value.GetField("min");
            const LuaObject sec = value.GetField("sec");
            const LuaObject millisec = value.GetField("millisec");
            // With {hour = 9, min = 30} the seconds and milliseconds become 0. A field of the
            // wrong type fails the whole conversion instead of counting as 0.
            if (!hour.IsNumber() || !min.IsNumber()) return false;
            if (!sec.IsNil() && !sec.IsNumber()) return false;
            // Milliseconds only after seconds.
            if (!millisec.IsNil() && !(millisec.IsNumber() && sec.IsNumber())) return false;
            out.Set(hour.GetInteger(), min.GetInteger(), sec.IsNumber() ? sec.GetInteger() : 0,
                    millisec.IsNumber() ? millisec.GetInteger() : 0);
            return true;
        }
        case LUA_TAG_USERDATA:
            if (const TIMETYPE* t = AsTime(value)) {
                out = *t;
                return true;
            }
            return false;
        default:
            return false;
    }
}

// A number is the packed form, the same one that the "value" member of a date reads and writes. A
// table needs all three fields as numbers.
bool LUA_VALUE_TYPES::ToDate(const LuaObject& value, DATETYPE& out) const {
    switch (value.GetType()) {
        case LUA_TAG_NUMBER:
            out.Assign(static_cast<uint32_t>(value.GetInteger()));
            return true;
        case LUA_TAG_TABLE: {
            const LuaObject year = value.GetField("year");
            const LuaObject month = value.GetField("month");
            const LuaObject day = value.GetField("day");
            if (!year.IsNumber() || !month.IsNumber() || !day.IsNumber()) return false;
            // An invalid date leaves out as it was and still counts as converted.
            out.Set(year.GetInteger(), month.GetInteger(), day.GetInteger());
            return true;
        }
        case LUA_TAG_USERDATA:
            if (const DATETYPE* d = AsDate(value)) {
                out.Copy(*d);
                return true;
            }
            return false;
        default:
            return false;
    }
}

// A table must hold both parts, and each may be anything that ToDate or ToTime accepts, nested
// tables and instances included. Plain numbers are refused here.
bool LUA_VALUE_TYPES::ToDateTime(const LuaObject& value, DATETIMETYPE& out) const {
    switch (value.GetType()) {
        case LUA_TAG_TABLE: {
            DATETYPE date;
            TIMETYPE time;
            // The parts are converted into locals, so a bad time after a good date does not leave
            // out half changed. An impossible date passes this test, and date then keeps its
            // default value.
            if (!ToDate(value.GetField("date"), date) || !ToTime(value.GetField("time"), time)) return false;
            out = DATETIMETYPE(date, time);
            return true;
        }
        case LUA_TAG_USERDATA:
            if (const DATETIMETYPE* dt = AsDateTime(value)) {
                out = *dt;
                return true;
            }
            if (const uint64_t* q = AsQword(value)) {
                // A QWORD is read as seconds of Unix time, of which the low 32 bits are used.
                out.SetFromUnixSeconds(static_cast<uint32_t>(*q));
                return true;
            }
            return false;
        default:
            return false;
    }
}

// The type of the value decides its unit. A plain number is already in internal units and is taken
// unchanged, while a string or a DOUBLE is in degrees and gets converted. So lon = 127 and lon =
// "127" name very different places.
bool LUA_VALUE_TYPES::ToCoordinate(const LuaObject& value, int32_t& out) const {
    double degrees = 0;
    switch (value.GetType()) {
        case LUA_TAG_NUMBER:
            out = value.GetInteger();
            return true;
        case LUA_TAG_STRING:
        case LUA_TAG_WSTRING:
            if (!ToDouble(value, degrees)) return false;
            break;
        case LUA_TAG_USERDATA:
            if (const double* d = AsDouble(value)) {
                degrees = *d;
                break;
            }
            return false;
        default:
            return false;
    }
    out = DegreesToGcoor(degrees);
    return true;
}

// Takes a position given as UTM zone, band letter and two distances. It is the second attempt of
// ToGcoor, after the table has turned out to have no usable longitude and latitude.
bool LUA_VALUE_TYPES::UtmToGcoor(const LuaObject& table, GCOOR& out) const {
    const LuaObject zone = table.GetField("zone_number");
    const LuaObject letter = table.GetField("zone_letter");
    const LuaObject x = table.GetField("x");
    const LuaObject y = table.GetField("y");
    if (!zone.IsNumber() || !x.IsNumber() || !y.IsNumber()) return false;
    // The band letter is one wide character; a narrow string does not count.
    if (letter.GetType() != LUA_TAG_WSTRING || letter.GetSize() != 1) return false;
    // The size was tested just before, so reading one character is within the string.
    const char16_t band = *static_cast<const char16_t*>(letter.GetStringData());
    return UtmToGeo(out, zone.GetInteger(), band, x.GetInteger(), y.GetInteger());
}

// Reads a table, another GCOOR or a packed QWORD. Degrees, internal units and UTM fields are all
// possible in a table; plain numbers and strings as the whole value are refused.
bool LUA_VALUE_TYPES::ToGcoor(const LuaObject& value, GCOOR& out) const {
    switch (value.GetType()) {
        case LUA_TAG_TABLE: {
            // The first name present of each coordinate.
            LuaObject fields[2];
            // c selects the coordinate and n the spelling, so c = 1 starts at index 3 with "lat".
            // The search stops at the first field that is not nil, even when it cannot be
            // converted. Unlike the member access of instances, these names must match in case.
            for (int32_t c = 0; c < 2; ++c) {
                for (int32_t n = 0; n < 3 && fields[c].IsNil(); ++n) {
                    fields[c] = value.GetField(kGcoorMembers[c * 3 + n]);
                }
            }
            GCOOR position;
            // Both coordinates must convert; with only one present, or neither, the table is tried
            // as UTM.
            if (!ToCoordinate(fields[0], position.longitude) || !ToCoordinate(fields[1], position.latitude)) {
                return UtmToGcoor(value, out);
            }
            const LuaObject tokyo = value.GetField("in_tokyo_datum");
            // Only a real boolean true switches the datum; a value such as 1 does not. The
            // conversion takes latitude before longitude, the opposite of the order of the name
            // list, and works in degrees.
            if (tokyo.GetType() == LUA_TAG_BOOLEAN && tokyo.GetValue().value.boolean) {
                GcoorFromTokyoDegrees(out, GcoorToDegrees(position.latitude), GcoorToDegrees(position.longitude));
            } else {
                out = position;
            }
            return true;
        }
        case LUA_TAG_USERDATA:
            if (const GCOOR* g = AsGcoor(value)) {
                out = *g;
                return true;
            }
            if (const uint64_t* q = AsQword(value)) {
                // Undoes the packing of ToQword: the high half is the longitude, the low half the
                // latitude. Each is narrowed to 32 bits before it becomes signed, which restores
                // negative values.
                out.longitude = static_cast<int32_t>(static_cast<uint32_t>(*q >> 32));
                out.latitude = static_cast<int32_t>(static_cast<uint32_t>(*q));
                return true;
            }
            return false;
        default:
            return false;
    }
}

// The common start of the Read... methods. It records the index before testing it, so the list
// shows which argument was being read even when that one is missing.
bool LUA_VALUE_TYPES::TakeArgument(LUA_ARGUMENT_LIST& list, int32_t i, LuaObject& argument) const {
    list.currentArgument = i;
    // Viewed as unsigned, a negative index turns into a very large one, so a single comparison
    // covers both ends of the range.
    if (static_cast<uint32_t>(i) >= list.arguments.size()) return false;
    argument = list.arguments[static_cast<size_t>(i)];
    // The host converts the argument in place before the type-specific conversion looks at it;
    // only the local object is passed, not the list's entry.
    host_->ToBasicType(argument, argument);
    return true;
}

// As in the Read... methods below, false covers both a missing argument and one of the wrong type,
// and the index kept in the list tells which argument it was.
bool LUA_VALUE_TYPES::ReadDoubleArgument(LUA_ARGUMENT_LIST& list, int32_t i, double& out) const {
    LuaObject argument;
    return TakeArgument(list, i, argument) && ToDouble(argument, out);
}

bool LUA_VALUE_TYPES::ReadQwordArgument(LUA_ARGUMENT_LIST& list, int32_t i, uint64_t& out) const {
    LuaObject argument;
    return TakeArgument(list, i, argument) && ToQword(argument, out);
}

bool LUA_VALUE_TYPES::ReadTimeSpanArgument(LUA_ARGUMENT_LIST& list, int32_t i, TIMESPAN& out) const {
    LuaObject argument;
    // Converts straight into the span's field, so the argument follows the rules of ToInt64: a
    // string or a QWORD is as good as a TIMESPAN.
    return TakeArgument(list, i, argument) && ToInt64(argument, out.value);
}

bool LUA_VALUE_TYPES::ReadTimeArgument(LUA_ARGUMENT_LIST& list, int32_t i, TIMETYPE& out) const {
    LuaObject argument;
    return TakeArgument(list, i, argument) && ToTime(argument, out);
}

bool LUA_VALUE_TYPES::ReadDateArgument(LUA_ARGUMENT_LIST& list, int32_t i, DATETYPE& out) const {
    LuaObject argument;
    return TakeArgument(list, i, argument) && ToDate(argument, out);
}

bool LUA_VALUE_TYPES::ReadDateTimeArgument(LUA_ARGUMENT_LIST& list, int32_t i, DATETIMETYPE& out) const {
    LuaObject argument;
    return TakeArgument(list, i, argument) && ToDateTime(argument, out);
}

bool LUA_VALUE_TYPES::ReadGcoorArgument(LUA_ARGUMENT_LIST& list, int32_t i, GCOOR& out) const {
    LuaObject argument;
    return TakeArgument(list, i, argument) && ToGcoor(argument, out);
}

// Hands a value back in two ways: into the argument of the same index, if there is one, and also
// as a further return value.
void LUA_VALUE_TYPES::WriteResult(LUA_ARGUMENT_LIST& list, int32_t i, const LuaObject& value) const {
    list.currentResult = i;
    if (static_cast<uint32_t>(i) < list.arguments.size()) {
        host_->AssignValue(value, list.arguments[static_cast<size_t>(i)]);
    }
    // Appends regardless of i, so the order of the results is the order of the calls and not that
    // of the indices.
    list.results.push_back(value);
}

void LUA_VALUE_TYPES::WriteQwordResult(LUA_ARGUMENT_LIST& list, int32_t i, uint64_t value) const {
    WriteResult(list, i, MakeQword(value));
}

void LUA_VALUE_TYPES::WriteTimeSpanResult(LUA_ARGUMENT_LIST& list, int32_t i, TIMESPAN value) const {
    WriteResult(list, i, MakeTimeSpan(value));
}

void LUA_VALUE_TYPES::WriteDateResult(LUA_ARGUMENT_LIST& list, int32_t i, const DATETYPE& value) const {
    WriteResult(list, i, MakeDate(value));
}

void LUA_VALUE_TYPES::WriteDateTimeResult(LUA_ARGUMENT_LIST& list, int32_t i, const DATETIMETYPE& value) const {
    WriteResult(list, i, MakeDateTime(value));
}

// The pattern of the script constructors: exactly one argument, and on a failed conversion no
// result, so the script receives nil and no error is raised.
void LUA_VALUE_TYPES::NewQwordFromScript(LuaObjectVector& arguments, LuaObjectVector& results) {
    uint64_t value = 0;
    if (arguments.size() == 1 && ToQword(arguments[0], value)) results.push_back(qwordClass_->NewQword(value).second);
}

// Goes through ToInt64, so a DOUBLE is not accepted for a span, while a number, a numeric string,
// a QWORD or another TIMESPAN is.
void LUA_VALUE_TYPES::NewTimeSpanFromScript(LuaObjectVector& arguments, LuaObjectVector& results) {
    int64_t value = 0;
    if (arguments.size() == 1 && ToInt64(arguments[0], value)) {
        results.push_back(timeSpanClass_->NewTimeSpan(TIMESPAN(value)).second);
    }
}

void LUA_VALUE_TYPES::NewDoubleFromScript(LuaObjectVector& arguments, LuaObjectVector& results) {
    double value = 0;
    if (arguments.size() == 1 && ToDouble(arguments[0], value)) {
        results.push_back(doubleClass_->NewDouble(value).second);
    }
}

void LUA_VALUE_TYPES::NewTimeFromScript(LuaObjectVector& arguments, LuaObjectVector& results) {
    TIMETYPE value;
    if (arguments.size() == 1 && ToTime(arguments[0], value)) results.push_back(timeClass_->NewTime(value).second);
}

void LUA_VALUE_TYPES::NewGcoorFromScript(LuaObjectVector& arguments, LuaObjectVector& results) {
    GCOOR value;
    // Set before the conversion so that GCOOR() without an argument gives an unset position. With
    // one argument that fails, or with several, nothing is returned.
    value.longitude = value.latitude = GCOOR::UNSET;
    if (arguments.size() > 1 || (arguments.size() == 1 && !ToGcoor(arguments[0], value))) return;
    results.push_back(gcoorClass_->NewGcoor(value).second);
}

// Changes the instance in place, so each variable that refers to it sees the cleared position.
// Nothing is returned to the script.
void LUA_VALUE_TYPES::GcoorClear(LuaObjectVector& arguments, LuaObjectVector&) {
    GCOOR* value = arguments.size() == 1 ? AsGcoor(arguments[0]) : nullptr;
    if (value != nullptr) value->longitude = value->latitude = GCOOR::UNSET;
}

// ToDate counts an impossible calendar date as converted, so such a table still produces an
// instance, holding the default date.
void LUA_VALUE_TYPES::NewDateFromScript(LuaObjectVector& arguments, LuaObjectVector& results) {
    DATETYPE value;
    if (arguments.size() == 1 && ToDate(arguments[0], value)) results.push_back(dateClass_->NewDate(value).second);
}

void LUA_VALUE_TYPES::NewDateTimeFromScript(LuaObjectVector& arguments, LuaObjectVector& results) {
    DATETIMETYPE value;
    if (arguments.size() == 1 && ToDateTime(arguments[0], value)) {
        results.push_back(dateTimeClass_->NewDateTime(value).second);
    }
}

void LUA_VALUE_TYPES::QwordToInt(LuaObjectVector& arguments, LuaObjectVector& results) {
    const uint64_t* value = arguments.empty() ? nullptr : AsQword(arguments[0]);
    if (value == nullptr) return;
    LuaObject number;
    // Keeps the low 32 bits only: for 4294967301, which is 2^32 + 5, the script gets 5.
    number.SetInteger(host_->GetState(), static_cast<LuaNumber>(static_cast<uint32_t>(*value)));
    results.push_back(number);
}

void LUA_VALUE_TYPES::PushBoolean(LuaObjectVector& results, bool truth) const {
    LuaObject value;
    value.SetBoolean(host_->GetState(), truth);
    results.push_back(value);
}

// Reports success as a boolean, but gives no result when the receiver itself is not a GCOOR.
// Called without a value it clears the position and answers true.
void LUA_VALUE_TYPES::GcoorSet(LuaObjectVector& arguments, LuaObjectVector& results) {
    GCOOR* receiver = arguments.empty() ? nullptr : AsGcoor(arguments[0]);
    if (receiver == nullptr) return;
    if (arguments.size() == 1) {
        receiver->longitude = receiver->latitude = GCOOR::UNSET;
        PushBoolean(results, true);
        return;
    }
    GCOOR value;
    // The conversion goes into a local, so a failed one leaves the receiver with its old position.
    // More than one value counts as failed too.
    const bool converted = arguments.size() == 2 && ToGcoor(arguments[1], value);
    if (converted) *receiver = value;
    PushBoolean(results, converted);
}

// Compares with zero only and does not look for the unset mark; IsValid tests for both.
void LUA_VALUE_TYPES::GcoorNotEmpty(LuaObjectVector& arguments, LuaObjectVector& results) {
    const GCOOR* g = arguments.size() == 1 ? AsGcoor(arguments[0]) : nullptr;
    if (g != nullptr) PushBoolean(results, g->longitude != 0 || g->latitude != 0);
}

void LUA_VALUE_TYPES::GcoorIsValid(LuaObjectVector& arguments, LuaObjectVector& results) {
    const GCOOR* g = arguments.size() == 1 ? AsGcoor(arguments[0]) : nullptr;
    if (g == nullptr) return;
    // One unset coordinate is enough to make a position invalid, while a zero does so only when
    // both are zero. A point on the equator or on the zero meridian therefore remains valid.
    PushBoolean(results, g->longitude != GCOOR::UNSET && g->latitude != GCOOR::UNSET &&
                             (g->longitude != 0 || g->latitude != 0));
}

void LUA_VALUE_TYPES::GcoorIsValidOrZero(LuaObjectVector& arguments, LuaObjectVector& results) {
    const GCOOR* g = arguments.size() == 1 ? AsGcoor(arguments[0]) : nullptr;
    if (g != nullptr) PushBoolean(results, g->longitude != GCOOR::UNSET && g->latitude != GCOOR::UNSET);
}

// Takes a plain number and no GCOOR instance, so scripts call it with a dot:
// GCOOR.GPOS2FLOAT(p.lon). A colon call would add the receiver as a second argument and give
// nothing.
void LUA_VALUE_TYPES::GcoorUnitsToDouble(LuaObjectVector& arguments, LuaObjectVector& results) {
    if (arguments.size() == 1 && arguments[0].IsNumber()) {
        results.push_back(MakeDouble(GcoorToDegrees(arguments[0].GetInteger())));
    }
}

void LUA_VALUE_TYPES::GcoorDoubleToUnits(LuaObjectVector& arguments, LuaObjectVector& results) {
    // Only a DOUBLE is accepted, the type its counterpart returns, so the two can be applied one
    // after the other.
    const double* value = arguments.size() == 1 ? AsDouble(arguments[0]) : nullptr;
    if (value == nullptr) return;
    LuaObject units;
    units.SetInteger(host_->GetState(), DegreesToGcoor(*value));
    results.push_back(units);
}

void LUA_VALUE_TYPES::TimeSpanNormalize(LuaObjectVector& arguments, LuaObjectVector&) {
    TIMESPAN* value = arguments.size() == 1 ? AsTimeSpan(arguments[0]) : nullptr;
    // Changes the span in place and returns nothing. The similar member "normalized" leaves the
    // span alone and gives a new one.
    if (value != nullptr) value->Abs();
}

// Answers reads such as span.hours: first the computed numbers, then the two special members, and
// last the methods of the type table. Unusable keys give nil.
LuaObject& LUA_VALUE_TYPES::TimeSpanIndex(LuaObject& out, LUA_CLASS& cls, const LuaObject& self,
                                          const LuaObject& key) {
    lua_State* L = host_->GetState();
    out.SetNil(L);
    const TIMESPAN* span = AsTimeSpan(self);
    if (!key.IsString() || span == nullptr) return out;
    const CSTRING name = KeyName(key);
    const struct {
        const char* name;
        int64_t value;
    } numbers[] = {{"hours", span->GetHours()},
                   {"minutes", span->GetMinutePart()},
                   {"seconds", span->GetSecondPart()},
                   {"milliseconds", span->GetMillisecondPart()},
                   {"normalized_hours", span->GetAbsHours()},
                   {"normalized_minutes", span->GetAbsMinutePart()},
                   {"normalized_seconds", span->GetAbsSecondPart()},
                   {"normalized_milliseconds", span->GetAbsMillisecondPart()}};
    for (const auto& number : numbers) {
        if (name.CompareNoCase(number.name) == 0) {
            // The value passes through 32 bits, so higher bits of a very large hour count are
            // dropped.
            out.SetInteger(L, static_cast<LuaNumber>(static_cast<uint32_t>(number.value)));
            return out;
        }
    }
    if (name.CompareNoCase("isnegative") == 0) {
        out.SetBoolean(L, span->IsNegative());
    } else if (name.CompareNoCase("normalized") == 0) {
        // Works on a copy, so reading the member does not alter the span it is read from.
        TIMESPAN magnitude = *span;
        magnitude.Abs();
        out = static_cast<LUA_CLASS&>(cls).NewTimeSpan(magnitude).second;
    } else {
        // The key is used just as the script wrote it, so method names are case-sensitive although
        // the members above are not. The raw lookup gives nil for an unknown name.
        out = timeSpanTable_.RawGet(key);
    }
    return out;
}

LuaObject& LUA_VALUE_TYPES::TimeIndex(LuaObject& out, LUA_CLASS&, const LuaObject& self, const LuaObject& key) {
    lua_State* L = host_->GetState();
    out.SetNil(L);
    const TIMETYPE* time = AsTime(self);
    if (!key.IsString() || time == nullptr) return out;
    // Same order as kTimeMembers; the name's position picks the number.
    const int32_t parts[] = {time->GetHour(), time->GetMinute(), time->GetSecond(), time->GetMillisecond(),
                             time->value};
    const int32_t member = MemberIndex(KeyName(key), kTimeMembers);
    if (member >= 0) {
        out.SetInteger(L, parts[member]);
    } else {
        // Names that are no members are looked up as methods, which is how t:set(...) finds its
        // function although an index handler is installed.
        out = timeTable_.RawGet(key);
    }
    return out;
}

// Assigns one part by rebuilding the whole time. An unknown name or a foreign object is ignored
// without an error.
void LUA_VALUE_TYPES::TimeNewIndex(LUA_CLASS&, const LuaObject& self, const LuaObject& key,
                                   const LuaObject& value) {
    TIMETYPE* time = AsTime(self);
    const int32_t member = time != nullptr ? MemberIndex(KeyName(key), kTimeMembers) : -1;
    if (member < 0) return;
    // Has to be handled before the array below, which has four entries and no place for position
    // 4.
    if (member == 4) {
        time->value = TIMETYPE::Normalize(value.GetInteger());
        return;
    }
    // The current parts are read first, so setting "min" keeps the hour, seconds and milliseconds,
    // and Set then receives a complete time.
    int32_t parts[] = {time->GetHour(), time->GetMinute(), time->GetSecond(), time->GetMillisecond()};
    parts[member] = value.GetInteger();
    time->Set(parts[0], parts[1], parts[2], parts[3]);
}

// Works modulo 2^64, so a negative number operand still gives the expected sum: 5 + (-1) adds 2^64
// - 1 and wraps to 4, and 0 - 1 gives 18446744073709551615. Division sees the same large operand,
// hence 10 / -1 is 0.
LuaObject& LUA_VALUE_TYPES::QwordArithmetic(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                                            const LuaObject& right) {
    // A number operand is sign-extended; the arithmetic is unsigned.
    const auto widen = [this](const LuaObject& operand) {
        const uint64_t* q = AsQword(operand);
        return q != nullptr ? *q : static_cast<uint64_t>(static_cast<int64_t>(operand.GetInteger()));
    };
    const uint64_t l = widen(left);
    const uint64_t r = widen(right);
    uint64_t result = 0;
    switch (code) {
        case LUA_ARITH_ADD: result = l + r; break;
        case LUA_ARITH_SUB: result = l - r; break;
        case LUA_ARITH_MUL: result = l * r; break;
        case LUA_ARITH_DIV:
        case LUA_ARITH_MOD:
            // Tested for both operations, since a zero divisor is undefined in C++ for the
            // remainder too. It becomes a class error instead.
            if (r == 0) return cls.SetError(out, LUA_CLASS_FAILED, kDivisionByZero);
            result = code == LUA_ARITH_DIV ? l / r : l % r;
            break;
        // Reached by the operations without a case here, such as powers, because the routine is
        // registered for all arithmetic codes.
        default: return cls.SetError(out, LUA_CLASS_NOT_SUPPORTED, "");
    }
    out = MakeQword(result);
    return out;
}

// Like QwordArithmetic, but signed, and the result is again a TIMESPAN also when one side was a
// plain number.
LuaObject& LUA_VALUE_TYPES::TimeSpanArithmetic(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                                               const LuaObject& right) {
    const auto widen = [this](const LuaObject& operand) {
        const TIMESPAN* t = AsTimeSpan(operand);
        return t != nullptr ? t->value : int64_t{operand.GetInteger()};
    };
    const int64_t l = widen(left);
    const int64_t r = widen(right);
    // Sums and products wrap modulo 2^64, computed unsigned.
    const uint64_t ul = static_cast<uint64_t>(l);
    // Both operands change to unsigned because overflow of signed integers is undefined in C++,
    // while unsigned arithmetic wraps. Division below keeps the signed pair, where the sign
    // matters: -7 / 2 is -3.
    const uint64_t ur = static_cast<uint64_t>(r);
    int64_t result = 0;
    switch (code) {
        case LUA_ARITH_ADD: result = static_cast<int64_t>(ul + ur); break;
        case LUA_ARITH_SUB: result = static_cast<int64_t>(ul - ur); break;
        case LUA_ARITH_MUL: result = static_cast<int64_t>(ul * ur); break;
        case LUA_ARITH_DIV:
        case LUA_ARITH_MOD:
            if (r == 0) return cls.SetError(out, LUA_CLASS_FAILED, kDivisionByZero);
            // The one signed division whose quotient, 2^63, exceeds the range. C++ leaves the
            // remainder undefined as well, so neither operator may be executed for this pair.
            if (l == std::numeric_limits<int64_t>::min() && r == -1) {
                // The quotient does not fit; the remainder is 0.
                if (code == LUA_ARITH_DIV) return cls.SetError(out, LUA_CLASS_FAILED, "quotient out of range");
                result = 0;
            } else {
                result = code == LUA_ARITH_DIV ? l / r : l % r;
            }
            break;
        default: return cls.SetError(out, LUA_CLASS_NOT_SUPPORTED, "");
    }
    out = MakeTimeSpan(TIMESPAN(result));
    return out;
}

// Also offers powers, which the two integer types do not, but no remainder: that code ends in the
// unsupported case.
LuaObject& LUA_VALUE_TYPES::DoubleArithmetic(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject& left,
                                             const LuaObject& right) {
    const auto widen = [this](const LuaObject& operand) {
        const double* d = AsDouble(operand);
        return d != nullptr ? *d : static_cast<double>(operand.GetInteger());
    };
    const double l = widen(left);
    const double r = widen(right);
    double result = 0;
    switch (code) {
        case LUA_ARITH_ADD: result = l + r; break;
        case LUA_ARITH_SUB: result = l - r; break;
        case LUA_ARITH_MUL: result = l * r; break;
        case LUA_ARITH_DIV:
            // Division by zero is an error here instead of an infinity, in line with the integer
            // types. The test matches negative zero too.
            if (r == 0.0) return cls.SetError(out, LUA_CLASS_FAILED, kDivisionByZero);
            result = l / r;
            break;
        case LUA_ARITH_POW: result = std::pow(l, r); break;
        default: return cls.SetError(out, LUA_CLASS_NOT_SUPPORTED, "");
    }
    out = MakeDouble(result);
    return out;
}

LuaObject& LUA_VALUE_TYPES::TimeSpanNegate(LuaObject& out, LUA_CLASS& cls, const LuaObject& operand) {
    const TIMESPAN* span = AsTimeSpan(operand);
    if (span == nullptr) return cls.SetError(out, LUA_CLASS_NOT_SUPPORTED, "");
    // Subtracts from zero in unsigned arithmetic, which is defined for each input. The smallest
    // value has no positive counterpart and stays as it is.
    out = MakeTimeSpan(TIMESPAN(static_cast<int64_t>(0 - static_cast<uint64_t>(span->value))));
    return out;
}

LuaObject& LUA_VALUE_TYPES::DoubleNegate(LuaObject& out, LUA_CLASS& cls, const LuaObject& operand) {
    const double* value = AsDouble(operand);
    if (value == nullptr) return cls.SetError(out, LUA_CLASS_NOT_SUPPORTED, "");
    out = MakeDouble(-*value);
    return out;
}

// As in the other comparison routines, a side of another class gives 0, so such a pair is neither
// equal nor less.
int32_t LUA_VALUE_TYPES::QwordCompare(LUA_CLASS&, int32_t code, const LuaObject& left, const LuaObject& right) {
    const uint64_t* l = AsQword(left);
    const uint64_t* r = AsQword(right);
    return l != nullptr && r != nullptr ? CompareOrdered(code, *l, *r) : 0;
}

// Compares the signed values, so a span of -5 is less than one of 3.
int32_t LUA_VALUE_TYPES::TimeSpanCompare(LUA_CLASS&, int32_t code, const LuaObject& left, const LuaObject& right) {
    const TIMESPAN* l = AsTimeSpan(left);
    const TIMESPAN* r = AsTimeSpan(right);
    return l != nullptr && r != nullptr ? CompareOrdered(code, l->value, r->value) : 0;
}

int32_t LUA_VALUE_TYPES::DoubleCompare(LUA_CLASS&, int32_t code, const LuaObject& left, const LuaObject& right) {
    const double* l = AsDouble(left);
    const double* r = AsDouble(right);
    return l != nullptr && r != nullptr ? CompareOrdered(code, *l, *r) : 0;
}

// Builds a new time and leaves the left operand unchanged. The right side is registered as general
// userdata, so the class has to be tested here, and a wrong one gives an error that names the type
// wanted.
LuaObject& LUA_VALUE_TYPES::TimePlusSpan(LuaObject& out, LUA_CLASS& cls, int32_t, const LuaObject& left,
                                         const LuaObject& right) {
    const TIMETYPE* time = AsTime(left);
    const TIMESPAN* span = AsTimeSpan(right);
    if (time == nullptr || span == nullptr) return cls.SetError(out, LUA_CLASS_FAILED, kSpanExpected);
    // Whole days drop out, so any span fits the time routine.
    TIMETYPE sum = *time;
    // 86400000 is the number of milliseconds in a day, so the remainder always fits 32 bits. It
    // keeps the sign of the span: -90000000, which is 25 hours back, leaves -3600000, one hour
    // back.
    sum.AddMilliseconds(static_cast<int32_t>(span->value % 86400000));
    out = timeClass_->NewTime(sum).second;
    return out;
}

LuaObject& LUA_VALUE_TYPES::TimeMinusTime(LuaObject& out, LUA_CLASS&, int32_t, const LuaObject& left,
                                          const LuaObject& right) {
    // Nil is set first and stays when a side does not fit, so subtraction fails quietly where the
    // additions report an error.
    out.SetNil(host_->GetState());
    const TIMETYPE* l = AsTime(left);
    const TIMETYPE* r = AsTime(right);
    if (l != nullptr && r != nullptr) out = MakeTimeSpan(TIMETYPE::Subtract(*l, *r));
    return out;
}

// The span is passed whole and not reduced to a day, since here the date can take up the days.
LuaObject& LUA_VALUE_TYPES::DateTimePlusSpan(LuaObject& out, LUA_CLASS& cls, int32_t, const LuaObject& left,
                                             const LuaObject& right) {
    const DATETIMETYPE* dateTime = AsDateTime(left);
    const TIMESPAN* span = AsTimeSpan(right);
    if (dateTime == nullptr || span == nullptr) return cls.SetError(out, LUA_CLASS_FAILED, kSpanExpected);
    out = dateTimeClass_->NewDateTime(DATETIMETYPE::Plus(*dateTime, *span)).second;
    return out;
}

// The class of the right side chooses the subtraction, and each of the three gives a TIMESPAN. A
// right side of another class leaves nil.
LuaObject& LUA_VALUE_TYPES::DateTimeMinus(LuaObject& out, LUA_CLASS&, int32_t, const LuaObject& left,
                                          const LuaObject& right) {
    out.SetNil(host_->GetState());
    const DATETIMETYPE* l = AsDateTime(left);
    if (l == nullptr) return out;
    if (const DATETIMETYPE* r = AsDateTime(right)) {
        out = MakeTimeSpan(DATETIMETYPE::Subtract(*l, *r));
    } else if (const TIMETYPE* time = AsTime(right)) {
        out = MakeTimeSpan(DATETIMETYPE::SubtractTime(*l, *time));
    } else if (const DATETYPE* date = AsDate(right)) {
        out = MakeTimeSpan(DATETIMETYPE::SubtractDate(*l, *date));
    }
    return out;
}

LuaObject& LUA_VALUE_TYPES::DatePlusSpan(LuaObject& out, LUA_CLASS& cls, int32_t, const LuaObject& left,
                                         const LuaObject& right) {
    const DATETYPE* date = AsDate(left);
    const TIMESPAN* span = AsTimeSpan(right);
    if (date == nullptr || span == nullptr) return cls.SetError(out, LUA_CLASS_FAILED, kSpanExpected);
    // The sum is made on a copy, because date points into the operand, which the addition must not
    // change.
    DATETYPE sum;
    sum.Copy(*date);
    sum.AddTimeSpan(*span);
    out = dateClass_->NewDate(sum).second;
    return out;
}

// Both sides are registered as dates, and the difference comes as a TIMESPAN and not as a count of
// days.
LuaObject& LUA_VALUE_TYPES::DateMinusDate(LuaObject& out, LUA_CLASS&, int32_t, const LuaObject& left,
                                          const LuaObject& right) {
    out.SetNil(host_->GetState());
    const DATETYPE* l = AsDate(left);
    const DATETYPE* r = AsDate(right);
    if (l != nullptr && r != nullptr) out = MakeTimeSpan(DATETYPE::Subtract(*l, *r));
    return out;
}

// Compares the single time value, which orders times within the day.
int32_t LUA_VALUE_TYPES::TimeCompare(LUA_CLASS&, int32_t code, const LuaObject& left, const LuaObject& right) {
    const TIMETYPE* l = AsTime(left);
    const TIMETYPE* r = AsTime(right);
    return l != nullptr && r != nullptr ? CompareOrdered(code, l->value, r->value) : 0;
}

// Goes through Equals and Less of the type instead of comparing fields here, as DateCompare does
// too.
int32_t LUA_VALUE_TYPES::DateTimeCompare(LUA_CLASS&, int32_t code, const LuaObject& left, const LuaObject& right) {
    const DATETIMETYPE* l = AsDateTime(left);
    const DATETIMETYPE* r = AsDateTime(right);
    return l != nullptr && r != nullptr ? CompareByLess(code, *l, *r) : 0;
}

int32_t LUA_VALUE_TYPES::DateCompare(LUA_CLASS&, int32_t code, const LuaObject& left, const LuaObject& right) {
    const DATETYPE* l = AsDate(left);
    const DATETYPE* r = AsDate(right);
    return l != nullptr && r != nullptr ? CompareByLess(code, *l, *r) : 0;
}

// Compares the internal units exactly, without tolerance. Two unset positions are equal to each
// other.
int32_t LUA_VALUE_TYPES::GcoorEquals(LUA_CLASS&, int32_t, const LuaObject& left, const LuaObject& right) {
    const GCOOR* l = AsGcoor(left);
    const GCOOR* r = AsGcoor(right);
    return l != nullptr && r != nullptr && l->longitude == r->longitude && l->latitude == r->latitude;
}

LuaObject& LUA_VALUE_TYPES::GcoorIndex(LuaObject& out, LUA_CLASS&, const LuaObject& self, const LuaObject& key) {
    lua_State* L = host_->GetState();
    out.SetNil(L);
    const GCOOR* position = AsGcoor(self);
    if (!key.IsString() || position == nullptr) return out;
    const int32_t member = MemberIndex(KeyName(key), kGcoorMembers);
    if (member >= 0) {
        // Positions 0 to 2 are spellings of longitude, 3 to 5 of latitude. The result is in
        // internal units; GPOS2FLOAT turns it into degrees.
        out.SetInteger(L, member < 3 ? position->longitude : position->latitude);
    } else {
        out = gcoorTable_.RawGet(key);
    }
    return out;
}

// Converts before it writes, so a value that is no coordinate leaves the position unchanged. The
// unit rule of ToCoordinate applies: a number is stored as it is, a string or DOUBLE is taken as
// degrees.
void LUA_VALUE_TYPES::GcoorNewIndex(LUA_CLASS&, const LuaObject& self, const LuaObject& key,
                                    const LuaObject& value) {
    GCOOR* position = AsGcoor(self);
    const int32_t member = position != nullptr ? MemberIndex(KeyName(key), kGcoorMembers) : -1;
    int32_t units = 0;
    if (member < 0 || !ToCoordinate(value, units)) return;
    (member < 3 ? position->longitude : position->latitude) = units;
}

LuaObject& LUA_VALUE_TYPES::DateIndex(LuaObject& out, LUA_CLASS&, const LuaObject& self, const LuaObject& key) {
    lua_State* L = host_->GetState();
    out.SetNil(L);
    const DATETYPE* date = AsDate(self);
    if (!key.IsString() || date == nullptr) return out;
    // The order matches kDateMembers. The day of the week is computed from the date on each read,
    // which is why it cannot be assigned.
    const int32_t fields[] = {date->GetYear(), date->GetMonth(), date->GetDay(),
                              static_cast<int32_t>(date->GetPacked()), date->GetDayOfWeek()};
    const int32_t member = MemberIndex(KeyName(key), kDateMembers);
    if (member >= 0) {
        out.SetInteger(L, fields[member]);
    } else {
        out = dateTable_.RawGet(key);
    }
    return out;
}

void LUA_VALUE_TYPES::DateNewIndex(LUA_CLASS&, const LuaObject& self, const LuaObject& key,
                                   const LuaObject& value) {
    DATETYPE* date = AsDate(self);
    const int32_t member = date != nullptr ? MemberIndex(KeyName(key), kDateMembers) : -1;
    // The null date is covered by the member test, as member is then -1. Position 4 must be
    // refused here because the array below has only three entries.
    if (member < 0 || member == 4) return;  // dayOfWeek is read-only
    if (member == 3) {
        date->Assign(static_cast<uint32_t>(value.GetInteger()));
        return;
    }
    // Fields are changed one at a time, and each step must give a valid date to take effect. From
    // 2024/1/31, setting month to 2 would mean 2024/2/31 and is dropped, so a script has to lower
    // the day first.
    int32_t fields[] = {date->GetYear(), date->GetMonth(), date->GetDay()};
    fields[member] = value.GetInteger();
    date->Set(fields[0], fields[1], fields[2]);
}

// Reading a part makes a new instance with a copy of it. Assigning dt.date.year therefore changes
// only that copy; a script has to store the date back with dt.date = d.
LuaObject& LUA_VALUE_TYPES::DateTimeIndex(LuaObject& out, LUA_CLASS&, const LuaObject& self,
                                          const LuaObject& key) {
    out.SetNil(host_->GetState());
    const DATETIMETYPE* dateTime = AsDateTime(self);
    if (!key.IsString() || dateTime == nullptr) return out;
    switch (MemberIndex(KeyName(key), kDateTimeMembers)) {
        case 0: out = dateClass_->NewDate(dateTime->date).second; break;
        case 1: out = timeClass_->NewTime(dateTime->time).second; break;
        default: out = dateTimeTable_.RawGet(key); break;
    }
    return out;
}

// Only a DATETYPE or TIMETYPE instance is taken for its part; tables and numbers are ignored
// although the constructor accepts them. The value is rebuilt from both parts, with the other one
// kept.
void LUA_VALUE_TYPES::DateTimeNewIndex(LUA_CLASS&, const LuaObject& self, const LuaObject& key,
                                       const LuaObject& value) {
    DATETIMETYPE* dateTime = AsDateTime(self);
    if (dateTime == nullptr) return;
    const int32_t member = MemberIndex(KeyName(key), kDateTimeMembers);
    if (member == 0) {
        if (const DATETYPE* date = AsDate(value)) *dateTime = DATETIMETYPE(*date, dateTime->time);
    } else if (member == 1) {
        if (const TIMETYPE* time = AsTime(value)) *dateTime = DATETIMETYPE(dateTime->date, *time);
    }
}

// The text routines share a rule: out is written only when self is of the right class, and
// otherwise keeps what the caller put there.
CSTRING& LUA_VALUE_TYPES::QwordText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    const uint64_t* value = AsQword(self);
    // The cast to unsigned long long makes the argument match "%llu" on platforms where uint64_t
    // is another type.
    if (value != nullptr) out = FormatString("%llu", static_cast<unsigned long long>(*value));
    return out;
}

CSTRING& LUA_VALUE_TYPES::QwordDebugText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    const uint64_t* value = AsQword(self);
    if (value != nullptr) out = FormatString("QWORD(%llu)", static_cast<unsigned long long>(*value));
    return out;
}

// The plain text is the raw number, so it can be read back by the constructor; the breakdown into
// hours and minutes appears only in the debug text.
CSTRING& LUA_VALUE_TYPES::TimeSpanText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    const TIMESPAN* value = AsTimeSpan(self);
    if (value != nullptr) out = FormatString("%lld", static_cast<long long>(value->value));
    return out;
}

CSTRING& LUA_VALUE_TYPES::TimeSpanDebugText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    const TIMESPAN* value = AsTimeSpan(self);
    if (value == nullptr) return out;
    // The hours are the whole count and not reduced to a day, so a span of two days shows 48
    // hours.
    out = FormatString("TIMESPAN(%lld : %d hours, %d minutes, %d seconds, %d milliseconds)",
                       static_cast<long long>(value->value), static_cast<int32_t>(value->GetHours()),
                       value->GetMinutePart(), value->GetSecondPart(), value->GetMillisecondPart());
    return out;
}

CSTRING& LUA_VALUE_TYPES::DoubleText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    const double* value = AsDouble(self);
    // "%f" writes six decimals, so 0.1 reads "0.100000". For another precision scripts have toStr.
    if (value != nullptr) out = FormatString("%f", *value);
    return out;
}

CSTRING& LUA_VALUE_TYPES::DoubleDebugText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    const double* value = AsDouble(self);
    if (value != nullptr) out = FormatString("DOUBLE(%f)", *value);
    return out;
}

CSTRING& LUA_VALUE_TYPES::TimeText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const TIMETYPE* t = AsTime(self)) out = TimeTextOf(*t);
    return out;
}

CSTRING& LUA_VALUE_TYPES::TimeDebugText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const TIMETYPE* t = AsTime(self)) out = TimeDebugTextOf(*t);
    return out;
}

// Shows degrees with six decimals, although the members of a position read as internal units.
CSTRING& LUA_VALUE_TYPES::GcoorText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const GCOOR* g = AsGcoor(self)) {
        out = FormatString("longitude = %f, latitude = %f", GcoorToDegrees(g->longitude),
                           GcoorToDegrees(g->latitude));
    }
    return out;
}

CSTRING& LUA_VALUE_TYPES::GcoorDebugText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const GCOOR* g = AsGcoor(self)) {
        out = FormatString("GCOOR( longitude = %f, latitude = %f )", GcoorToDegrees(g->longitude),
                           GcoorToDegrees(g->latitude));
    }
    return out;
}

CSTRING& LUA_VALUE_TYPES::DateText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const DATETYPE* d = AsDate(self)) out = DateTextOf(*d);
    return out;
}

CSTRING& LUA_VALUE_TYPES::DateDebugText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const DATETYPE* d = AsDate(self)) out = DateDebugTextOf(*d);
    return out;
}

// Joins the texts of the two parts with a space, as in "2024/1/5 9:5:3.7". The temporaries last
// until the text is formatted.
CSTRING& LUA_VALUE_TYPES::DateTimeText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const DATETIMETYPE* dt = AsDateTime(self)) {
        out = FormatString("%s %s", DateTextOf(dt->date).GetText(), TimeTextOf(dt->time).GetText());
    }
    return out;
}

CSTRING& LUA_VALUE_TYPES::DateTimeDebugText(CSTRING& out, LUA_CLASS&, const LuaObject& self) {
    if (const DATETIMETYPE* dt = AsDateTime(self)) {
        out = FormatString("DATETIMETYPE( date = %s , time =  %s )", DateDebugTextOf(dt->date).GetText(),
                           TimeDebugTextOf(dt->time).GetText());
    }
    return out;
}

// Derives the wide text from the class's own narrow text, so it serves each type without knowing
// it. It depends on the narrow handler being set, which SetTextHandlers does just before.
WSTRING& LUA_VALUE_TYPES::WideText(WSTRING& out, LUA_CLASS& cls, const LuaObject& self) {
    const CSTRING narrow = cls.ToString(self);
    out = WSTRING::ConstructFromNarrow(narrow.GetText(), narrow.GetLength());
    return out;
}

// The global "todebugstring": prefers the debug routine in a userdata's metatable and otherwise
// falls back on the global "tostring", marking such text with a prefix. Takes exactly one
// argument, else gives no result.
int LuaToDebugString(lua_State* L) {
    if (LuaGetTop(L) != 1) return 0;
    const LuaObject value(LuaStackSlot::Make(L, 1));
    // Looked up on each call, so a script that replaces "tostring" changes the fallback.
    LuaObject function = LuaObject::Globals(L).GetField("tostring");
    bool viaToString = true;
    if (value.GetType() == LUA_TAG_USERDATA || value.GetType() == LUA_TAG_LIGHTUSERDATA) {
        const LuaObject metatable = value.GetMetatable();
        if (metatable.IsTable()) {
            const LuaObject own = metatable.GetField("__todebugstring");
            if (own.IsFunction()) {
                function = own;
                viaToString = false;
            }
        }
    }
    // Reached when "tostring" has been removed or replaced by something that cannot be called, and
    // the value has no debug routine of its own.
    if (!function.IsFunction()) return 0;
    // Value and function are already held in local objects, so the stack can be emptied.
    // Afterwards the single result of the call lies in slot 1, where the lines below expect it.
    LuaSetTop(L, 0);
    function.Push();
    value.Push();
    LuaPCall(L, 1, 1, 0);
    // The prefix is put only before fallback text; the text of a type's own routine is passed on
    // unchanged. The type test keeps a result that is not a string out of the concatenation.
    if (viaToString && LuaType(L, 1) == LUA_TAG_STRING) {
        LuaPushString(L, "todebugstring -> tostring : ");
        // The prefix was pushed on top, so it is moved below the text to come first when the two
        // are joined.
        LuaInsert(L, 1);
        LuaConcat(L, 2);
    }
    return 1;
}
