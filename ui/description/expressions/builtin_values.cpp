// The built-ins over plain values: tests, order, numbers, lengths, slices,
// dictionaries and letter case.
#include "ui/description/expressions/builtin_runtime.h"

#include "basic/char_case.h"
#include "basic/property_object.h"
#include "basic/variant_list.h"
#include "basic/wide_runtime.h"
#include "databind/ilist_model.h"
#include "ui/description/expressions/text_slice.h"

#include <cstring>
#include <limits>

namespace {

// ValueLength asks an object for its length through this member.
const uint32_t MEMBER_LEN = 29;   // "__len"

// Counts 16-bit units up to the terminating zero, so a surrogate pair counts as 2. Null has length
// 0.
int32_t WideLength(const char16_t* text) {
    int32_t length = 0;
    if (text != nullptr) {
        while (text[length] != 0) ++length;
    }
    return length;
}

// Counts bytes, not characters: a letter that takes two bytes in UTF-8 adds 2. Null has length 0.
int32_t NarrowLength(const char* text) { return text != nullptr ? int32_t(std::strlen(text)) : 0; }

// A generic model is first asked for its list form, which may come back null, so null is tested
// again before the kind is read. The result is null for a model of another kind, and callers must
// test for it.
ILIST_MODEL* AsListModel(IMODEL* model) {
    if (model == nullptr) return nullptr;
    if (model->GetKind() == MODEL_KIND_GENERIC) model = model->AsKind(MODEL_KIND_LIST);
    if (model == nullptr || model->GetKind() != MODEL_KIND_LIST) return nullptr;
    return dynamic_cast<ILIST_MODEL*>(model);
}

// A bounded built-in whose result replaces its first argument.
class FIRST_ARGUMENT_BUILTIN : public BOUNDED_BUILTIN {
public:
    using BOUNDED_BUILTIN::BOUNDED_BUILTIN;
    // A negative index ends the call before Apply, so no result is put in place. Otherwise Apply
    // must leave its result in stack[first], because KeepFirstArgument runs right after it.
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        const int32_t first = FirstArgumentIndex(stack, count);
        if (first < 0) return;
        Apply(stack, first);
        KeepFirstArgument(stack, first);
    }

protected:
    // Arguments are stack[first] to the top; the result goes to stack[first].
    virtual void Apply(EVALUATION_STACK& stack, int32_t first) = 0;
};

// Works only when called with exactly one argument.
class ONE_VALUE_BUILTIN : public BOUNDED_BUILTIN {
public:
    ONE_VALUE_BUILTIN() : BOUNDED_BUILTIN(1, 1) {}
    // One value goes in and one comes out, so the top cell is rewritten in place and nothing has
    // to be removed. With another count, or on an empty stack, no cell is changed.
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        if (count == 1 && stack.GetCount() > 0) Apply(stack[stack.GetCount() - 1]);
    }

protected:
    virtual void Apply(VARIANT& value) = 0;
};

class DEFINED_BUILTIN : public FIRST_ARGUMENT_BUILTIN {
public:
    DEFINED_BUILTIN() : FIRST_ARGUMENT_BUILTIN(1, 1) {}
    void Apply(EVALUATION_STACK& stack, int32_t first) override {
        // Tests the type of the cell alone: 0 and an empty text count as defined and give 1. The
        // type is read before SetInt overwrites the same cell.
        stack[first].SetInt(stack[first].GetType() != VT_NIL ? 1 : 0);
    }
};

// min and max: ties keep the earlier argument.
class EXTREME_BUILTIN : public FIRST_ARGUMENT_BUILTIN {
public:
    // At least two arguments, with no upper limit. The sign turns one comparison into both
    // functions: for max, a positive Compare result times -1 is negative and so marks a better
    // value.
    explicit EXTREME_BUILTIN(int32_t sign) : FIRST_ARGUMENT_BUILTIN(2, NO_MAXIMUM), sign_(sign) {}
    void Apply(EVALUATION_STACK& stack, int32_t first) override {
        int32_t best = first;
        for (int32_t i = first + 1; i < stack.GetCount(); ++i) {
            // The strict test is what keeps the earlier of two equal values. For min(3, 1, 2),
            // best moves to the second argument and stays there, since 2 does not compare below 1.
            if (VARIANT::Compare(stack[i], stack[best]) * sign_ < 0) best = i;
        }
        // The winner may be moved out of its slot, since the arguments after the first are no
        // longer needed. Nothing is moved when the first argument has won already.
        if (best != first) stack[first].MoveAssign(stack[best]);
    }

private:
    int32_t sign_;   // 1 for the least, -1 for the greatest
};

