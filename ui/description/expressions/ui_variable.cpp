/*
 * Carries out the properties and script methods of a UI variable. SetProperty and CallMethod
 * compare the member atom with words interned once, act on a match and hand unknown members to
 * VALUE_OBJECT. Handlers, viewers and own models are kept in the variable's WATCH_TABLE record
 * rather than in the object, so most property code here edits that record, and ownership passes to
 * it with release(). The control-word flags must stay in step with the record, above all
 * NO_CHANGE_HANDLER. Handlers, services and callables may run foreign code, so references and
 * copies are taken before such calls.
 */
#include "ui/description/expressions/ui_variable.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/static_atom.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "basic/watch_table.h"
#include "basic/imodel.h"
#include "databind/call_model.h"
#include "kvcore/interface/ipersistent_storage.h"
#include "kvcore/interface/iuserlistmodel.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/expressions/call_argument_view.h"
#include "ui/description/formats/combined_text.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/formats/placeholder_text.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/root_objects.h"
#include "ui/description/ui_parser.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/expressions/variable_model_viewer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The variable an argument holds, or null.
VALUE_OBJECT* ResultVariable(const CALL_ARGS& frame, int32_t index) {
    // The frame's own count is not enough: the argument must also lie inside the stack. With first
    // 4, index 1 and a stack of 5 entries, 4 + 1 reaches the end and the answer is null. A
    // negative index is not tested, so callers pass 0 or more.
    if (frame.stack == nullptr || index >= frame.count || frame.first < 0 ||
        frame.first + index >= frame.stack->GetCount()) {
        return nullptr;
    }
    const VARIANT& argument = frame.GetArg(index);
    if (argument.GetType() != VT_OBJECT || argument.GetObject() == nullptr) return nullptr;
    DYNAMIC_OBJECT* object = argument.GetObject();
    return object->GetKind() == UI_VARIABLE::KIND ? dynamic_cast<VALUE_OBJECT*>(object) : nullptr;
}

// Null means the argument is absent, which ForEachItem uses as its end mark. The pointer leads
// into the caller's stack, so it must not be kept across a call that can change that stack.
const VARIANT* Argument(const CALL_ARGS& frame, int32_t index) {
    if (frame.stack == nullptr || index >= frame.count || frame.first < 0 ||
        frame.first + index >= frame.stack->GetCount()) {
        return nullptr;
    }
    return &frame.GetArg(index);
}

}  // namespace

// Each word here has its branch in SetProperty or BindModelProperty. A new property needs both the
// branch and an entry before the closing null.
const char* const UI_VARIABLE::PROPERTY_WORDS[] = {
    "ONCHANGE",       "VALUE_NO_ONCHANGE", "BOOLEXPR",           "PERMANENT",      "DEFINELISTMODEL",
    "FILENAME",       "ADDLISTENTRY",      "TEXTMODEL_WSTR",     "TEXTMODEL_STR",  "TEXTMODEL_GCOOR",
    "VALUEMODEL",     "BOOLMODEL",         "COMBINED_TEXTMODEL", nullptr,
};

// INITIAL_FLAGS contains the NO_CHANGE_HANDLER bit (0x600000 & 0x200000 is not zero), so a new
// variable starts in the state SetChangeHandler leaves after removing a handler.
UI_VARIABLE::UI_VARIABLE() : VALUE_OBJECT(KIND) { SetFlags(INITIAL_FLAGS); }

UI_VARIABLE* UI_VARIABLE::Create(const VARIANT& value) {
    UI_VARIABLE* variable = new UI_VARIABLE();
    variable->GetValue().Assign(value);
    return variable;
}

