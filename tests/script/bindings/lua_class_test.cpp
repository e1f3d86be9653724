// Script classes: the closures' argument protocol, neutral results without
// handlers, the handler lookup orders, handler ownership, pending errors
// and debug texts.
#include "script/bindings/lua_class.h"
#include "script/bindings/lua_imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Index handler answering a fixed text; counts its destructions.
class TEXT_INDEX_HANDLER : public LUA_INDEX_HANDLER {
public:
    // The handler keeps the pointer, not a copy, so the text must live as long as the handler; the
    // tests pass literals. A null counter means that nobody counts.
    TEXT_INDEX_HANDLER(const char* text, int* destroyed = nullptr) : text_(text), destroyed_(destroyed) {}
    ~TEXT_INDEX_HANDLER() override {
        if (destroyed_ != nullptr) ++*destroyed_;
    }
    // Both operands are ignored, so the text that arrives tells which registered handler the
    // lookup chose.
    LuaObject& Invoke(LuaObject& out, LUA_CLASS& cls, const LuaObject&, const LuaObject&) override {
        out.SetString(cls.GetState(), text_);
        return out;
    }
    // This handler has no receiver object, so it is bound to nothing, unlike the handlers made
    // from members of BINDING.
    bool IsBoundTo(const void*) const override { return false; }

private:
    const char* text_;
    int* destroyed_;
};

// The binding side: member functions the member handlers call.
struct BINDING {
    // Text of the last store handler that ran. A test must clear it before checking that no
    // handler was called.
    std::string stored;
    // Starts at a count that none of the test calls passes, so a call handler that never ran can't
    // look like one that got no arguments.
    size_t callArguments = 99;
    int32_t compareAnswer = 1;

    // The text is the pair of kinds this handler gets registered for, key first and value second:
    // a string key with any value.
    void StoreStringKey(LUA_CLASS&, const LuaObject&, const LuaObject&, const LuaObject&) { stored = "(3, 9)"; }
    void StoreAnyKey(LUA_CLASS&, const LuaObject&, const LuaObject&, const LuaObject&) { stored = "(9, 2)"; }
    // Shared by the arithmetic handlers: each returns its own text, so the result of a script
    // expression names the handler that ran.
    LuaObject& Answer(LuaObject& out, LUA_CLASS& cls, const char* text) {
        out.SetString(cls.GetState(), text);
        return out;
    }
    LuaObject& AnyLeftNumber(LuaObject& out, LUA_CLASS& cls, int32_t, const LuaObject&, const LuaObject&) {
        return Answer(out, cls, "(9, 2)");
    }
    LuaObject& OwnLeftAny(LuaObject& out, LUA_CLASS& cls, int32_t, const LuaObject&, const LuaObject&) {
        return Answer(out, cls, "(7, 9)");
    }
    LuaObject& AddOwn(LuaObject& out, LUA_CLASS& cls, int32_t, const LuaObject&, const LuaObject&) {
        return Answer(out, cls, "add");
    }
    // Puts the code it receives into the text, which shows that a handler registered for
    // LUA_ARITH_ANY still learns which operation was run.
    LuaObject& AnyOwn(LuaObject& out, LUA_CLASS& cls, int32_t code, const LuaObject&, const LuaObject&) {
        return Answer(out, cls, ("any " + std::to_string(code)).c_str());
    }
    // Fails whatever the operands are; the zero in the test's division plays no part.
    LuaObject& Failing(LuaObject& out, LUA_CLASS& cls, int32_t, const LuaObject&, const LuaObject&) {
        return cls.SetError(out, LUA_CLASS_FAILED, "division by zero");
    }
    int32_t CompareAny(LUA_CLASS&, int32_t, const LuaObject&, const LuaObject&) { return compareAnswer; }
    int32_t CompareLess(LUA_CLASS&, int32_t, const LuaObject&, const LuaObject&) { return 0; }
    // The size covers the arguments in the parentheses only; the called instance comes separately,
    // so x() gives 0.
    void Call(LUA_CLASS&, const LuaObject&, LuaObjectVector& arguments, LuaObjectVector&) {
        callArguments = arguments.size();
    }
    // A text handler has no LuaObject result to hand to SetError, so a local one stands in; out
    // goes back untouched, with the failure recorded in the class.
    CSTRING& FailingText(CSTRING& out, LUA_CLASS& cls, const LuaObject&) {
        LuaObject nil;
        cls.SetError(nil, LUA_CLASS_FAILED, "no text");
        return out;
    }
    WSTRING& WideText(WSTRING& out, LUA_CLASS&, const LuaObject&) {
        // The last unit is 0x0141, whose low byte 0x41 is 'A'. This makes the narrowing in
        // ToDebugString visible.
        out = WSTRING::ConstructLiteral(u"wide\u0141");
        return out;
    }
};

