/*
 * Carries out property writes and script method calls on a variable: the member's atom is compared
 * with interned names, and what matches none goes to the value object base. A write can change the
 * handler, set the value quietly, or tie the value to a condition, a model or a text with
 * placeholders. Conditions are kept in the property bindings, while handlers and the viewer of a
 * combined text go through the watch table. Methods return 0 here and write their results into a
 * variable passed in the call frame. The NO_CHANGE_HANDLER flag must stay in step with whether a
 * handler is set.
 */
#include "ui/description/ui_variable.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "basic/watch_table.h"
#include "basic/imodel.h"
#include "ui/description/combined_text.h"
#include "ui/description/expression_binding.h"
#include "ui/description/property_bindings.h"
#include "ui/description/placeholder_text.h"
#include "ui/description/variable_model_viewer.h"

#include <memory>
#include <string>

namespace {

// Callers keep the atom in a function-local static, so each name is looked up once, on first use.
uint32_t Word(const char* name) { return GetGlobalAtomTable()->Intern(name, false); }

// The variable an argument holds, or null.
VALUE_OBJECT* ResultVariable(const CALL_ARGS& frame, int32_t index) {
    // The index must lie within the call's own arguments and also within the stack, since the
    // frame only refers to a range that starts at first.
    if (frame.stack == nullptr || index >= frame.count || frame.first < 0 ||
        frame.first + index >= frame.stack->GetCount()) {
        return nullptr;
    }
    const VARIANT& argument = frame.GetArg(index);
    if (argument.GetType() != VT_OBJECT || argument.GetObject() == nullptr) return nullptr;
    DYNAMIC_OBJECT* object = argument.GetObject();
    // The kind is compared before the cast, so an object of another kind gives null and the caller
    // drops the result.
    return object->GetKind() == UI_VARIABLE::KIND ? dynamic_cast<VALUE_OBJECT*>(object) : nullptr;
}

const VARIANT* Argument(const CALL_ARGS& frame, int32_t index) {
    if (frame.stack == nullptr || index >= frame.count || frame.first < 0 ||
        frame.first + index >= frame.stack->GetCount()) {
        return nullptr;
    }
    return &frame.GetArg(index);
}

}  // namespace

// 0x600000 contains the bit 0x200000 of NO_CHANGE_HANDLER, so a new variable starts with its
// handler off.
UI_VARIABLE::UI_VARIABLE() : VALUE_OBJECT(KIND) { SetFlags(INITIAL_FLAGS); }

UI_VARIABLE* UI_VARIABLE::Create(const VARIANT& value) {
    UI_VARIABLE* variable = new UI_VARIABLE();
    variable->GetValue().Assign(value);
    return variable;
}

bool UI_VARIABLE::SetProperty(uint32_t member, const VARIANT& value) {
    static const uint32_t onChange = Word("ONCHANGE");
    static const uint32_t valueNoOnChange = Word("VALUE_NO_ONCHANGE");
    if (member == onChange) {
        // A null object counts as no handler, just like a value that is not an object.
        DYNAMIC_OBJECT* handler = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
        WATCH_TABLE::SetCallback(this, handler);
        if (handler != nullptr) {
            ClearFlags(NO_CHANGE_HANDLER);
        } else {
            SetFlags(NO_CHANGE_HANDLER);
            WATCH_TABLE::RemoveIfUnused(this);
        }
        return true;
    }
    if (member == valueNoOnChange) {
        // The earlier state is remembered because the flag may already be set for want of a
        // handler; clearing it regardless would claim a handler that does not exist.
        const bool hadNoHandler = HasFlags(NO_CHANGE_HANDLER);
        SetFlags(NO_CHANGE_HANDLER);
        GetValue().SetInt(value.ToBool() ? 1 : 0);
        if (!hadNoHandler) ClearFlags(NO_CHANGE_HANDLER);
        return true;
    }
    static const uint32_t boolExpression = Word("BOOLEXPR");
    if (member == boolExpression) {
        // A value that is not text still counts as handled, and an earlier condition stays bound.
        if (value.GetType() != VT_TEXT) return true;
        // The condition sets the value without the change handler; a new
        // condition replaces the old binding.
        auto binding = std::make_unique<PROPERTY_BINDING>(this, valueNoOnChange);
        binding->SetCondition(value.GetText());
        // The plain pointer is taken before the move empties the unique_ptr, because Attach runs
        // only after the binding has been stored.
        PROPERTY_BINDING* bound = binding.get();
        GetPropertyBindings()->Set(this, std::move(binding), valueNoOnChange);
        bound->Attach();
        return true;
    }
    if (BindModelProperty(member, value)) return true;
    return VALUE_OBJECT::SetProperty(member, value);
}