bool UI_VARIABLE::SetProperty(uint32_t member, const VARIANT& value) {
    static const uint32_t onChange = InternStatic("ONCHANGE");
    static const uint32_t valueNoOnChange = InternStatic("VALUE_NO_ONCHANGE");
    if (member == onChange) {
        SetChangeHandler(value);
        return true;
    }
    if (member == valueNoOnChange) {
        // Remembers whether the flag was already set. Clearing it unconditionally afterwards would
        // mark a variable without a handler as having one.
        const bool hadNoHandler = HasFlags(NO_CHANGE_HANDLER);
        SetFlags(NO_CHANGE_HANDLER);
        GetValue().SetInt(value.ToBool() ? 1 : 0);
        if (!hadNoHandler) ClearFlags(NO_CHANGE_HANDLER);
        return true;
    }
    static const uint32_t boolExpression = InternStatic("BOOLEXPR");
    if (member == boolExpression) {
        // A value that is not narrow text counts as handled, but leaves the present binding as it
        // was.
        if (value.GetType() != VT_TEXT) return true;
        // The condition sets the value without the change handler. It is
        // the variable's binding: it replaces a model, a combined text or
        // an older condition, and DROPMODEL removes it.
        auto binding = std::make_unique<PROPERTY_BINDING>(this, valueNoOnChange);
        // The condition is given before the binding becomes the viewer, and Attach runs last, when
        // the watch table already holds it. The raw pointer is needed because release() has
        // emptied the unique_ptr.
        binding->SetCondition(value.GetText());
        PROPERTY_BINDING* bound = binding.release();
        WATCH_TABLE::SetViewer(this, bound);
        bound->Attach();
        return true;
    }
    if (BindModelProperty(member, value)) return true;
    static const uint32_t permanent = InternStatic("PERMANENT");
    static const uint32_t defineListModel = InternStatic("DEFINELISTMODEL");
    static const uint32_t fileName = InternStatic("FILENAME");
    static const uint32_t addListEntry = InternStatic("ADDLISTENTRY");
    if (member == permanent) {
        SetPermanent(value);
        return true;
    }
    if (member == defineListModel) {
        DefineListModel(value);
        return true;
    }
    if (member == fileName || member == addListEntry) {
        CallOwnModelCommand(member == fileName ? "load" : "add", value);
        return true;
    }
    return VALUE_OBJECT::SetProperty(member, value);
}

void UI_VARIABLE::SetChangeHandler(const VARIANT& value) {
    DYNAMIC_OBJECT* handler = nullptr;
    if (value.GetType() == VT_OBJECT) {
        handler = value.GetObject();
    } else if (value.GetType() == VT_TEXT) {
        handler = FindRootObjectByName(value.GetText());
    }
    // Runs for a null handler too, which is how an older handler is taken out of the record.
    WATCH_TABLE::SetCallback(this, handler);
    if (handler != nullptr) {
        ClearFlags(NO_CHANGE_HANDLER);
    } else {
        SetFlags(NO_CHANGE_HANDLER);
        // With the callback gone the record may serve no purpose; a viewer or own model still in
        // it is a reason to keep it.
        WATCH_TABLE::RemoveIfUnused(this);
    }
}

void UI_VARIABLE::SetPermanent(const VARIANT& value) {
    // Nil counts as a yes here, unlike in a plain truth test: nil and 1 mark the variable, 0
    // clears the mark.
    if (value.GetType() != VT_NIL && !value.ToBool()) {
        ClearFlags(PERSISTENT);
        return;
    }
    // Keeps a repeated PERMANENT from binding the variable to the store a second time.
    if (HasFlags(PERSISTENT)) return;
    SetFlags(PERSISTENT);
    const uint32_t name = GetNameAtom();
    if (name == 0) return;
    SERVICE_REF<IPERSISTENT_STORAGE> store;
    if (!store.Acquire()) return;
    // The place of a variable is the namespace that declares it.
    std::vector<uint32_t> path;
    const UI_PARSER* loader = UI_SCRIPT_CONTEXT::GetCurrentLoader();
    // Without a current loader, or with a loader that has no owner, the path stays empty and the
    // variable is bound by its name alone.
    if (loader != nullptr && loader->GetOwner() != nullptr) path = loader->GetOwner()->GetPath();
    const DYNAMIC_OBJECT_REF self(this);
    store->Bind(path, name, this);
}

void UI_VARIABLE::DefineListModel(const VARIANT& value) {
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) return;
    const WATCH_RECORD* record = WATCH_TABLE::Get(this);
    // An existing binding or own model wins, so a second DEFINELISTMODEL does not replace the
    // first list.
    if (record != nullptr && (record->viewer != nullptr || record->model != nullptr)) return;
    SERVICE_REF<IUSERLISTMODEL> lists;
    if (!lists.Acquire()) return;
    const char* definition = value.GetText();
    std::unique_ptr<IMODEL> list = lists->CreateListModel(definition, static_cast<int32_t>(std::strlen(definition)));
    if (list == nullptr) return;
    // The service's code may have bound the variable meanwhile.
    WATCH_RECORD* own = WATCH_TABLE::Add(this);
    // The first test is repeated on a freshly fetched record, because the pointer from before the
    // service call may be out of date. On return the unique_ptr deletes the unused list.
    if (own->viewer != nullptr || own->model != nullptr) {
        WATCH_TABLE::RemoveIfUnused(this);
        return;
    }
    // From here the record holds the list; CallOwnModelCommand finds it there for "load" and
    // "add".
    own->model = list.release();
}

