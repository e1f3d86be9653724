// UI script contexts: running texts and snippets in a namespace's
// environment, calling functions by name, nested environments, "new",
// "_escript" and the UI names that scripts read and assign.
#include "basic/atom_table.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_variant_object.h"
#include "script/engine/core/lua_call.h"
#include "script/engine/lib/lua_load.h"
#include "ui/description/expressions/script_function_object.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace script_context_test {
namespace {

// The true makes it a copied name, which matters in the test of unknown names: such atoms do not
// become method functions.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

class RECORDING_SINK : public LUA_ERROR_SINK {
public:
    // A null part is written as an empty text, so the bar is there in either case.
    void Report(const char* first, const char* second) override {
        reports.push_back(std::string(first != nullptr ? first : "") + "|" + (second != nullptr ? second : ""));
    }
    std::vector<std::string> reports;
};

class UiScriptContextTest : public ::testing::Test {
protected:
    // The root context needs both the namespace and the script host, so it is made last. The
    // namespace then takes ownership of it, and root_ is only a borrowed pointer that is valid as
    // long as global_ lives.
    void SetUp() override {
        host_ = std::make_unique<LUA_IMP>();
        host_->SetErrorSink(&sink_);
        global_ = new KVUI_NAMESPACE(nullptr);
        std::unique_ptr<UI_SCRIPT_CONTEXT> root = UI_SCRIPT_CONTEXT::CreateRoot(*global_, host_.get());
        ASSERT_NE(root, nullptr);
        root_ = root.get();
        global_->SetEnvironment(std::move(root));
    }
    // The current loader is a static pointer to a parser that was a local of the test and is
    // already gone, so it is reset before anything else runs. The namespace goes next, as its
    // contexts work on the host's Lua state, and the host last.
    void TearDown() override {
        UI_SCRIPT_CONTEXT::SetCurrentLoader(nullptr);
        global_->Release();
        host_->SetErrorSink(nullptr);
        host_.reset();
    }

    // A nested namespace under the name, with its own context.
    KVUI_NAMESPACE* Nest(const char* name) {
        // The constructor gets the enclosing namespace and sets up the nested environment itself;
        // nothing else is needed before ContextOf. The pointer returned is not to be released by
        // the test and is invalid after ReleaseChildren.
        KVUI_NAMESPACE* nested = new KVUI_NAMESPACE(*global_, Atom(name));
        global_->AddChild(nested);
        return nested;
    }
    static UI_SCRIPT_CONTEXT& ContextOf(KVUI_NAMESPACE* nameSpace) {
        // The cast is unchecked and relies on the namespace having an environment of this type.
        return *static_cast<UI_SCRIPT_CONTEXT*>(nameSpace->GetEnvironment());
    }
    UI_VARIABLE* AddVariable(KVUI_NAMESPACE* nameSpace, const char* name, int32_t value) {
        VARIANT initial;
        initial.SetInt(value);
        UI_VARIABLE* variable = UI_VARIABLE::Create(initial);
        // The name is set first, so that the namespace receives a child that already has it.
        variable->SetNameAtom(Atom(name));
        nameSpace->AddChild(variable);
        return variable;
    }
    // Runs the text in the context; the values of the listed globals of
    // the host afterwards, as RunScriptResults writes them.
    bool Run(UI_SCRIPT_CONTEXT& context, const std::string& text) {
        // Lua shows a chunk name that starts with "=" as it stands, so errors would name the chunk
        // "test".
        return context.RunBuffer(text.data(), int32_t(text.size()), "=test", false);
    }
    // The values of the expression list in the host's globals, each as
    // the global tostring writes it, joined by ",".
    std::string Globals(const std::string& expression) {
        // Expects an empty Lua stack, as the results are read from index 1 up to the top. Both
        // ways out empty it again for the next call.
        lua_State* L = host_->GetState();
        const std::string chunk = "return " + expression;
        std::string text;
        // A failed load and a failed call both give "error"; the message left on the stack is
        // dropped.
        if (LuaLoadBuffer(L, chunk.data(), chunk.size(), "=t") != 0 || LuaPCall(L, 0, LUA_ALL_RESULTS, 0) != 0) {
            LuaSetTop(L, 0);
            return "error";
        }
        for (int32_t i = 1; i <= LuaGetTop(L); ++i) {
            const LuaObject value(LuaStackSlot::Make(L, i));
            CSTRING item;
            if (value.IsNil()) {
                item.AssignCStr("nil");
            } else if (value.GetType() == LUA_TAG_BOOLEAN) {
                item.AssignCStr(value.GetValue().value.boolean ? "true" : "false");
            } else if (value.IsNumber()) {
                item.AssignCStr(std::to_string(value.GetInteger()).c_str());
            } else if (value.IsString()) {
                item.AssignCStr(static_cast<const char*>(value.GetStringData()));
            } else {
                host_->GetTypeName(item, value);
            }
            // An expression that returns no values leaves the text empty, which differs from "nil"
            // for one nil value.
            text += (i > 1 ? "," : "") + std::string(item.GetText());
        }
        LuaSetTop(L, 0);
        return text;
    }

