// The MODEL namespace of scripts: path texts and keywords, lookups and
// existence, writes by kind, calls, lists and ipairs, the weak references
// of kept paths, foreign values, and the host the program makes.
#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "databind/variant_model.h"
#include "kvcore/interface/isysmodel.h"
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_var_class.h"
#include "script/models/lua_model_namespace.h"
#include "script/models/weak_model_ref.h"
#include "tests/script/models/script_models_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace lua_model_namespace_test {

using script_models_test::COUNTING_VIEWER;
using script_models_test::ROW_LIST;
using test_support::LOG_CAPTURE;

class ModelNamespace : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // The base SetUp can fail and still return here; the host must not be started after that.
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
    }
};

TEST_F(ModelNamespace, TheProgramsHostSetsUpMODEL) {
    ASSERT_NE(host_->GetModelNamespace(), nullptr);
    // The root path is empty, so its text ends at the dot.
    EXPECT_EQ(Run("return tostring(MODEL)"), "MODEL.");
    CSTRING name;
    // Read raw from the globals, so that no metamethod takes part in fetching the value.
    host_->GetTypeName(name, LuaObject::Globals(L).RawGetField("MODEL"));
    EXPECT_STREQ(name.GetText(), "MODEL (model name path) userdata");
    // The key object that picks a list's current row, as in MODEL.l[current], is a global as well.
    EXPECT_EQ(Run("return type(current)"), "userdata");
}

TEST_F(ModelNamespace, TextsAndKeywords) {
    INT_VALUE_MODEL x;
    // Just "x" exists; "a" and "b" below have no model, yet their paths have texts, because
    // building a path looks nothing up.
    Publish(&x, "x");
    // A kind keyword is not part of the path text: MODEL.a.INT prints as MODEL.a. A second kind
    // keyword gives nil, but EXISTS combines with a kind in either order and then tests the kind
    // too, so the INT model x exists as INT and not as STR. Case matters: "int" and "Int" are
    // plain names.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"return tostring(MODEL)", "MODEL."},
        {"return tostring(MODEL.a.b)", "MODEL.a.b"},
        {"return tostring(MODEL.a.INT)", "MODEL.a"},
        {"return todebugstring(MODEL.a)", "Model namespace MODEL.a"},
        {"return MODEL.a.INT.BOOL", "nil"},
        {"return MODEL.a.EXISTS.EXISTS", "nil"},
        {"return MODEL.x.EXISTS.INT(), MODEL.x.EXISTS.STR(), MODEL.x.INT.EXISTS()", "true,false,true"},
        {"return tostring(MODEL.a.VALUE), tostring(MODEL.a.int)", "MODEL.a.VALUE,MODEL.a.int"},
        {"return tostring(MODEL['a.b'].c)", "MODEL.a.b.c"},
        // Outside their context keywords are names; GET needs the model types.
        {"return MODEL.a.GET, tostring(MODEL.a.Int)", "nil,MODEL.a.Int"},
        {"return MODEL[true], MODEL[{}]", "nil,nil"},
    };
    LOG_CAPTURE log("main");
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.expected) << c.source;
    // Neither making paths nor asking EXISTS() may report a missing model.
    EXPECT_EQ(log.Count("Model not Found"), 0) << log.Dump();
}