// One host with two classes: x and y are instances of the first, z of the second, so tests can set
// operands of the same class against operands of different ones.
class LuaClasses : public ::testing::Test {
protected:
    void SetUp() override {
        // The host comes first because both classes are built on it.
        host_.reset(new LUA_IMP());
        L = host_->GetState();
        cls_.reset(new LUA_CLASS(host_.get()));
        other_.reset(new LUA_CLASS(host_.get()));
        Global("x", *cls_);
        Global("y", *cls_);
        Global("z", *other_);
    }
    void TearDown() override {
        // Reverse order of creation: the classes go while their host and its state still exist.
        other_.reset();
        cls_.reset();
        host_.reset();
    }

    void Global(const char* name, LUA_CLASS& cls) {
        // The new instance is left on top of the stack, and LuaSetField pops it into the global,
        // so the stack ends as it began.
        cls.PushInstance(8);
        LuaSetField(L, LUA_GLOBALS_INDEX, name);
    }
    LuaObject Get(const char* name) { return LuaObject::Globals(L).GetField(name); }

    // Runs the source; its first result as text, "error: ..." when it raised.
    std::string Run(const std::string& source) {
        // The "=" makes the chunk name appear as plain "t" in messages, hence "error: t:1: ..." in
        // the expectations.
        int32_t status = LuaLoadBuffer(L, source.data(), source.size(), "=t");
        // Exactly one result is requested, so a chunk that returns nothing still leaves a nil to
        // read. Load and run errors both leave their message on top and share the branch below.
        if (status == 0) status = LuaPCall(L, 0, 1, 0);
        std::string text;
        if (status != 0) {
            text = std::string("error: ") + LuaToLString(L, -1, nullptr);
        } else if (LuaType(L, -1) == LUA_TAG_BOOLEAN) {
            text = LuaToBoolean(L, -1) ? "true" : "false";
        } else if (LuaType(L, -1) == LUA_TAG_NIL) {
            text = "nil";
        } else {
            const char* s = LuaToLString(L, -1, nullptr);
            // LuaToLString gives null for values without a text form, such as tables, and a
            // std::string must not be built from null.
            text = s != nullptr ? s : "?";
        }
        // Clears the result or the message, so each run starts on an empty stack.
        LuaSetTop(L, 0);
        return text;
    }

    std::unique_ptr<LUA_IMP> host_;
    lua_State* L = nullptr;
    std::unique_ptr<LUA_CLASS> cls_;
    std::unique_ptr<LUA_CLASS> other_;
};

