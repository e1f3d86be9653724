/*
 * Turns description text and run-time values into data models, and writes models back as text. A
 * kind object builds a model from counted text with CreateFromText and from a VARIANT with
 * CreateFromValue, while FormatValue appends the model's value to a buffer. The shared base
 * classes decide how a run-time value travels: through the computed-or-constant rule, or through
 * the kind's own text rule. Models allocated here are returned as owned, whereas the proxy kinds
 * mostly lend models that already exist. RegisterStandardValueKinds enters the kinds in a registry
 * under their names, and aliases share one kind object.
 */
#include "ui/description/values/value_kinds.h"

#include "basic/date_time.h"
#include "basic/field_text.h"
#include "basic/geodesy.h"
#include "basic/number_parse.h"
#include "basic/string_format.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/wide_runtime.h"
#include "databind/constant_bool_model.h"
#include "databind/datetime_value_model.h"
#include "databind/model_path.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"
#include "platform/rgb565_pixel.h"
#include "ui/description/values/default_model_holder.h"
#include "ui/description/values/localized_text_model.h"
#include "ui/description/values/typed_cell_model.h"
#include "ui/description/values/typed_value_models.h"
#include "ui/description/values/value_kind.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// --- Text rules ---

// strtol as a 32-bit long does it: beyond the range the value is clamped.
int32_t ParseLong32(const char* text, const char** end, int base) {
    char* stop = nullptr;
    const long long value = std::strtoll(text, &stop, base);
    if (end != nullptr) *end = stop;
    // The 64-bit read lets a number just past 32 bits arrive intact, so it is clamped and not cut:
    // "3000000000" gives 2147483647, and "0xFFFFFFFF" in base 16 gives 2147483647 too, not -1.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Copies the counted text into a zero-terminated string. The number parsers here look for a
// terminator and know nothing of the length, so on the bare pointer they could read on into
// whatever follows the counted text. A null text becomes the empty string, whose GetText callers
// dereference without a check.
CSTRING Terminated(const CSTRING_REF& text) {
    return text.text != nullptr ? CSTRING::ConstructFromChars(text.text, text.length) : CSTRING();
}

int64_t ParseInt64Text(const CSTRING_REF& text) { return StrToInt64(Terminated(text).GetText(), nullptr, 10); }

// The text of a narrow or wide text value; any other value gives the
// empty text.
CSTRING ValueText(const VARIANT& value) {
    // Both text types are tested for a null pointer too, so a text value without characters falls
    // through to the empty text.
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) return CSTRING::ConstructCopy(value.GetText());
    if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) return WideToLatin1(value.GetWText());
    return CSTRING();
}

// Tells text from the other types by the type tag alone; a text value with a null pointer still
// counts as text.
bool IsText(const VARIANT& value) { return value.GetType() == VT_TEXT || value.GetType() == VT_WTEXT; }

// Allocates a model of type M and sets its value. When the allocation fails nothing is set and the
// result is an owned null model, so callers get no other sign of the failure.
template <typename M>
TAGGED_MODEL NewHolding(const typename M::T& value) {
    M* model = new (std::nothrow) M();
    if (model != nullptr) model->Set(value);
    return TAGGED_MODEL::Owned(model);
}

// The model as the typed interface of its kind, or null.
template <typename I>
I* Typed(IMODEL* model) {
    // The static_cast checks nothing at run time: it relies on AsKind answering KIND_CODE with a
    // pointer to exactly that interface. The null test lets the FormatValue methods pass a missing
    // model straight in.
    return model != nullptr ? static_cast<I*>(model->AsKind(I::KIND_CODE)) : nullptr;
}

// Goes by the stored length, not by a terminator.
void AppendWide(WCHAR_RANGE& out, const WSTRING& text) {
    out.AppendWide(text.GetText(), text.GetText() + text.GetLength());
}

// Appends the bytes up to the first zero, and nothing for a null pointer.
void AppendNarrow(WCHAR_RANGE& out, const char* text) {
    if (text != nullptr) out.AppendBytes(text, text + std::strlen(text));
}

void AppendUnsigned64(WCHAR_RANGE& out, uint64_t value) { AppendWide(out, FormatWString(u"%I64u", value)); }
void AppendInt(WCHAR_RANGE& out, int32_t value) { AppendWide(out, FormatWString(u"%d", value)); }