TEST_F(ModelNamespace, LookupsLogOnlyWhenReadingAMissingModel) {
    LOG_CAPTURE log("main");
    EXPECT_EQ(Run("return MODEL.a.b.INT()"), "");
    EXPECT_EQ(log.Count("main", 1, "Model not Found: a.b"), 1) << log.Dump();
    // The reported read is dropped here, so the zero count at the end covers the existence checks
    // alone.
    log.Clear();

    EXPECT_EQ(Run("return MODEL.a.b.EXISTS()"), "false");
    MODEL_NODE a;
    INT_VALUE_MODEL b;
    a.SetChild(&b, "b");
    Publish(&a, "a");
    EXPECT_EQ(Run("return MODEL.a.b.EXISTS()"), "true");

    MODEL_NODE g;
    Publish(&g, "g");
    // The text "g.*" asks whether g has a child: false while g is empty, although g itself exists,
    // and true once "m" is in it.
    EXPECT_EQ(Run("return MODEL['g.*'].EXISTS()"), "false");
    // The same model hangs under two nodes now, as "b" in a and as "m" in g.
    g.SetChild(&b, "m");
    EXPECT_EQ(Run("return MODEL['g.*'].EXISTS()"), "true");
    EXPECT_EQ(log.Count("Model not Found"), 0) << log.Dump();
    // Locals are destroyed in reverse order, so b would go before a. Both links to it are taken
    // out first.
    g.RemoveChild("m");
    a.RemoveChild("b");
}

TEST_F(ModelNamespace, WritesByKind) {
    INT_VALUE_MODEL x;
    CSTRING_VALUE_MODEL s;
    BOOL_VALUE_MODEL b;
    DOUBLE_VALUE_MODEL d;
    TIMESPAN_VALUE_MODEL span;
    GCOOR_VALUE_MODEL g;
    VARIANT_MODEL v;
    Publish(&x, "x");
    Publish(&s, "s");
    Publish(&b, "b");
    Publish(&d, "d");
    Publish(&span, "span");
    Publish(&g, "g");
    Publish(&v, "v");
    // A value of the wrong type is dropped without an error: x stays 1 after INT('5') and s stays
    // "a" after STR(L'x'). BOOL(0) stores false, although 0 counts as true in Lua. A GCOOR is
    // packed into a QWORD with longitude in the upper half: 4294967298 is 1 * 2^32 + 2, so
    // longitude 1 and latitude 2.
    const struct {
        const char* source;
        std::function<bool()> holds;
    } cases[] = {
        {"MODEL.x.INT(5)", [&] { return x.Get() == 5; }},
        {"MODEL.x.INT = 5", [&] { return x.Get() == 5; }},
        {"MODEL.x = 5", [&] { return x.Get() == 5; }},
        {"MODEL.x.VALUE = 5", [&] { return x.Get() == 5; }},
        {"MODEL.x.INT('5')", [&] { return x.Get() == 1; }},
        {"MODEL.x(true)", [&] { return x.Get() == 1; }},
        {"MODEL.s.STR(L'x')", [&] { return std::string(s.Get().GetText()) == "a"; }},
        {"MODEL.s.STR('x')", [&] { return std::string(s.Get().GetText()) == "x"; }},
        {"MODEL.b.BOOL(0)", [&] { return !b.Get(); }},
        {"MODEL.d.DOUBLE(3)", [&] { return d.Get() == 3.0; }},
        {"MODEL.span.TIMESPAN(QWORD(7))", [&] { return span.Get().value == 7; }},
        {"MODEL.g.GCOOR(QWORD('4294967298'))", [&] { return g.Get().longitude == 1 && g.Get().latitude == 2; }},
        {"MODEL.v = 7", [&] {
             // A variant model copies its value out into a VARIANT of the caller's, so this check
             // needs more than a plain Get().
             VARIANT value;
             v.GetValue(value);
             return value.AsInt() == 7;
         }},
        {"MODEL.x.STR = 'y'", [&] { return x.Get() == 1; }},
        {"MODEL.missing = 5", [&] { return x.Get() == 1; }},
    };
    for (const auto& c : cases) {
        // Each case starts from these values, which differ from what the accepted writes store. A
        // write that was lost, or one left over from the case before, therefore shows.
        x.Set(1);
        s.Set(CSTRING::ConstructLiteral("a"));
        b.Set(true);
        d.Set(0.5);
        span.Set(TIMESPAN(0));
        g.Set(GCOOR{});
        // Refused writes and writes to a missing model also give an empty text: the script is not
        // stopped.
        EXPECT_EQ(Run(c.source), "") << c.source;
        EXPECT_TRUE(c.holds()) << c.source;
    }
}