    RECORDING_SINK sink_;
    std::unique_ptr<LUA_IMP> host_;
    KVUI_NAMESPACE* global_ = nullptr;
    UI_SCRIPT_CONTEXT* root_ = nullptr;
};

TEST_F(UiScriptContextTest, SnippetCompilesAtItsFirstCallAndBlocksAtOnce) {
    const char snippet[] = "return (";   // a syntax error
    // The length leaves out the closing zero of the array. The false puts off compiling, so the
    // broken text is accepted for now.
    SCRIPT_FUNCTION_OBJECT* lazy = root_->MakeScriptFunction(CSTRING_REF{snippet, int32_t(sizeof snippet - 1)}, false);
    ASSERT_NE(lazy, nullptr);
    EXPECT_TRUE(lazy->HasSource());
    EXPECT_TRUE(sink_.reports.empty());   // loads fine

    VARIANT_ARRAY stack;
    stack.PushInt(1);
    CALL_ARGS frame(&stack, 0, 1, -1);
    // The call compiles the snippet first and fails. The caller gets the same answer as for a
    // missing method, the argument is taken off the stack all the same, and the source is given up
    // even though no function came of it.
    EXPECT_EQ(lazy->CallMethod(DYNAMIC_OBJECT::MEMBER_CALL, frame), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    EXPECT_EQ(sink_.reports.size(), 1u);   // reported at the call
    EXPECT_FALSE(lazy->HasSource());
    EXPECT_EQ(stack.GetCount(), 0);
    lazy->Release();

    // With compiling at once the same text gives no object at all, and the second report comes
    // from the making itself.
    EXPECT_EQ(root_->MakeScriptFunction(CSTRING_REF{snippet, int32_t(sizeof snippet - 1)}, true), nullptr);
    EXPECT_EQ(sink_.reports.size(), 2u);
}

TEST_F(UiScriptContextTest, ScriptFunctionsRunInTheirEnvironment) {
    KVUI_NAMESPACE* nested = Nest("dialog");
    ASSERT_TRUE(Run(ContextOf(nested), "base = 40"));
    struct CASE {
        const char* text;
        bool compileNow;
    };
    // Both ways must give the same result, 40 + 2 = 42, though "base" exists only in the nested
    // environment. They differ beforehand: only the one compiled later still has its source.
    for (const CASE& c : {CASE{"return base + ...", false}, CASE{"return base + ...", true}}) {
        SCRIPT_FUNCTION_OBJECT* function =
            ContextOf(nested).MakeScriptFunction(CSTRING_REF{c.text, int32_t(std::strlen(c.text))}, c.compileNow);
        ASSERT_NE(function, nullptr);
        EXPECT_NE(function->HasSource(), c.compileNow);
        VARIANT_ARRAY stack;
        stack.PushInt(2);
        CALL_ARGS frame(&stack, 0, 1, -1);
        // The answer is the number of results, which have taken the place of the argument.
        EXPECT_EQ(function->CallMethod(DYNAMIC_OBJECT::MEMBER_CALL, frame), 1) << c.text;
        ASSERT_EQ(stack.GetCount(), 1);
        EXPECT_EQ(stack[0].AsInt(), 42);
        stack.EraseIndices(0, stack.GetCount());
        function->Release();
    }
    EXPECT_EQ(Globals("base, dialog.base"), "nil,40");   // the nested table holds it
}

TEST_F(UiScriptContextTest, CallsFunctionsByNameAndMissingOnesAnswerMinusTwo) {
    // Returns two values, so a successful call answers 2 and leaves 42 and then 21 on the stack.
    ASSERT_TRUE(Run(*root_, "function twice(x) return x * 2, x end notAFunction = 3"));
    KVUI_NAMESPACE* nested = Nest("inner");
    struct CASE {
        UI_SCRIPT_CONTEXT* context;
        const char* name;
        int32_t answer;
    };
    const CASE cases[] = {
        {root_, "twice", 2},
        {&ContextOf(nested), "twice", 2},   // found in the enclosing environment
        {root_, "missing", DYNAMIC_OBJECT::NO_SUCH_METHOD},
        {root_, "notAFunction", DYNAMIC_OBJECT::NO_SUCH_METHOD},
    };
    for (const CASE& c : cases) {
        VARIANT_ARRAY stack;
        stack.PushInt(21);
        CALL_ARGS frame(&stack, 0, 1, -1);
        EXPECT_EQ(c.context->CallFunction(c.name, frame), c.answer) << c.name;
        if (c.answer == 2) {
            EXPECT_EQ(stack[0].AsInt(), 42);
        } else {
            EXPECT_EQ(stack.GetCount(), 0) << c.name;   // the arguments are gone either way
        }
        stack.EraseIndices(0, stack.GetCount());
    }
    // The function object comes with a reference that the caller must release. A global that is
    // not a function gives null, just as a missing one does.
    LUA_VARIANT_OBJECT* function = root_->GetFunction("twice");
    ASSERT_NE(function, nullptr);
    function->Release();
    EXPECT_EQ(root_->GetFunction("notAFunction"), nullptr);
    EXPECT_EQ(root_->GetFunction("missing"), nullptr);

    // The namespace calls script functions by name atom.
    VARIANT_ARRAY stack;
    stack.PushInt(5);
    CALL_ARGS frame(&stack, 0, 1, -1);
    // The same call through the environment interface, with an atom for the name instead of a
    // text.
    EXPECT_EQ(global_->GetEnvironment()->CallFunction(Atom("twice"), frame), 2);
    stack.EraseIndices(0, stack.GetCount());
}

TEST_F(UiScriptContextTest, NestedEnvironmentFallsBackToTheEnclosingOne) {
    ASSERT_TRUE(Run(*root_, "shared = 'outer'"));
    KVUI_NAMESPACE* nested = Nest("panel");
    // Reading "shared" falls back to the outer value, while both assignments stay in the nested
    // table. So "shared_inner" is nil when read from outside.
    ASSERT_TRUE(Run(ContextOf(nested), "seen = shared; shared_inner = 1"));
    EXPECT_EQ(Globals("panel.seen, shared_inner"), "outer,nil");
    // A nested namespace's closing takes its table out of the enclosing one.
    global_->ReleaseChildren();
    EXPECT_EQ(Globals("panel"), "nil");
}

TEST_F(UiScriptContextTest, VariablesReadAsObjectsAndThroughUiAsValues) {
    UI_VARIABLE* speed = AddVariable(global_, "vSpeed", 7);
    // The bare name gives the variable object, "ui." gives its value. viaUi takes the 7 before the
    // write of 9 and keeps it. The names "lua" and "global" both read as nil, so the table made of
    // them is empty and its length is 0.
    ASSERT_TRUE(Run(*root_,
                    "isObject = type(vSpeed) ~= 'number'; viaUi = ui.vSpeed; ui.vSpeed = 9; "
                    "hidden = {lua, global}; hiddenCount = #hidden"));
    EXPECT_EQ(Globals("isObject, viaUi, hiddenCount"), "true,7,0");
    EXPECT_EQ(speed->GetValue().AsInt(), 9);   // the write reached the variable

    // Through "ui" a name the UI does not know gets the value as a child
    // when it is an object; a plain value changes nothing.
    ASSERT_TRUE(Run(*root_, "ui.vFresh = new(3); ui.vPlain = 4"));
    VARIANT fresh;
    ASSERT_TRUE(global_->ResolveValue(Atom("vFresh"), fresh));
    ASSERT_EQ(fresh.GetType(), VT_OBJECT);
    EXPECT_EQ(fresh.GetObject()->GetKind(), UI_VARIABLE::KIND);
    EXPECT_EQ(static_cast<VALUE_OBJECT*>(fresh.GetObject())->GetValue().AsInt(), 3);
    fresh.Clear();
    VARIANT plain;
    EXPECT_FALSE(global_->ResolveValue(Atom("vPlain"), plain));
}

TEST_F(UiScriptContextTest, NewMakesVariables) {
    struct CASE {
        const char* call;
        uint8_t type;
        int32_t value;
    };
    // Without an argument the variable is still made, but it holds nil; the number 0 in that case
    // is not compared.
    for (const CASE& c : {CASE{"new()", VT_NIL, 0}, CASE{"new(5)", VT_INT, 5}}) {
        ASSERT_TRUE(Run(*root_, std::string("made = ") + c.call));
        // A raw read takes what is stored in the globals and bypasses any fallback for names that
        // are not there.
        const LuaObject made = LuaObject::Globals(host_->GetState()).RawGetField("made");
        VARIANT value;
        ASSERT_TRUE(host_->GetVarClass()->ToVariant(made, &value, false)) << c.call;
        ASSERT_EQ(value.GetType(), VT_OBJECT) << c.call;
        DYNAMIC_OBJECT* variable = value.GetObject();
        EXPECT_EQ(variable->GetKind(), UI_VARIABLE::KIND);
        EXPECT_TRUE(variable->HasFlags(UI_VARIABLE::INITIAL_FLAGS));
        // This is a reference into the variable, so the variant that holds the object is cleared
        // only after the last check.
        const VARIANT& held = static_cast<VALUE_OBJECT*>(variable)->GetValue();
        EXPECT_EQ(held.GetType(), c.type) << c.call;
        if (c.type == VT_INT) {
            EXPECT_EQ(held.AsInt(), c.value);
        }
        value.Clear();
    }
}

TEST_F(UiScriptContextTest, UnknownNamesGiveMethodFunctionsExceptReservedWords) {
    // Static because the word is interned without being copied, so its characters have to stay in
    // place for as long as the table uses them.
    static const char word[] = "SomeUiWord";
    GetGlobalAtomTable()->Intern(word, false);   // a word of the UI vocabulary
    Atom("CopiedWord");                           // a copied name
    // The first expression looks the word up and gets a function; the rawget after it shows that
    // the function was stored in the globals on the way. The other three names must stay nil: a
    // reserved word, a copied name and a text that was never made an atom by the test.
    EXPECT_EQ(Globals("type(SomeUiWord), rawget(_G, 'SomeUiWord') ~= nil, PARENT == nil, "
                      "CopiedWord == nil, neverAnAtomXyz == nil"),
              "function,true,true,true,true");
}

TEST_F(UiScriptContextTest, EscriptCompilesInTheOwnerWhileAUiLoads) {
    // No loader is set at this point, so the call gives nil.
    ASSERT_TRUE(Run(*root_, "before = _escript('1 + 2')"));
    // The parser starts without an owner. It gets one only while the snippet is compiled, and the
    // check below expects null again.
    UI_PARSER loader(nullptr);
    UI_SCRIPT_CONTEXT::SetCurrentLoader(&loader);
    KVUI_NAMESPACE* nested = Nest("box");
    ASSERT_TRUE(Run(ContextOf(nested), "compiled = _escript('1 + 2')"));
    EXPECT_EQ(loader.GetOwner(), nullptr);   // given back
    EXPECT_EQ(Globals("before, box.compiled ~= nil"), "nil,true");
}

TEST_F(UiScriptContextTest, ClosedContextCutsItsFunctionsOff) {
    KVUI_NAMESPACE* nested = Nest("gone");
    ASSERT_TRUE(Run(ContextOf(nested), "keep = _escript"));
    // The root environment keeps a function of the nested context, so the function outlives the
    // context that made it.
    ASSERT_TRUE(Run(*root_, "kept = gone.keep"));
    global_->ReleaseChildren();
    UI_PARSER loader(nullptr);
    // A loader is set so that the empty answer is due to the closed context and not to a missing
    // loader.
    UI_SCRIPT_CONTEXT::SetCurrentLoader(&loader);
    EXPECT_EQ(Globals("kept('1')"), "");   // nothing, and no crash
}

}  // namespace
}  // namespace script_context_test

namespace script_context_test {
namespace {

TEST_F(UiScriptContextTest, QuotedSnippetOfAnExpressionBecomesAScriptFunction) {
    const std::string text = "'return 40 + ...'";
    // The parser gets the namespace as its owner, whose environment the quoted snippet is to run
    // in.
    UI_PARSER parser(global_);
    parser.UseText(text.data(), int32_t(text.size()));
    VARIANT cell;
    parser.ReadExpressionToken(cell, nullptr);
    ASSERT_EQ(cell.GetType(), VT_OBJECT);
    // The parser only wraps the text; compiling waits for the first call.
    EXPECT_TRUE(static_cast<SCRIPT_FUNCTION_OBJECT*>(cell.GetObject())->HasSource());
    VARIANT_ARRAY stack;
    stack.PushInt(2);
    // The 1 passed in is the number of arguments and the 1 expected is the number of results. The
    // snippet adds the 2 to 40.
    EXPECT_EQ(DYNAMIC_OBJECT::Invoke(cell.GetObject(), stack, 1), 1);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack[0].AsInt(), 42);
    cell.Clear();
}

}  // namespace
}  // namespace script_context_test