class ABS_BUILTIN : public FIRST_ARGUMENT_BUILTIN {
public:
    ABS_BUILTIN() : FIRST_ARGUMENT_BUILTIN(1, 1) {}
    // Keeps the numeric type of the argument: an int stays an int, a double stays a double.
    void Apply(EVALUATION_STACK& stack, int32_t first) override {
        VARIANT& value = stack[first];
        switch (value.GetType()) {
        case VT_INT:
            // The least 32-bit value, -2147483648, has no positive counterpart in its type.
            // Negating it would overflow, so it is returned unchanged; the 64-bit case below does
            // the same.
            if (value.GetInt() < 0 && value.GetInt() != std::numeric_limits<int32_t>::min()) value.SetInt(-value.GetInt());
            break;
        case VT_INT64:
            if (value.AsInt64() < 0 && value.AsInt64() != std::numeric_limits<int64_t>::min()) value.SetInt64(-value.AsInt64());
            break;
        case VT_DOUBLE:
            if (value.AsDouble() < 0.0) value.SetDouble(-value.AsDouble());
            break;
        // Host objects pass through untouched, while the types without a case of their own, texts
        // and nil among them, become the integer 0.
        case VT_HOST_OBJECT:
            break;
        default:
            value.SetInt(0);
            break;
        }
    }
};

// Texts read as a 32-bit decimal number, saturated, then widened.
class QWORD_BUILTIN : public FIRST_ARGUMENT_BUILTIN {
public:
    QWORD_BUILTIN() : FIRST_ARGUMENT_BUILTIN(1, 1) {}
    void Apply(EVALUATION_STACK& stack, int32_t first) override {
        VARIANT& value = stack[first];
        // The number is gathered in a local and stored last, because SetInt64 replaces the cell
        // whose text is still being read. A null text, nil and the types not listed keep this 0.
        int64_t result = 0;
        switch (value.GetType()) {
        case VT_INT:
        case VT_INT64:
        case VT_DOUBLE:
            result = value.AsInt64();
            break;
        case VT_TEXT:
            result = value.GetText() != nullptr ? strtol32(value.GetText(), nullptr, 10) : 0;
            break;
        case VT_WTEXT:
            result = value.GetWText() != nullptr ? wcstol16(value.GetWText(), nullptr, 10) : 0;
            break;
        default:
            break;
        }
        value.SetInt64(result);
    }
};

class DOUBLE_BUILTIN : public FIRST_ARGUMENT_BUILTIN {
public:
    DOUBLE_BUILTIN() : FIRST_ARGUMENT_BUILTIN(1, 1) {}
    void Apply(EVALUATION_STACK& stack, int32_t first) override {
        VARIANT& value = stack[first];
        // Works like the qword conversion above, but reads texts as floating-point numbers, so a
        // fraction survives. A null text or a type not listed gives 0.0.
        double result = 0.0;
        switch (value.GetType()) {
        case VT_INT:
        case VT_INT64:
        case VT_DOUBLE:
            result = value.AsDouble();
            break;
        case VT_TEXT:
            result = value.GetText() != nullptr ? strtod_c(value.GetText(), nullptr) : 0.0;
            break;
        case VT_WTEXT:
            result = value.GetWText() != nullptr ? wcstod16(value.GetWText(), nullptr) : 0.0;
            break;
        default:
            break;
        }
        value.SetDouble(result);
    }
};

class INT_BUILTIN : public FIRST_ARGUMENT_BUILTIN {
public:
    INT_BUILTIN() : FIRST_ARGUMENT_BUILTIN(1, 1) {}
    // The conversion is left to AsInt, with no text parsing here as in qword and double. The cell
    // ends up as an int whatever it held before.
    void Apply(EVALUATION_STACK& stack, int32_t first) override { stack[first].SetInt(stack[first].AsInt()); }
};