TEST_F(LuaClasses, WithoutHandlersEveryOperationIsNeutral) {
    // Cases with select('#', ...) count results, because Run alone can't tell "no result" from a
    // returned nil. The direct calls through getmetatable(x) pass argument counts that the
    // operators would not produce.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"return #x", "0"},
        {"return -x", "nil"},
        {"return x == y", "false"},
        {"return x < y", "false"},
        {"return x <= y", "false"},
        {"return tostring(x)", ""},
        {"return x.f", "nil"},
        {"x.f = 1 return x.f", "nil"},
        {"return select('#', x())", "0"},
        {"return x + 1", "nil"},
        {"return x .. 'a'", "nil"},
        {"return select('#', getmetatable(x).__index(x))", "0"},
        {"return select('#', getmetatable(x).__index(x, 1, 2))", "0"},
        {"return select('#', getmetatable(x).__newindex(x, 1))", "0"},
        {"return select('#', getmetatable(x).__tostring())", "0"},
        {"return x == z", "false"},
        {"return x < z", "error: t:1: attempt to compare two userdata values"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.expected) << c.source;
    // The last case raises an error of the engine itself: operands of two classes share no
    // comparison function, so neither class is asked and no class error is set.
    EXPECT_EQ(cls_->GetErrorCode(), LUA_CLASS_NO_ERROR);
    EXPECT_EQ(LuaGetTop(L), 0);
}

TEST_F(LuaClasses, OperandKindsAndInstances) {
    const LuaObject x = Get("x");
    const LuaObject z = Get("z");
    EXPECT_EQ(cls_->OperandKind(x), LUA_KIND_OWN);
    // The kind depends on the class that is asked: z is plain userdata to cls_ and an own instance
    // to other_.
    EXPECT_EQ(cls_->OperandKind(z), LUA_KIND_USERDATA);
    EXPECT_EQ(other_->OperandKind(z), LUA_KIND_OWN);
    EXPECT_TRUE(cls_->IsOwnInstance(x));
    EXPECT_FALSE(cls_->IsOwnInstance(z));
    EXPECT_EQ(cls_->OperandKind(Get("print")), LUA_KIND_FUNCTION);
    EXPECT_EQ(cls_->OperandKind(Get("math")), LUA_KIND_TABLE);
    EXPECT_EQ(cls_->OperandKind(LuaObject(L)), LUA_KIND_NIL);

    // The object lies behind the word, 16-byte aligned, and the word points at it.
    auto instance = cls_->NewInstance(24);
    // The pair holds the address of the object's memory first and the script value that owns it
    // second.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance.first) % 16, 0u);
    EXPECT_EQ(LUA_CLASS::InstanceObject(instance.second), instance.first);
    EXPECT_TRUE(cls_->IsOwnInstance(instance.second));
    EXPECT_EQ(LuaGetTop(L), 0) << "NewInstance leaves nothing on the stack";
    // A value that is not userdata has no object behind it, and the answer is null.
    EXPECT_EQ(LUA_CLASS::InstanceObject(Get("math")), nullptr);

    LuaObject plain;
    plain.SetNewTable(L, 0, 0);
    // The table now carries the very metatable of the class, so a check of the metatable alone
    // would take it for an instance; the value must be userdata as well.
    LuaObject::SetMetatable(plain, cls_->GetMetatable());
    EXPECT_FALSE(cls_->IsOwnInstance(plain)) << "a table is no instance";
    // Compares the addresses of the two tables: the metatable is the same object, not an equal
    // one.
    EXPECT_TRUE(plain.GetMetatable().GetValue().value.object == cls_->GetMetatable().GetValue().value.object);
}

