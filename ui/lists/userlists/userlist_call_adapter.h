// USERLIST_CALL_ADAPTER: the command inside the call models that the user
// lists, their views and menus hand out as members ("add", "sort",
// "move_item" ...). Its shape fixes the arguments (count, kinds and
// directions); invoking reads them by position into USERLIST_CALL_VALUES,
// runs the action and writes the out-arguments back. None of the commands
// returns a value. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "databind/call_model.h"

#include <cstdint>
#include <functional>
#include <memory>

// The argument kinds, as the call models describe them: the high part the
// direction, the low part the value kind.
constexpr int32_t USERLIST_ARG_IN = 0x100;
constexpr int32_t USERLIST_ARG_OUT = 0x200;   // out or in/out
constexpr int32_t USERLIST_ARG_INT = 1;
constexpr int32_t USERLIST_ARG_BOOL = 2;
constexpr int32_t USERLIST_ARG_TEXT = 4;
constexpr int32_t USERLIST_ARG_WIDE_TEXT = 5;

enum class USERLIST_CALL_SHAPE {
    TEXT,            // "load", "save", "load_order", "save_order", "select_menu", "give_alt_name"
    WIDE_TEXT,       // "add", "add_multiple"
    NONE,            // "clear"
    INT,             // "resize", "move_current", "remove"
    SORT,            // "sort": two optional integers, both 0 by default
    TEXT_BOOL_OUT,   // "select_menu_list"
    TEXT_IN_OUT,     // "to_parent"
    TWO_TEXTS,       // "swap_menus"
    TWO_INTS,        // "move_item"
};

// The argument values of one call; the action may change the out ones.
struct USERLIST_CALL_VALUES {
    int32_t ints[2] = {0, 0};
    CSTRING texts[2];
    WSTRING wideText;
    bool flag = false;
};

class USERLIST_CALL_ADAPTER : public CALL_FUNCTOR {
public:
    using ACTION = std::function<void(USERLIST_CALL_VALUES&)>;

    USERLIST_CALL_ADAPTER(USERLIST_CALL_SHAPE shape, ACTION action)
        : shape_(shape), action_(std::move(action)) {}

    void GetSignature(int16_t* argCount, int16_t* requiredCount) override;
    int32_t Invoke(CALL_ARGS& args) override;
    int32_t GetArgType(int32_t index) override;
    // The sort's two defaults (0); none for the others.
    const void* GetArgDefault(int32_t index) override;

    // A call model (enabled) around a new adapter; owned by the caller.
    static std::unique_ptr<CALL_MODEL> MakeModel(USERLIST_CALL_SHAPE shape, ACTION action);

private:
    USERLIST_CALL_SHAPE shape_;
    ACTION action_;
    int32_t sortDefaults_[2] = {0, 0};
};