// A kind with a name and model kind of its own.
class NAMED_KIND : public VALUE_KIND {
public:
    // Keeps the name pointer without copying it, so the name has to outlive the kind; the callers
    // here pass string literals.
    NAMED_KIND(const char* name, int32_t modelKind) : name_(name), modelKind_(modelKind) {}
    int32_t GetModelKind() const override { return modelKind_; }
    const char* GetTypeName() const override { return name_; }

private:
    const char* name_;
    int32_t modelKind_;
};

// The kinds whose run-time values go through the computed-or-constant
// rule.
class VALUE_RULE_KIND : public NAMED_KIND {
public:
    using NAMED_KIND::NAMED_KIND;
    TAGGED_MODEL CreateFromValue(const VARIANT& value) override {
        // The kind's own model kind tells the shared rule which type of model to make.
        return MakeComputedOrConstantModel(GetModelKind(), value);
    }
};

// Reads the notations of ParseIntKindText but writes plain decimal, so "0x10" comes back as "16"
// and a "#" colour as its packed number.
class INT_KIND : public VALUE_RULE_KIND {
public:
    INT_KIND() : VALUE_RULE_KIND("int", MODEL_KIND_INT) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        return NewHolding<INT_VALUE_MODEL>(ParseIntKindText(text));
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<int32_t, MODEL_KIND_INT>>(model)) AppendInt(out, typed->Get());
    }
};

// Stays outside the computed-or-constant rule: a run-time value is reduced to its text first, so a
// number or any other non-text value gives a model holding the empty string.
class STR_KIND : public NAMED_KIND {
public:
    STR_KIND() : NAMED_KIND("str", MODEL_KIND_CSTRING) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        return NewHolding<CSTRING_VALUE_MODEL>(Terminated(text));
    }
    TAGGED_MODEL CreateFromValue(const VARIANT& value) override {
        const CSTRING text = ValueText(value);
        // The reference only points into the local string, which lives until the call has
        // returned.
        return CreateFromText(CSTRING_REF(text.GetText(), text.GetLength()));
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>(model)) AppendNarrow(out, typed->Get().GetText());
    }
};

class WSTR_KIND : public VALUE_RULE_KIND {
public:
    WSTR_KIND() : VALUE_RULE_KIND("wstr", MODEL_KIND_WSTRING) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        return NewHolding<WSTRING_VALUE_MODEL>(
            text.text != nullptr ? WSTRING::ConstructFromNarrow(text.text, text.length) : WSTRING());
    }
    // A row text's field keeps its 16-bit characters.
    TAGGED_MODEL CreateFromField(TEXT_BUFFER& field) override {
        // Takes the wide string straight from the field; going through CreateFromText would
        // squeeze it through narrow text first.
        return NewHolding<WSTRING_VALUE_MODEL>(field.TakeWString());
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>(model)) AppendWide(out, typed->Get());
    }
};

// Accepts a number or a boolean text. The number test comes first, so "0" and "+0" give false,
// "-3" gives true, and whatever is not purely a signed decimal goes to the boolean text rule.
class BOOL_KIND : public NAMED_KIND {
public:
    BOOL_KIND() : NAMED_KIND("bool", MODEL_KIND_BOOL) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        if (IsWholeDecimal(text)) return NewHolding<BOOL_VALUE_MODEL>(ParseInt64Text(text) != 0);
        return MakeBoolModelFromText(text);
    }
    TAGGED_MODEL CreateFromValue(const VARIANT& value) override {
        // Only non-text values take the computed-or-constant rule. A text value goes to the
        // boolean text rule directly, without the whole-decimal test that CreateFromText makes.
        if (!IsText(value)) return MakeComputedOrConstantModel(MODEL_KIND_BOOL, value);
        const CSTRING text = ValueText(value);
        return MakeBoolModelFromText(CSTRING_REF(text.GetText(), text.GetLength()));
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        // Writes 1 or 0, which CreateFromText reads back through its whole-decimal branch.
        if (auto* typed = Typed<SOME_MODEL<bool, MODEL_KIND_BOOL>>(model)) AppendInt(out, typed->Get() ? 1 : 0);
    }
};

class DOUBLE_KIND : public VALUE_RULE_KIND {
public:
    DOUBLE_KIND() : VALUE_RULE_KIND("double", MODEL_KIND_DOUBLE) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        // No end pointer is asked for, so characters left over after the number go unnoticed.
        return NewHolding<DOUBLE_VALUE_MODEL>(strtod_c(Terminated(text).GetText(), nullptr));
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<double, MODEL_KIND_DOUBLE>>(model)) {
            AppendWide(out, FormatWString(u"%f", typed->Get()));
        }
    }
};