bool UI_VARIABLE::BindModelProperty(uint32_t member, const VARIANT& value) {
    struct MODEL_PROPERTY {
        uint32_t atom;
        int32_t kind;
        int32_t secondKind;
    };
    // The two text properties name the same pair of kinds in opposite order; the other properties
    // have one kind only.
    static const MODEL_PROPERTY properties[] = {
        {Word("TEXTMODEL_WSTR"), MODEL_KIND_WSTRING, MODEL_KIND_CSTRING},
        {Word("TEXTMODEL_STR"), MODEL_KIND_CSTRING, MODEL_KIND_WSTRING},
        {Word("TEXTMODEL_GCOOR"), MODEL_KIND_GCOOR, NO_SECOND_MODEL_KIND},
        {Word("VALUEMODEL"), MODEL_KIND_INT, NO_SECOND_MODEL_KIND},
        {Word("BOOLMODEL"), MODEL_KIND_BOOL, NO_SECOND_MODEL_KIND},
    };
    static const uint32_t combinedText = Word("COMBINED_TEXTMODEL");
    // Tested ahead of the table because its value is a text with placeholders and not a model
    // path.
    if (member == combinedText) {
        BindCombinedText(value);
        return true;
    }
    for (const MODEL_PROPERTY& property : properties) {
        if (property.atom != member) continue;
        CSTRING path;
        value.ToString(path);
        const char* text = path.GetText();
        if (property.kind == MODEL_KIND_BOOL) {
            // For BOOLMODEL, "!a" sets INVERTED and binds the path "a". A plain path must clear
            // the flag, or a variable bound earlier with "!" would stay negated. Other kinds keep
            // a leading "!" as part of the path.
            if (text[0] == '!') {
                SetFlags(INVERTED);
                ++text;
            } else {
                ClearFlags(INVERTED);
            }
        }
        BindVariableToModel(this, text, property.kind, property.secondKind);
        return true;
    }
    return false;
}

void UI_VARIABLE::BindCombinedText(const VARIANT& value) {
    WSTRING text;
    if (value.GetType() == VT_TEXT) {
        // Each byte widened as it is.
        std::u16string wide;
        // The step through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9,
        // where a signed char would be extended to 0xFFE9. A null text gives an empty string.
        for (const char* byte = value.GetText(); byte && *byte; ++byte) {
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*byte)));
        }
        text = WSTRING::ConstructFromChars(wide.data(), static_cast<int32_t>(wide.size()));
    } else if (value.GetType() == VT_WTEXT) {
        text = WSTRING::ConstructCopy(value.GetWText());
    } else {
        return;
    }
    // The unique_ptr owns the container while the text is parsed, so a failed parse frees it on
    // return. After success it is released to the watch table, and Attach follows once it is the
    // variable's viewer.
    std::unique_ptr<VALUE_COMBINED_TEXT> container(new VALUE_COMBINED_TEXT(this));
    if (!ParsePlaceholderText(*container, text, true)) {
        WATCH_TABLE::Unbind(this);
        return;
    }
    VALUE_COMBINED_TEXT* bound = container.release();
    WATCH_TABLE::SetViewer(this, bound);
    bound->Attach();
}