TEST_F(ModelNamespace, ViewersAreToldOncePerChange) {
    INT_VALUE_MODEL x;
    Publish(&x, "x");
    COUNTING_VIEWER viewer;
    viewer.BindAndAttach(&x);
    // Whatever attaching reported is discarded; the count starts with the script's writes.
    viewer.updates = 0;
    EXPECT_EQ(Run("MODEL.x(5) MODEL.x(5) MODEL.x.INT = 6 MODEL.x = 6"), "");
    // Of the four writes, the first 5 and the first 6 change the value and the repeated ones do
    // not, so two updates.
    EXPECT_EQ(viewer.updates, 2);
    // The viewer is declared after x and destroyed before it, so it has to leave x first.
    viewer.Detach();
}

TEST_F(ModelNamespace, CallsReadByKind) {
    QWORD_VALUE_MODEL q;
    // 2^40 does not fit in 32 bits; a value cut short on the way to the script would not print as
    // 1099511627776.
    q.Set(uint64_t{1} << 40);
    WSTRING_VALUE_MODEL w;
    w.Set(WSTRING::ConstructLiteral(u"hi"));
    Publish(&q, "q");
    Publish(&w, "w");
    // The test owns one reference to the object and gives it up at the end.
    PROPERTY_OBJECT* object = new PROPERTY_OBJECT(5);
    ROW_LIST withObject(1, object);
    ROW_LIST without(1);
    Publish(&withObject, "lo");
    Publish(&without, "ln");
    EXPECT_EQ(Run("local v = MODEL.q() return QWORD.isTheTypeOf(v), v"), "true,1099511627776");
    EXPECT_EQ(Run("return MODEL.w() == L'hi'"), "true");
    // A list with an object returns it as userdata. A list without one returns no value at all,
    // which select('#') tells apart from a nil.
    EXPECT_EQ(Run("return type(MODEL.lo()), select('#', MODEL.ln())"), "userdata,0");
    Unpublish("lo");
    // The userdata made by MODEL.lo() is collected while the test still holds its own reference;
    // that one is released afterwards.
    Run("collectgarbage()");
    object->Release();
}

TEST_F(ModelNamespace, NodeCallsWrapTheNodeWhenSysWrapIsOn) {
    MODEL_NODE n;
    INT_VALUE_MODEL m;
    m.Set(4);
    n.SetChild(&m, "m");
    Publish(&n, "n");
    EXPECT_TRUE(host_->GetModelNamespace()->GetSysWrap());
    // With the wrap on, calling a node's path gives a new path rooted at the node. Its text has
    // lost the "n", it is not the same object as p, and s.m leads to the child directly, which
    // reads 4.
    EXPECT_EQ(Run("local p = MODEL.n.MULTI local s = p() return tostring(s), rawequal(s, p), s.m.INT()"),
              "MODEL.,false,4");
    // m is destroyed before n, so the node must not list it any longer.
    n.RemoveChild("m");
}

TEST_F(ModelNamespace, NodeCallsGiveThePathItselfWithSysWrapOff) {
    // The fixture has already started a host with the default setting. Everything is taken down
    // and built again so that the configuration text is in place before StartHost().
    Shutdown();
    CreateRepository();
    AcquireCoreServices();
    // The rebuilding helpers can fail fatally and still return here.
    ASSERT_FALSE(HasFatalFailure());
    sysModel_->LoadNameLists();
    AddConfigText("[config]\nuse_sys_wrap=0\n", 10);
    StartHost();
    MODEL_NODE n;
    Publish(&n, "n");
    // With the wrap off the call hands back the very path that was called.
    EXPECT_EQ(Run("local p = MODEL.n.MULTI return rawequal(p(), p)"), "true");
}