// Text is parsed as a signed 64-bit number and its bits are then taken as unsigned, so "-1"
// becomes the largest value, 18446744073709551615, which is also how it is written.
class QWORD_KIND : public VALUE_RULE_KIND {
public:
    QWORD_KIND() : VALUE_RULE_KIND("qword", MODEL_KIND_QWORD) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        return NewHolding<QWORD_VALUE_MODEL>(uint64_t(ParseInt64Text(text)));
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>(model)) AppendUnsigned64(out, typed->Get());
    }
};

// A coordinate as one 64-bit number: longitude in the high word.
class GCOOR_KIND : public VALUE_RULE_KIND {
public:
    GCOOR_KIND() : VALUE_RULE_KIND("gcoor", MODEL_KIND_GCOOR) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        const uint64_t bits = uint64_t(ParseInt64Text(text));
        GCOOR position;
        // Example: 4294967298 is 2^32 + 2, so the longitude is 1 and the latitude 2. Going through
        // uint32_t first picks out exactly 32 bits, which are then read as a signed number.
        position.longitude = int32_t(uint32_t(bits >> 32));
        position.latitude = int32_t(uint32_t(bits));
        return NewHolding<GCOOR_VALUE_MODEL>(position);
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>(model)) {
            const GCOOR position = typed->Get();
            // The latitude must become uint32_t before it is widened. A latitude of -1 would
            // otherwise sign-extend to 64 one bits, and the OR would wipe out the longitude in the
            // high word.
            AppendUnsigned64(out, (uint64_t(uint32_t(position.longitude)) << 32) | uint32_t(position.latitude));
        }
    }
};

// Exchanges a date as one decimal number, the packed form that GetPacked returns, and not as a
// day, month and year notation. Input beyond 32 bits is clamped before it is assigned.
class DATE_KIND : public VALUE_RULE_KIND {
public:
    DATE_KIND() : VALUE_RULE_KIND("date", MODEL_KIND_DATE) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        DATETYPE date;
        date.Assign(uint32_t(ParseLong32(Terminated(text).GetText(), nullptr, 10)));
        return NewHolding<DATE_VALUE_MODEL>(date);
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>(model)) {
            AppendInt(out, int32_t(typed->Get().GetPacked()));
        }
    }
};

// Milliseconds since midnight; trailing characters make the time unset.
class TIME_KIND : public VALUE_RULE_KIND {
public:
    TIME_KIND() : VALUE_RULE_KIND("time", MODEL_KIND_TIME) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        // Needs a name of its own: `end` points into this string and is read in a later statement,
        // when a temporary would already be gone.
        const CSTRING terminated = Terminated(text);
        const char* end = nullptr;
        TIMETYPE time;
        time.value = ParseLong32(terminated.GetText(), &end, 10);
        // "1500" ends at the terminator and stays 1500, while "12:30" stops at the colon and
        // becomes -1. Empty text also ends at the terminator, so it gives 0, midnight, and not an
        // unset time.
        if (*end != 0) time.value = -1;
        return NewHolding<TIME_VALUE_MODEL>(time);
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>(model)) AppendInt(out, typed->Get().value);
    }
};

// Seconds since 1970 (a 32-bit count).
class DATETIME_KIND : public VALUE_RULE_KIND {
public:
    DATETIME_KIND() : VALUE_RULE_KIND("datetime", MODEL_KIND_DATETIME) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        DATETIMETYPE value;
        // The cast keeps the low 32 bits and does not clamp: 4294967297 becomes 1.
        value.SetFromUnixSeconds(uint32_t(ParseInt64Text(text)));
        return NewHolding<DATETIME_VALUE_MODEL>(value);
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>(model)) {
            // Going through uint32_t keeps counts from 2^31 upwards positive; sign extension would
            // turn them into huge 64-bit numbers.
            AppendUnsigned64(out, uint64_t(uint32_t(typed->Get().ToUnixSeconds())));
        }
    }
};

class TIMESPAN_KIND : public VALUE_RULE_KIND {
public:
    TIMESPAN_KIND() : VALUE_RULE_KIND("timespan", MODEL_KIND_TIMESPAN) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        // The number is taken as the span's raw value, with no unit conversion here.
        return NewHolding<TIMESPAN_VALUE_MODEL>(TIMESPAN(ParseInt64Text(text)));
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* typed = Typed<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>(model)) {
            AppendUnsigned64(out, uint64_t(typed->Get().value));
        }
    }
};