TEST_F(LuaClasses, IndexAndNewIndexLookupOrders) {
    // Counts only the handler that gets replaced inside this test. The ones still registered at
    // TearDown have no counter, since this local is gone by then.
    int destroyed = 0;
    cls_->SetIndexHandler(LUA_KIND_ANY, std::unique_ptr<LUA_INDEX_HANDLER>(new TEXT_INDEX_HANDLER("any")));
    cls_->SetIndexHandler(LUA_KIND_STRING,
                          std::unique_ptr<LUA_INDEX_HANDLER>(new TEXT_INDEX_HANDLER("old", &destroyed)));
    cls_->SetIndexHandler(LUA_KIND_STRING, std::unique_ptr<LUA_INDEX_HANDLER>(new TEXT_INDEX_HANDLER("string")));
    EXPECT_EQ(destroyed, 1) << "a replaced handler is deleted once";
    // The exact kind of the key is tried first and the wildcard second: 'a' finds "string", while
    // the number and the wide string have no handler of their own and end at "any".
    EXPECT_EQ(Run("return x.a"), "string");
    EXPECT_EQ(Run("return x[1]"), "any");
    EXPECT_EQ(Run("return x[L'w']"), "any");
    // A light userdata can't be written in script source, so it is made on the stack, copied into
    // a LuaObject and passed to Index directly. The address serves as a value only.
    LuaPushLightUserdata(L, this);
    const LuaObject light(LuaStackSlot::Top(L));
    LuaSetTop(L, 0);
    EXPECT_EQ(cls_->OperandKind(light), LUA_KIND_ANY);
    EXPECT_STREQ(static_cast<const char*>(cls_->Index(Get("x"), light).GetStringData()), "any");
    // The fallback happens inside the find call: asking for a kind without a handler yields the
    // wildcard's pointer.
    EXPECT_EQ(cls_->FindIndexHandler(LUA_KIND_ANY), cls_->FindIndexHandler(LUA_KIND_NUMBER));

    // The member handlers refer to this local, so every script that may reach them has to run
    // inside the test body.
    BINDING binding;
    cls_->SetNewIndexHandler(&binding, &BINDING::StoreStringKey, LUA_KIND_STRING, LUA_KIND_ANY);
    cls_->SetNewIndexHandler(&binding, &BINDING::StoreAnyKey, LUA_KIND_ANY, LUA_KIND_NUMBER);
    // A string key with a number value fits both registrations. The exact key with any value is
    // tried before any key with the exact value, so (3, 9) wins over (9, 2).
    Run("x.a = 5");
    EXPECT_EQ(binding.stored, "(3, 9)");
    Run("x[1] = 5");
    EXPECT_EQ(binding.stored, "(9, 2)");
    // Without this the text of the previous store would remain, and an ignored assignment could
    // not be told from a handled one.
    binding.stored.clear();
    Run("x[1] = 'text'");
    EXPECT_EQ(binding.stored, "") << "no handler for (2, 3): the assignment is ignored";
    EXPECT_TRUE(cls_->FindNewIndexHandler(LUA_KIND_STRING, LUA_KIND_NUMBER)->IsBoundTo(&binding));
}

TEST_F(LuaClasses, ArithmeticAndComparisonLookupOrders) {
    BINDING binding;
    // For x - 1 this registration and the next both fit. Arithmetic prefers the wildcard on the
    // left, the opposite of the order that assignments use.
    cls_->SetArithHandler(&binding, &BINDING::AnyLeftNumber, LUA_ARITH_SUB, LUA_KIND_ANY, LUA_KIND_NUMBER);
    cls_->SetArithHandler(&binding, &BINDING::OwnLeftAny, LUA_ARITH_SUB, LUA_KIND_OWN, LUA_KIND_ANY);
    cls_->SetArithHandler(&binding, &BINDING::AddOwn, LUA_ARITH_ADD, LUA_KIND_OWN, LUA_KIND_OWN);
    cls_->SetArithHandler(&binding, &BINDING::AnyOwn, LUA_ARITH_ANY, LUA_KIND_OWN, LUA_KIND_OWN);
    EXPECT_EQ(Run("return x - 1"), "(9, 2)") << "the wildcard on the left is tried first";
    // The right operand is a string, so the (any, number) handler drops out and (own, any) is
    // found.
    EXPECT_EQ(Run("return x - 'a'"), "(7, 9)");
    // Both the ADD handler and the LUA_ARITH_ANY handler fit these operands; the one for the exact
    // operation goes first.
    EXPECT_EQ(Run("return x + y"), "add");
    EXPECT_EQ(Run("return x * y"), "any 2");
    // Concatenation takes the same path as arithmetic, and the handler gets its code, 6.
    EXPECT_EQ(Run("return x .. y"), "any 6");
    // The fallback to LUA_ARITH_ANY still demands fitting operand kinds: both candidates want an
    // own instance on the right, so 1 finds nothing.
    EXPECT_EQ(Run("return x + 1"), "nil");

    // One handler serves all three comparisons, and its nonzero answer reads as true.
    cls_->SetCompareHandler(LUA_COMPARE_ANY,
                            LuaMemberHandler<LUA_COMPARE_HANDLER>(&binding, &BINDING::CompareAny));
    EXPECT_EQ(Run("return x == y"), "true");
    EXPECT_EQ(Run("return x < y"), "true");
    EXPECT_EQ(Run("return x <= y"), "true");
    EXPECT_EQ(Run("return x == z"), "false") << "another class: no handler is called";
    cls_->SetCompareHandler(LUA_COMPARE_LT,
                            LuaMemberHandler<LUA_COMPARE_HANDLER>(&binding, &BINDING::CompareLess));
    // The handler for the exact comparison now hides the general one and answers 0. No handler was
    // set for <=, so that one still gets the general answer.
    EXPECT_EQ(Run("return x < y"), "false");
    EXPECT_EQ(Run("return x <= y"), "true");
}