TEST_F(ModelNamespace, ListsRowsLengthAndIPairs) {
    ROW_LIST l(3);
    // The current row is 1, so that MODEL.l[current] cannot be mistaken for the first row.
    l.SetCurrentIndex(1);
    MODEL_NODE n;
    Publish(&l, "l");
    Publish(&n, "n");
    // A number key on a list means a row and is written "@2"; on a plain node it is the child's
    // name "2". The object current picks the current row, while the string key "current" is a
    // name. A node has no length. ipairs counts rows from 0, not from 1, and the rows hold 0, 10
    // and 20.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"return tostring(MODEL.l[2])", "MODEL.l.@2"},
        {"return tostring(MODEL.l[current])", "MODEL.l.@1"},
        {"return tostring(MODEL.l.current)", "MODEL.l.current"},
        {"return tostring(MODEL.n[2])", "MODEL.n.2"},
        {"return #MODEL.l, #MODEL.n", "3,nil"},
        {"local s = '' for i, row in ipairs(MODEL.l) do s = s .. i .. '=' .. row.v.INT() .. ';' end return s",
         "0=0;1=10;2=20;"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.expected) << c.source;

    LOG_CAPTURE log("main");
    EXPECT_EQ(Run("MODEL.l[2] = 5"), "");
    // An assignment does not take the number as a row: it looks for a child named "2", finds none
    // and logs the path as "l.2".
    EXPECT_EQ(log.Count("main", 1, "Model not Found: l.2"), 1) << log.Dump();
}

TEST_F(ModelNamespace, KeptPathsFollowTheModelsLife) {
    // Held by pointer, so that the model can die while the script still keeps its path.
    std::unique_ptr<INT_VALUE_MODEL> x(new INT_VALUE_MODEL());
    x->Set(3);
    Publish(x.get(), "x");
    // CACHEMODEL returns the path it was asked on, not a new object.
    EXPECT_EQ(Run("local p = MODEL.x return rawequal(p.CACHEMODEL, p)"), "true");
    EXPECT_EQ(Run("kept = MODEL.x.INT.CACHEMODEL return kept()"), "3");

    Unpublish("x");
    x.reset();
    // The model is gone, so the kept path reads no value; it does not reach for the dead one.
    EXPECT_EQ(Run("return kept()"), "");
    std::unique_ptr<INT_VALUE_MODEL> replaced(new INT_VALUE_MODEL());
    replaced->Set(9);
    Publish(replaced.get(), "x");
    // The kept path still knows its name, so it finds the new model published as "x" and reads 9.
    EXPECT_EQ(Run("return kept()"), "9");

    ROW_LIST l(3);
    Publish(&l, "l");
    // Row 1 is kept beyond the loop that produced it; its v reads 10.
    EXPECT_EQ(Run("for i, row in ipairs(MODEL.l) do if i == 1 then keptRow = row end end return keptRow.v.INT()"),
              "10");
    l.DestroyRow(1);
    // A row's path is rooted at the row model and has no name to search by, so unlike "x" it stays
    // dead once the row is destroyed. The read shows as nil here because Lua adjusts an empty
    // result to one value when more expressions follow it.
    EXPECT_EQ(Run("return keptRow.v.INT(), keptRow.v.EXISTS()"), "nil,false");
}

TEST_F(ModelNamespace, ALoopOverAListDestroyedMidwayEnds) {
    std::unique_ptr<ROW_LIST> l(new ROW_LIST(3));
    Publish(l.get(), "l");
    // The command destroys the list from inside the loop body, between two steps of the iterator.
    PublishCommand("drop", 0, [&](CALL_ARGS&) {
        Unpublish("l");
        l.reset();
    });
    // The body runs for the first row; the next step finds no list and ends the loop without an
    // error.
    EXPECT_EQ(Run("local n = 0 for i, row in ipairs(MODEL.l) do n = n + 1 MODEL.drop() end return n"), "1");
}