// A value of the expression language; its text is one value token, kept
// as it is read (a parenthesised expression is stored, not run).
class UI_KIND : public NAMED_KIND {
public:
    UI_KIND() : NAMED_KIND("ui", MODEL_KIND_GENERIC) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        VARIANT value;
        ReadValueToken(text, value);
        VARIANT_MODEL* model = new (std::nothrow) VARIANT_MODEL();
        if (model != nullptr) model->SetValue(value);
        // The local value may be cleared only after SetValue has passed it to the model. It is
        // cleared even when the allocation failed, since the token has been read by then.
        value.Clear();
        return TAGGED_MODEL::Owned(model);
    }
    TAGGED_MODEL CreateFromValue(const VARIANT& value) override {
        return MakeComputedOrConstantModel(MODEL_KIND_GENERIC, value);
    }
    // Appends nothing, so a value of this kind leaves no text in the output.
    void FormatValue(IMODEL*, WCHAR_RANGE&) override {}
};

// The kinds that make their model from the value's text.
class TEXT_TAKING_KIND : public NAMED_KIND {
public:
    using NAMED_KIND::NAMED_KIND;
    TAGGED_MODEL CreateFromValue(const VARIANT& value) override {
        const CSTRING text = ValueText(value);
        // Calls the derived kind's CreateFromText. A non-text value arrives there as empty text,
        // which for a proxy selects the default model and for an lstr gives an empty key.
        return CreateFromText(CSTRING_REF(text.GetText(), text.GetLength()));
    }
};

// Makes a model from a text key. It shares its model kind with the plain wide strings, so
// FormatValue has to recognise it by class.
class LSTR_KIND : public TEXT_TAKING_KIND {
public:
    LSTR_KIND() : TEXT_TAKING_KIND("lstr", MODEL_KIND_WSTRING) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        return TAGGED_MODEL::Owned(new (std::nothrow) LOCALIZED_TEXT_MODEL(Terminated(text)));
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        // Writes the key and not the text shown, so that reading the output again yields the same
        // key. A plain wide-string model fails the cast and writes nothing.
        if (auto* localized = dynamic_cast<LOCALIZED_TEXT_MODEL*>(model)) AppendNarrow(out, localized->GetKey().GetText());
    }
};

// Wraps its text in a cell that is given the registry. The registry pointer is not owned and must
// stay valid for as long as the kind can create cells.
class USERDATA_KIND : public TEXT_TAKING_KIND {
public:
    explicit USERDATA_KIND(const VALUE_KIND_REGISTRY* registry)
        : TEXT_TAKING_KIND("userdata", MODEL_KIND_GENERIC), registry_(registry) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        TYPED_CELL_MODEL* cell = new (std::nothrow) TYPED_CELL_MODEL(registry_);
        if (cell != nullptr) cell->ReadText(text);
        return TAGGED_MODEL::Owned(cell);
    }
    void ReleaseModel(IMODEL* model) override {
        // Has the cell let go of its inner model; models of another class, and null, are left
        // alone.
        if (auto* cell = dynamic_cast<TYPED_CELL_MODEL*>(model)) cell->ReleaseInner();
    }
    void FormatValue(IMODEL* model, WCHAR_RANGE& out) override {
        if (auto* cell = dynamic_cast<TYPED_CELL_MODEL*>(model)) cell->WriteText(out);
    }

private:
    const VALUE_KIND_REGISTRY* registry_;
};

// A reference to an existing model of one model kind (0: any).
class PROXY_KIND : public TEXT_TAKING_KIND {
public:
    PROXY_KIND(const char* name, int32_t modelKind) : TEXT_TAKING_KIND(name, modelKind) {}
    TAGGED_MODEL CreateFromText(const CSTRING_REF& text) override {
        const int32_t kind = GetModelKind();
        DEFAULT_MODEL_HOLDER& defaults = DEFAULT_MODEL_HOLDER::Get();
        // Both forms of empty count: a null reference, and the zero length that CreateFromValue
        // passes for a non-text value. Past this point text[0] can be read.
        if (text.text == nullptr || text.length == 0) {
            // The generic proxy borrows the default holder itself, while a typed one borrows the
            // holder's view for its model kind.
            return TAGGED_MODEL::Borrowed(kind == MODEL_KIND_GENERIC ? &defaults : defaults.GetTypedView(kind));
        }
        if (kind == MODEL_KIND_GENERIC || kind == MODEL_KIND_BOOL) {
            // The length test must precede memcmp, which would otherwise read beyond a text
            // shorter than the nine characters of the prefix.
            if (text.text[0] == '(' || (text.length >= 9 && std::memcmp(text.text, "boolexpr:", 9) == 0)) {
                return MakeBoolModelFromText(text);
            }
            // Only the generic and bool proxies read a number as a constant: "1" borrows the true
            // model and "0" the false one. For proxy_int the same text is looked up as a path.
            if (IsWholeDecimal(text)) return TAGGED_MODEL::Borrowed(GetConstantBoolModel(ParseInt64Text(text) != 0));
        }
        return TAGGED_MODEL::Borrowed(FindModelByPath(Terminated(text).GetText(), kind, 0));
    }
    void FormatValue(IMODEL*, WCHAR_RANGE&) override {}
};

}  // namespace