void UI_VARIABLE::CallOwnModelCommand(const char* command, const VARIANT& value) {
    const WATCH_RECORD* record = WATCH_TABLE::Get(this);
    if (record == nullptr || record->model == nullptr) return;
    IMODEL* member = record->model->GetMember(MODEL_KIND_CALL, command, static_cast<int32_t>(std::strlen(command)));
    CALL_MODEL* call = member != nullptr && member->GetKind() == MODEL_KIND_CALL ? dynamic_cast<CALL_MODEL*>(member) : nullptr;
    if (call == nullptr) return;
    // Keeps the variable alive should the command drop the last other reference to it.
    const DYNAMIC_OBJECT_REF self(this);
    VARIANT_ARRAY stack;
    stack.AddCopy(value);
    CALL_ARGUMENT_VIEW arguments(stack, 1, call->GetArgCount());
    call->Invoke(arguments);
    arguments.Finish();
}

bool UI_VARIABLE::BindModelProperty(uint32_t member, const VARIANT& value) {
    struct MODEL_PROPERTY {
        uint32_t atom;
        int32_t kind;
        int32_t secondKind;
    };
    // The two text properties name the same pair of kinds in opposite order, so each puts its own
    // kind first and the other second. The remaining three accept a single kind.
    static const MODEL_PROPERTY properties[] = {
        {InternStatic("TEXTMODEL_WSTR"), MODEL_KIND_WSTRING, MODEL_KIND_CSTRING},
        {InternStatic("TEXTMODEL_STR"), MODEL_KIND_CSTRING, MODEL_KIND_WSTRING},
        {InternStatic("TEXTMODEL_GCOOR"), MODEL_KIND_GCOOR, NO_SECOND_MODEL_KIND},
        {InternStatic("VALUEMODEL"), MODEL_KIND_INT, NO_SECOND_MODEL_KIND},
        {InternStatic("BOOLMODEL"), MODEL_KIND_BOOL, NO_SECOND_MODEL_KIND},
    };
    static const uint32_t combinedText = InternStatic("COMBINED_TEXTMODEL");
    if (member == combinedText) {
        BindCombinedText(value);
        return true;
    }
    for (const MODEL_PROPERTY& property : properties) {
        if (property.atom != member) continue;
        CSTRING path;
        value.ToString(path);
        const char* text = path.GetText();
        // For BOOLMODEL, "!a.b" sets INVERTED and binds "a.b", while "a.b" clears an INVERTED left
        // by an earlier binding. The flag is settled before binding, so it is already right when
        // the binding code runs.
        if (property.kind == MODEL_KIND_BOOL) {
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
        for (const char* byte = value.GetText(); byte && *byte; ++byte) {
            // The step through unsigned char prevents sign extension: byte 0xE4 becomes 0x00E4,
            // where a signed char would give 0xFFE4. Multi-byte sequences are not decoded; each
            // byte becomes one character.
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*byte)));
        }
        text = WSTRING::ConstructFromChars(wide.data(), static_cast<int32_t>(wide.size()));
    } else if (value.GetType() == VT_WTEXT) {
        text = WSTRING::ConstructCopy(value.GetWText());
    } else {
        return;
    }
    std::unique_ptr<VALUE_COMBINED_TEXT> container(new VALUE_COMBINED_TEXT(this));
    // Parsing fills the container before it becomes the viewer, so a half-parsed text is never
    // bound. On failure the container is deleted and the older binding goes as well.
    if (!ParsePlaceholderText(*container, text, true)) {
        WATCH_TABLE::Unbind(this);
        return;
    }
    VALUE_COMBINED_TEXT* bound = container.release();
    WATCH_TABLE::SetViewer(this, bound);
    bound->Attach();
}