TEST_F(ModelNamespace, PathsCollectedAfterTheHostIsGoneFinalize) {
    INT_VALUE_MODEL x;
    ROW_LIST l(2);
    Publish(&x, "x");
    Publish(&l, "l");
    // Two cached paths and two rows make the 4 objects that are still held by a global when the
    // host goes.
    EXPECT_EQ(Run("keep = {MODEL.x.CACHEMODEL, MODEL.l.CACHEMODEL} "
                  "for i, row in ipairs(MODEL.l) do keep[#keep + 1] = row end return #keep"),
              "4");
    EXPECT_GT(CountTrackedModels(), 0);
    Shutdown();
    // x and l are still alive at this point, so the count reaches zero because the tracking was
    // given up, not because the models died.
    EXPECT_EQ(CountTrackedModels(), 0);
}

// Models carried by values (a list view's rows, model references) reach
// scripts as paths rooted at the model; without the namespace they do not
// convert.
TEST_F(ModelNamespace, ModelsInValuesBecomePathsRootedAtThem) {
    INT_VALUE_MODEL x;
    x.Set(7);
    Publish(&x, "mx");
    // This list is not published: a script can reach its row through the pointer in the value and
    // by no name.
    ROW_LIST rows(2);
    LUA_VAR_CLASS* var = host_->GetVarClass();
    ASSERT_NE(var, nullptr);
    VARIANT model;
    // Three carriers are tried: a pointer to a model, a text marked as a model path, and a pointer
    // to a list row.
    model.SetPointer(&x);
    VARIANT path;
    path.SetString("mx", VT_MODEL_PATH);
    VARIANT row;
    row.SetPointer(rows.GetItemModel(1));
    const struct {
        const VARIANT* value;
        const char* source;
        const char* expected;
    } cases[] = {
        {&model, "return given.INT(), tostring(given)", "7,MODEL."},
        {&path, "return given.INT()", "7"},
        {&row, "return given.v.INT()", "10"},
    };
    for (const auto& c : cases) {
        LuaObject given;
        ASSERT_TRUE(var->FromVariant(*c.value, given, false)) << c.source;
        LuaObject::Globals(L).SetField("given", given);
        EXPECT_EQ(Run(c.source), c.expected) << c.source;
    }
    VARIANT missing;
    missing.SetString("no_such_model_here", VT_MODEL_PATH);
    LuaObject given;
    // A model path that leads to no model does not convert, so the caller gets false rather than a
    // dead path.
    EXPECT_FALSE(var->FromVariant(missing, given, false));
    var->SetModelConverter(nullptr);
    // The same pointer that converted above is refused while no converter is set.
    EXPECT_FALSE(var->FromVariant(model, given, false));
    var->SetModelConverter(host_->GetModelNamespace());
    path.Clear();
    missing.Clear();
}

TEST_F(ModelNamespace, ForeignValuesGiveNothing) {
    ROW_LIST l(2);
    Publish(&l, "l");
    // The iterator and the metamethods are called by hand with values they were not made for: they
    // return nothing and raise no error. A numeric string is taken as an index, as Lua does
    // elsewhere, so step(state, '0') goes on to row 1. The loop's start value is -1, since rows
    // count from 0.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"local step = ipairs(MODEL.l) return select('#', step(QWORD(1), -1))", "0"},
        {"local step = ipairs(MODEL.l) return select('#', step({}, -1))", "0"},
        {"local step, state = ipairs(MODEL.l) return select('#', step(state, 'x'))", "0"},
        {"local step, state = ipairs(MODEL.l) return step(state, '0')", "1,MODEL."},
        {"return select('#', getmetatable(MODEL).__len(5))", "0"},
        {"return select('#', getmetatable(MODEL).__index({}, 'a'))", "0"},
        {"return select('#', getmetatable(MODEL).__ipairs(QWORD(1)))", "0"},
        {"return select('#', getmetatable(MODEL).__call({}))", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.source), c.expected) << c.source;
}

}  // namespace lua_model_namespace_test