// Chooses the notation by the first characters. Only a lower-case "0x" with no sign before it
// counts as hexadecimal; "0X1F" falls to the decimal rule, which stops at the X and gives 0.
int32_t ParseIntKindText(const CSTRING_REF& text) {
    const CSTRING terminated = Terminated(text);
    const char* start = terminated.GetText();
    if (start[0] == '0' && start[1] == 'x') return ParseLong32(start, nullptr, 16);
    if (start[0] == '#') {
        char* end = nullptr;
        const unsigned long rgb = std::strtoul(start + 1, &end, 16);
        // "#FF8000" splits into red 255, green 128 and blue 0 before packing. The masks drop
        // digits above the lower six, so "#80FF8000" gives the same colour.
        return int32_t(platform::rgb565::Pack((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
    return ParseLong32(start, nullptr, 10);
}

bool IsWholeDecimal(const CSTRING_REF& text) {
    if (text.text == nullptr) return false;
    int32_t i = 0;
    if (i < text.length && (text.text[i] == '-' || text.text[i] == '+')) ++i;
    // Rejects the empty text and a lone sign, for which the loop below would find nothing to
    // object to and the result would be true.
    if (i == text.length) return false;
    for (; i < text.length; ++i) {
        if (text.text[i] < '0' || text.text[i] > '9') return false;
    }
    return true;
}

// Call it once per registry, which must outlive the userdata kind because that keeps its address.
// The flag marks the owning entry. For a shared object exactly one entry may pass true: two owners
// would delete it twice, none would leak it.
void RegisterStandardValueKinds(VALUE_KIND_REGISTRY& registry) {
    // Each kind object is owned by exactly one of its names.
    VALUE_KIND* intKind = new INT_KIND();
    registry.Register(intKind, "int", true);
    // The aliases are the same object, so "speed" and "color" follow the int text rule in full and
    // report "int" as their type name.
    registry.Register(intKind, "speed", false);
    registry.Register(intKind, "color", false);
    VALUE_KIND* strKind = new STR_KIND();
    registry.Register(strKind, "cstr", false);
    registry.Register(strKind, "str", true);
    registry.Register(new WSTR_KIND(), "wstr", true);
    registry.Register(new BOOL_KIND(), "bool", true);
    registry.Register(new DOUBLE_KIND(), "double", true);
    registry.Register(new QWORD_KIND(), "qword", true);
    registry.Register(new GCOOR_KIND(), "gcoor", true);
    registry.Register(new DATE_KIND(), "date", true);
    registry.Register(new TIME_KIND(), "time", true);
    registry.Register(new DATETIME_KIND(), "datetime", true);
    registry.Register(new TIMESPAN_KIND(), "timespan", true);
    registry.Register(new UI_KIND(), "ui", true);
    VALUE_KIND* lstrKind = new LSTR_KIND();
    // Here the alias is entered before the owning name; ownership follows the flag, not the order.
    registry.Register(lstrKind, "locstr", false);
    registry.Register(lstrKind, "lstr", true);
    registry.Register(new USERDATA_KIND(&registry), "userdata", true);
    registry.Register(new PROXY_KIND("proxy", MODEL_KIND_GENERIC), "proxy", true);
    registry.Register(new PROXY_KIND("proxy_int", MODEL_KIND_INT), "proxy_int", true);
    registry.Register(new PROXY_KIND("proxy_bool", MODEL_KIND_BOOL), "proxy_bool", true);
    registry.Register(new PROXY_KIND("proxy_str", MODEL_KIND_CSTRING), "proxy_str", true);
    registry.Register(new PROXY_KIND("proxy_wstr", MODEL_KIND_WSTRING), "proxy_wstr", true);
}