class LEN_BUILTIN : public ONE_VALUE_BUILTIN {
    // The length goes to a cell of its own, as the value is still being read while it is measured.
    // ValueLength writes nothing for a value it cannot measure, so len of a number gives the
    // untouched fresh cell, not 0.
    void Apply(VARIANT& value) override {
        VARIANT length;
        ValueLength(value, length);
        value.MoveAssign(length);
    }
};

// Key, value pairs; a key without an atom is skipped alone, a last key
// without a value is ignored.
class DICT_BUILTIN : public BUILTIN_FUNCTION {
public:
    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        const int32_t first = FirstArgumentIndex(stack, count);
        PROPERTY_OBJECT* dictionary = new PROPERTY_OBJECT();
        if (first >= 0) {
            // After a key without an atom, the next cell is tried as a key, not as a value. With
            // bad, "a", 1 the loop skips bad, takes "a" as the key and 1 as its value. The bound i
            // + 1 ensures that a value exists before one is read.
            for (int32_t i = first; i + 1 < stack.GetCount(); ++i) {
                const uint32_t key = stack[i].ToAtom();
                if (key == 0) continue;
                ++i;
                // The dictionary outlives the stack cells, which are erased below, so the value
                // must own its content before it is stored.
                stack[i].MakeOwned();
                dictionary->SetProp(key, stack[i], nullptr);
            }
            // The arguments go before the result is added, so the dictionary lands where the first
            // argument stood.
            stack.EraseIndices(first, stack.GetCount());
        }
        // The cell takes over the reference that came with creation, so nothing is released here.
        // A call without arguments still yields an empty dictionary.
        stack.AddEmpty()->InitObjectNoAddRef(dictionary);
    }
    // Accepts the call with any number of arguments and leaves the count as it is.
    bool Compile(EXPRESSION_COMPILER& /*compiler*/, int32_t /*first*/, int32_t& /*count*/) override { return true; }
};

class SLICE_BUILTIN : public FIRST_ARGUMENT_BUILTIN {
public:
    SLICE_BUILTIN() : FIRST_ARGUMENT_BUILTIN(2, 4) {}
    // Arguments are the text, the start, an optional end and an optional step. For
    // get_slice("abcdef", -4, nil, 2) the length is 6, the start becomes 2, the end 6 and the step
    // 2.
    void Apply(EVALUATION_STACK& stack, int32_t first) override {
        const int32_t given = stack.GetCount() - first;
        if (given < 2) return;
        VARIANT& text = stack[first];
        VARIANT lengthCell;
        ValueLength(text, lengthCell);
        // An object may report a length that is not an int, or none at all; both count as 0.
        const int32_t length = lengthCell.GetType() == VT_INT ? lengthCell.GetInt() : 0;
        lengthCell.Clear();
        // Held in 64 bits so that adding the length, or the 1 below, cannot overflow. A negative
        // start counts from the end and stops at 0: -9 on a text of 6 gives 0.
        int64_t start = stack[first + 1].AsInt();
        if (start < 0) start = start + length < 0 ? 0 : start + length;
        // With only a start given, the slice is one character: -1 on "abc" gives start 2 and end
        // 3.
        int64_t end = start + 1;
        if (given >= 3) {
            // A nil end means the end of the text, which lets a caller give a step without knowing
            // the length. A negative end counts from the end, like the start.
            end = stack[first + 2].GetType() == VT_NIL ? length : stack[first + 2].AsInt();
            if (end < 0) end = end + length < 0 ? 0 : end + length;
        }
        if (end > length) end = length;
        const int32_t step = given >= 4 ? stack[first + 3].AsInt() : 1;
        // A step of zero or less leaves the whole text as the result.
        if (step <= 0) return;
        // Capping at the length keeps the start inside the text and makes the narrowing to 32 bits
        // lossless.
        const int32_t from = start > length ? length : int32_t(start);
        // Only the two text types are cut. A list is measured above but comes back whole.
        if (text.GetType() == VT_TEXT) {
            const CSTRING slice = TextSlice(text.GetText(), length, from, int32_t(end), step);
            VARIANT result;
            result.InitStringN(slice.GetText(), slice.GetLength());
            text.MoveAssign(result);
        } else if (text.GetType() == VT_WTEXT) {
            const WSTRING slice = TextSlice(text.GetWText(), length, from, int32_t(end), step);
            VARIANT result;
            result.InitWStringN(slice.GetText(), slice.GetLength());
            text.MoveAssign(result);
        }
    }
};

