// Helpers of the list tests: a list over a vector of item models, items
// with a wide-text "title", and call helpers.
#pragma once

#include "basic/kvstring.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/empty_call_args.h"
#include "databind/list_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace databind_test {

// The list's items are not owned; GetOwnMember records what it is asked.
class VECTOR_LIST : public LIST_MODEL_BASE {
public:
    int32_t GetSize() override { return int32_t(items.size()); }
    IMODEL* GetItemModel(int32_t index) override {
        return index >= 0 && index < GetSize() ? items[size_t(index)] : nullptr;
    }
    IMODEL* GetOwnMember(int32_t, const char* name, int32_t length) override {
        ownMembersAsked.emplace_back(name, size_t(length));
        return nullptr;
    }

    std::vector<IMODEL*> items;
    std::vector<std::string> ownMembersAsked;
};

// A node item with a "title" (absent when title is null).
struct ITEM {
    explicit ITEM(const char16_t* text) : node(new MODEL_NODE()), title(nullptr) {
        if (text == nullptr) return;
        title = new WSTRING_VALUE_MODEL();
        title->Set(WSTRING::ConstructCopy(text));
        node->SetOwnedChild(title, "title");
    }
    std::unique_ptr<MODEL_NODE> node;
    WSTRING_VALUE_MODEL* title;
};

inline IMODEL* Member(IMODEL& model, int32_t kind, const char* path) {
    return model.GetMember(kind, path, int32_t(std::strlen(path)));
}

inline std::u16string Text(const WSTRING& text) { return std::u16string(text.GetText(), size_t(text.GetLength())); }

// Invokes a command with one int argument.
inline int32_t InvokeWithInt(CALL_MODEL* command, int32_t value) {
    VARIANT_ARRAY stack;
    stack.PushInt(value);
    CALL_ARGS args(&stack, 0, 1, -1);
    return command->Invoke(args);
}

inline int32_t InvokeWithoutArgs(CALL_MODEL* command) {
    EMPTY_CALL_ARGS args;
    return command->Invoke(args);
}

}  // namespace databind_test