void UI_VARIABLE::Add(const VARIANT& amount) {
    VARIANT& value = GetValue();
    switch (value.GetType()) {
    case VT_INT:
        // The sum is made in unsigned arithmetic, where overflow wraps: 2147483647 plus 1 gives
        // -2147483648. Signed addition would be undefined there.
        value.SetInt(static_cast<int32_t>(static_cast<uint32_t>(value.GetInt()) + static_cast<uint32_t>(amount.AsInt())));
        break;
    case VT_TEXT: {
        CSTRING tail;
        // An amount that cannot be turned into text leaves the value as it was.
        if (!amount.ToString(tail)) break;
        const CSTRING head = CSTRING::ConstructCopy(value.GetText());
        // The joined text is built in its own buffer before SetString replaces the value, so the
        // old text is not read while it is being overwritten.
        const CSTRING joined =
            CSTRING::ConstructConcat(head.GetText(), head.GetLength(), tail.GetText(), tail.GetLength());
        value.SetString(joined.GetText());
        break;
    }
    case VT_WTEXT: {
        WSTRING tail;
        if (!amount.ToWString(tail)) break;
        const WSTRING head = WSTRING::ConstructCopy(value.GetWText());
        const WSTRING joined =
            WSTRING::ConstructConcat(head.GetText(), head.GetLength(), tail.GetText(), tail.GetLength());
        value.SetWString(joined.GetText());
        break;
    }
    // Values of other types are left alone. After CLEAR the value is nil, so ADD does nothing
    // until an int or a text is assigned.
    default:
        break;
    }
}

int32_t UI_VARIABLE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    static const uint32_t get = Word("GET");
    static const uint32_t clear = Word("CLEAR");
    static const uint32_t dropModel = Word("DROPMODEL");
    static const uint32_t add = Word("ADD");
    static const uint32_t isEmpty = Word("VECTOR_ISEMPTY");
    static const uint32_t top = Word("VECTOR_TOP");
    static const uint32_t at = Word("VECTOR_AT");
    static const uint32_t count = Word("VECTOR_COUNT");
    // The object stays alive while handlers run.
    const DYNAMIC_OBJECT_REF self(this);
    if (member == get) {
        if (VALUE_OBJECT* result = ResultVariable(frame, 0)) result->GetValue().Assign(GetValue());
        return 0;
    }
    if (member == clear) {
        GetValue().SetNil();
        return 0;
    }
    if (member == dropModel) {
        WATCH_TABLE::Unbind(this);
        return 0;
    }
    if (member == add) {
        if (const VARIANT* amount = Argument(frame, 0)) Add(*amount);
        return 0;
    }
    if (member != isEmpty && member != top && member != at && member != count) {
        return VALUE_OBJECT::CallMethod(member, frame);
    }
    // On a value that is not a list the result variable keeps its old content, even for
    // VECTOR_COUNT and VECTOR_ISEMPTY.
    if (GetValue().GetType() != VT_LIST) return 0;
    // Hold the list while the result variable's handlers run.
    VARIANT list;
    list.InitCopy(GetValue());
    // The items are read from the held copy, because the result variable may be this very
    // variable, whose list is then replaced by the assignment.
    const VARIANT_LIST* items = list.GetList();
    const int32_t itemCount = static_cast<int32_t>(items->count);
    if (member == at) {
        const VARIANT* index = Argument(frame, 0);
        VALUE_OBJECT* result = ResultVariable(frame, 1);
        int32_t position = -1;
        // With three items the positions 0 to 2 are accepted; -1, 3 or an index that does not
        // convert leaves the result untouched.
        if (index != nullptr && result != nullptr && index->ToInt(position) && position >= 0 && position < itemCount) {
            result->GetValue().Assign(items->GetItems()[position]);
        }
    } else if (VALUE_OBJECT* result = ResultVariable(frame, 0)) {
        if (member == isEmpty) {
            result->GetValue().SetInt(itemCount == 0 ? 1 : 0);
        } else if (member == count) {
            result->GetValue().SetInt(itemCount);
        } else if (itemCount == 0) {
            result->GetValue().SetNil();
        } else {
            // The top is the last item, index 2 of three. An empty list was answered with nil
            // above, so the index cannot become -1.
            result->GetValue().Assign(items->GetItems()[itemCount - 1]);
        }
    }
    // No branch after InitCopy returns early, so the held list is given up here in every case.
    list.Clear();
    return 0;
}
