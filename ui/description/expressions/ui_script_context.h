// UI_SCRIPT_CONTEXT: the script environment of one UI namespace. Scripts
// embedded in UI files (whole script includes, script blocks, quoted
// snippets in expressions) run with the context's environment table,
// whose missing globals fall back to the namespace's UI names and then to
// the enclosing namespace's environment. The root context's table is the
// host's global table; a nested namespace's is a new table stored in the
// enclosing environment under the nested namespace's name.
//
// The environment offers "_escript" (an expression text compiled in the
// owner namespace) and "createState" (a state made or changed by a
// script), the root also the globals "new" (a new UI variable) and
// "observer" (a new observer from a table of properties),
// and the table "ui", through which scripts read UI values and assign UI
// variables and models. The context is the namespace's environment: it
// makes children for names the environment defines and calls script
// functions by name for expressions.
//
// The closures and metamethods point at the context; closing the context
// cuts them off, so a script that kept one gets nothing from it. Main
// thread only; contexts go before the host.
#pragma once

#include "basic/kvstring.h"
#include "script/bindings/lua_object.h"
#include "ui/description/kvui_namespace.h"

#include <cstdint>
#include <memory>
#include <vector>

class ILUA;
class LUA_VARIANT_OBJECT;
class SCRIPT_FUNCTION_OBJECT;
class UI_PARSER;
class VARIANT_ARRAY;

class UI_SCRIPT_CONTEXT : public NAMESPACE_ENVIRONMENT {
public:
    // The root context of a global namespace, over the host's global
    // table; null without a host state. Also makes sure "new" exists.
    static std::unique_ptr<UI_SCRIPT_CONTEXT> CreateRoot(KVUI_NAMESPACE& owner, ILUA* host);
    // Close.
    ~UI_SCRIPT_CONTEXT() override;
    UI_SCRIPT_CONTEXT(const UI_SCRIPT_CONTEXT&) = delete;
    UI_SCRIPT_CONTEXT& operator=(const UI_SCRIPT_CONTEXT&) = delete;

    // Runs the text as one chunk in the environment; errors are reported
    // through the host. True when it ran without an error.
    bool RunBuffer(const char* text, int32_t length, const char* chunkName, bool flag);
    // Compile now: the compiled function (a load error is reported and
    // gives null). Otherwise the text is kept and compiled on the first
    // call. The caller takes the one reference.
    SCRIPT_FUNCTION_OBJECT* MakeScriptFunction(CSTRING_REF text, bool compileNow);
    // The function that the environment (or an enclosing one) holds under
    // the name, as a new object (one reference); null for anything else.
    LUA_VARIANT_OBJECT* GetFunction(const char* name);
    // Calls the environment's function of that name with the frame's
    // arguments in protected mode: the number of results, or
    // DYNAMIC_OBJECT::NO_SUCH_METHOD when there is no such function or
    // the call failed.
    int32_t CallFunction(const char* name, CALL_ARGS& frame);

    // --- The namespace's environment ---
    // The table or function the environment holds under the name, as an
    // object; null for anything else.
    DYNAMIC_OBJECT* CreateObject(const char* name) override;
    // A context over a new table stored here under the child's name.
    std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE& child) override;
    int32_t CallFunction(uint32_t name, CALL_ARGS& frame) override;

    // Removes the table from the enclosing environment (and "ui" from the
    // table), cuts the closures off, drops the table and asks the host for
    // a full collection. Nothing when closed already.
    void Close();

    KVUI_NAMESPACE& GetOwner() const { return owner_; }
    UI_SCRIPT_CONTEXT* GetParent() const { return parent_; }
    ILUA* GetHost() const { return host_; }
    const LuaObject& GetEnvironment() const { return environment_; }

    // The parser of the UI being loaded, which "_escript" compiles with;
    // null when no UI loads (then "_escript" gives nothing).
    static void SetCurrentLoader(UI_PARSER* parser);
    static UI_PARSER* GetCurrentLoader();

    // How a lookup from a script treats the names (the two tables' modes).
    enum LOOKUP_MODE : int32_t { PLAIN_GLOBALS = 0, UI_TABLE = 1 };
    // The script side of a closure: the context (null once closed), the
    // member it calls and the lookup mode.
    typedef int (*MEMBER_FUNCTION)(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode);
    struct CLOSURE_DATA {
        UI_SCRIPT_CONTEXT* context;
        MEMBER_FUNCTION function;
        int32_t mode;
    };

private:
    UI_SCRIPT_CONTEXT(KVUI_NAMESPACE& owner, UI_SCRIPT_CONTEXT* parent, ILUA* host, const LuaObject& table);

    // "_escript" and the two tables' metamethods; the lookup object.
    void SetUp();
    // Stores a closure of the member under the name in the table.
    void AddClosure(const LuaObject& table, const char* name, MEMBER_FUNCTION function, int32_t mode);
    // The function under the name here or in an enclosing environment
    // (raw look-ups); nil when there is none.
    LuaObject FindFunction(const char* name) const;

    // The script functions and metamethods.
    static int New(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode);
    static int EScript(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode);
    static int CreateState(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode);
    static int Observer(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode);
    static int Index(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode);
    static int NewIndex(UI_SCRIPT_CONTEXT& context, lua_State* L, int32_t mode);

    // Index: the value of a UI name pushed, or nothing pushed (false).
    bool PushUiName(lua_State* L, const LuaObject& key, int32_t mode);
    // Index: what a name the UI does not know gives; one value pushed.
    void PushUnknownName(lua_State* L, const LuaObject& table, const LuaObject& key, int32_t mode);

    KVUI_NAMESPACE& owner_;
    UI_SCRIPT_CONTEXT* parent_;
    ILUA* host_;
    LuaObject environment_;
    // The payloads of this context's closures, cut off when it closes.
    std::vector<LuaObject> closures_;
};

// The native function behind every closure of a context: calls the member
// of its payload with the context, the state and the mode; nothing once
// the context is closed.
int UiScriptClosure_Call(lua_State* L);