TEST_F(LuaClasses, FailuresAndSlotHandlers) {
    BINDING binding;
    cls_->SetArithHandler(&binding, &BINDING::Failing, LUA_ARITH_DIV, LUA_KIND_OWN, LUA_KIND_NUMBER);
    EXPECT_EQ(Run("return x / 0"), "nil");
    EXPECT_EQ(cls_->GetErrorCode(), LUA_CLASS_NO_ERROR) << "a pending error ends with its operation";

    // SetCallHandler takes a raw pointer and the class becomes its owner, hence release(): a
    // unique_ptr kept here would delete the handler a second time.
    cls_->SetCallHandler(LuaMemberHandler<LUA_CALL_HANDLER>(&binding, &BINDING::Call).release());
    Run("x()");
    EXPECT_EQ(binding.callArguments, 0u);
    Run("x(1, nil, 3)");
    // The nil in the middle counts as an argument and does not end the list.
    EXPECT_EQ(binding.callArguments, 3u);
    LUA_CALL_HANDLER* call = LuaMemberHandler<LUA_CALL_HANDLER>(&binding, &BINDING::Call).release();
    cls_->SetCallHandler(call);
    cls_->SetCallHandler(call);  // the same handler again is kept, not deleted
    // Runs the handler after it was set twice; had the second call deleted it, this would use
    // freed memory.
    Run("x(1)");
    EXPECT_EQ(binding.callArguments, 1u);

    const LuaObject x = Get("x");
    // With none of the three text handlers set, the result is a fixed text that lists what was
    // looked for.
    EXPECT_EQ(std::string(cls_->ToDebugString(x).GetText()), "\"userdata\" without todebugstring,tostring,towstring");
    cls_->SetToWStringHandler(LuaMemberHandler<LUA_TOWSTRING_HANDLER>(&binding, &BINDING::WideText).release());
    EXPECT_EQ(std::string(cls_->ToDebugString(x).GetText()), "wideA") << "the low 8 bits of each unit";
    cls_->SetToStringHandler(LuaMemberHandler<LUA_TOSTRING_HANDLER>(&binding, &BINDING::FailingText).release());
    // The wide handler is still set and would work, but tostring comes before it, and its failure
    // ends the search with a failure text instead of falling through.
    EXPECT_EQ(std::string(cls_->ToDebugString(x).GetText()), "\"userdata\" tostring failed");
    EXPECT_EQ(cls_->GetErrorCode(), LUA_CLASS_NO_ERROR);
    // In a script the same failure shows as an empty text; no error is raised.
    EXPECT_EQ(Run("return tostring(x)"), "");
}

}  // namespace