// The type of the present value, not of the amount, decides what happens. Values other than int
// and the two text types, nil included, stay unchanged.
void UI_VARIABLE::Add(const VARIANT& amount) {
    VARIANT& value = GetValue();
    switch (value.GetType()) {
    case VT_INT:
        // Adding as unsigned avoids the undefined behaviour of signed overflow: 2147483647 plus 1
        // wraps to -2147483648.
        value.SetInt(static_cast<int32_t>(static_cast<uint32_t>(value.GetInt()) + static_cast<uint32_t>(amount.AsInt())));
        break;
    case VT_TEXT: {
        CSTRING tail;
        if (!amount.ToString(tail)) break;
        // The old text is copied and joined apart from the value, since SetString replaces the
        // text that the value holds. "ab" with the amount "cd" becomes "abcd".
        const CSTRING head = CSTRING::ConstructCopy(value.GetText());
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
    default:
        break;
    }
}

int32_t UI_VARIABLE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    static const uint32_t get = InternStatic("GET");
    static const uint32_t clear = InternStatic("CLEAR");
    static const uint32_t dropModel = InternStatic("DROPMODEL");
    static const uint32_t add = InternStatic("ADD");
    static const uint32_t isEmpty = InternStatic("VECTOR_ISEMPTY");
    static const uint32_t top = InternStatic("VECTOR_TOP");
    static const uint32_t at = InternStatic("VECTOR_AT");
    static const uint32_t count = InternStatic("VECTOR_COUNT");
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
    static const uint32_t forEach = InternStatic("VECTOR_FOREACH");
    // A new list method must be named in this test too, or it goes to the base class and never
    // reaches the code below.
    if (member != isEmpty && member != top && member != at && member != count && member != forEach) {
        return VALUE_OBJECT::CallMethod(member, frame);
    }
    // On a value that is not a list the result variable keeps its old content; VECTOR_COUNT does
    // not answer 0 for it.
    if (GetValue().GetType() != VT_LIST) return 0;
    // Hold the list while the result variable's handlers run.
    VARIANT list;
    list.InitCopy(GetValue());
    const VARIANT_LIST* items = list.GetList();
    const int32_t itemCount = static_cast<int32_t>(items->count);
    if (member == forEach) {
        ForEachItem(items, frame);
    } else if (member == at) {
        const VARIANT* index = Argument(frame, 0);
        VALUE_OBJECT* result = ResultVariable(frame, 1);
        int32_t position = -1;
        // For three items the positions 0, 1 and 2 are accepted; -1, 3 or an index that does not
        // convert to an int leave the result variable alone.
        if (index != nullptr && result != nullptr && index->ToInt(position) && position >= 0 && position < itemCount) {
            result->GetValue().Assign(items->GetItems()[position]);
        }
    } else if (VALUE_OBJECT* result = ResultVariable(frame, 0)) {
        if (member == isEmpty) {
            result->GetValue().SetInt(itemCount == 0 ? 1 : 0);
        } else if (member == count) {
            result->GetValue().SetInt(itemCount);
        } else if (itemCount == 0) {
            // VECTOR_TOP on an empty list sets the result to nil, whereas VECTOR_AT outside the
            // list leaves it unchanged.
            result->GetValue().SetNil();
        } else {
            // The top is the last item: index 2 in a list of three.
            result->GetValue().Assign(items->GetItems()[itemCount - 1]);
        }
    }
    // Ends the hold taken by InitCopy. Every branch above falls through to this point, so an early
    // return must not be added between the two.
    list.Clear();
    return 0;
}

// The items stay valid through the loop because CallMethod holds its own copy of the list, even if
// the callable assigns the variable a new value.
void UI_VARIABLE::ForEachItem(const VARIANT_LIST* items, CALL_ARGS& frame) {
    const VARIANT* callable = Argument(frame, 0);
    if (callable == nullptr || callable->GetType() != VT_OBJECT || callable->GetObject() == nullptr) return;
    // Holds the callable for the whole loop, since a call may overwrite the stack entry it came
    // from.
    const DYNAMIC_OBJECT_REF function(callable->GetObject());
    // The further arguments are copied before the first call changes the
    // caller's stack.
    VARIANT_ARRAY further;
    for (int32_t i = 1; Argument(frame, i) != nullptr; ++i) further.AddCopy(*Argument(frame, i));
    for (uint32_t i = 0; i < items->count; ++i) {
        // The global variable is looked up again for each item, as the previous call may have
        // changed what the name finds. If it finds nothing, the callable still runs.
        if (VALUE_OBJECT* item = FindRootVariableByName("vVectorForEachItem")) {
            const DYNAMIC_OBJECT_REF keep(item);
            item->GetValue().Assign(items->GetItems()[i]);
        }
        // Each call gets a fresh argument array, so changes a call makes to it do not reach the
        // next one. With arguments f, 10, 20 and a list of two items, f is called twice with 10
        // and 20.
        VARIANT_ARRAY arguments;
        for (int32_t j = 0; j < further.GetCount(); ++j) arguments.AddCopy(further[j]);
        DYNAMIC_OBJECT::Invoke(function.Get(), arguments, 0);
    }
}