// Narrow texts change only ASCII letters; wide texts go through the
// system's case tables.
class CASE_BUILTIN : public ONE_VALUE_BUILTIN {
public:
    explicit CASE_BUILTIN(bool upper) : upper_(upper) {}
    // Values that are not texts are left as they are.
    void Apply(VARIANT& value) override {
        if (value.GetType() == VT_TEXT) {
            CSTRING text = CSTRING::ConstructCopy(value.GetText() != nullptr ? value.GetText() : "");
            CSTRING changed;
            changed.ClearAndReserve(text.GetLength());
            for (int32_t i = 0; i < text.GetLength(); ++i) changed.AppendChar(MapAscii(text.GetText()[i]));
            VARIANT result;
            result.InitStringN(changed.GetText(), changed.GetLength());
            value.MoveAssign(result);
        } else if (value.GetType() == VT_WTEXT) {
            const char16_t* source = value.GetWText();
            const int32_t length = WideLength(source);
            WSTRING changed;
            changed.ClearAndReserve(length);
            // Each unit maps to exactly one unit, so the length does not change, and a letter
            // whose other case needs two characters cannot expand.
            for (int32_t i = 0; i < length; ++i) changed.AppendChar(upper_ ? ToUpperChar(source[i]) : ToLowerChar(source[i]));
            VARIANT result;
            result.InitWStringN(changed.GetText(), changed.GetLength());
            value.MoveAssign(result);
        }
    }

private:
    // Bytes outside the tested letter range pass through, so multi-byte sequences stay intact.
    char MapAscii(char ch) const {
        if (upper_ && ch >= 'a' && ch <= 'z') return char(ch - 'a' + 'A');
        if (!upper_ && ch >= 'A' && ch <= 'Z') return char(ch - 'A' + 'a');
        return ch;
    }

    bool upper_;
};

}  // namespace

// Writes the result only when a length is found. A caller must pass a fresh cell and be ready to
// get it back unchanged, as with a number, a null object or a model that is no list.
void ValueLength(const VARIANT& value, VARIANT& result) {
    switch (value.GetType()) {
    case VT_TEXT:
        result.SetInt(NarrowLength(value.GetText()));
        break;
    case VT_WTEXT:
        result.SetInt(WideLength(value.GetWText()));
        break;
    case VT_OBJECT:
        // The object answers for itself, so the result can be of any type, not only an int.
        if (value.GetObject() != nullptr) value.GetObject()->GetProperty(MEMBER_LEN, result);
        break;
    case VT_LIST:
        if (value.GetList() != nullptr) result.SetInt(int32_t(value.GetList()->count));
        break;
    case VT_MODEL_PATH:
    case VT_MODEL:
        if (ILIST_MODEL* list = AsListModel(value.GetModel())) result.SetInt(list->GetSize());
        break;
    default:
        break;
    }
}

// Names match exactly, including case: "Dict" is found, "dict" is not. Each call makes a new
// object owned by the caller, and null means that the name is not one of these built-ins. The name
// itself must not be null.
std::unique_ptr<BUILTIN_FUNCTION> NewValueBuiltin(const char* name) {
    const auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
    if (is("defined")) return std::make_unique<DEFINED_BUILTIN>();
    if (is("min")) return std::make_unique<EXTREME_BUILTIN>(1);
    if (is("max")) return std::make_unique<EXTREME_BUILTIN>(-1);
    if (is("abs")) return std::make_unique<ABS_BUILTIN>();
    if (is("qword")) return std::make_unique<QWORD_BUILTIN>();
    if (is("double")) return std::make_unique<DOUBLE_BUILTIN>();
    if (is("int")) return std::make_unique<INT_BUILTIN>();
    if (is("len")) return std::make_unique<LEN_BUILTIN>();
    if (is("Dict")) return std::make_unique<DICT_BUILTIN>();
    if (is("get_slice")) return std::make_unique<SLICE_BUILTIN>();
    if (is("lower")) return std::make_unique<CASE_BUILTIN>(false);
    if (is("upper")) return std::make_unique<CASE_BUILTIN>(true);
    return nullptr;
}
