// Proxy models: their descriptors, the value they compute from a getter or
// a path, when they recompute, what they write back and to whom, how
// scripts reconfigure them through access objects, and their lifetime
// when a watched model or the proxy itself goes away during a call.
#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/some_model.h"
#include "databind/change_hook.h"
#include "databind/value_models.h"
#include "script/models/model_callback_viewers.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/isysmodel.h"
#include "script/bindings/lua_value_types.h"
#include "script/models/lua_model_namespace.h"
#include "script/models/lua_model_path.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_script_model.h"
#include "script/models/proxy_description.h"
#include "script/models/proxy_model.h"
#include "tests/script/models/script_models_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace proxy_model_test {

using script_models_test::COUNTING_VIEWER;
using test_support::LOG_CAPTURE;

// Starts a script host for each test and keeps its model types, so a test can set up models as
// script text through Run and then look at the same models from C++ through Find. The helpers
// answer a wrong kind or a missing object with a default, a null or a marker text, so a caller can
// go on after a non-fatal failure.
class ProxyModels : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the host would be started on a half-built fixture.
        ASSERT_FALSE(HasFatalFailure());
        StartHost();
        types_ = host_->GetModelTypes();
        ASSERT_NE(types_, nullptr);
    }
    // The kind is compared before the static_cast because KIND picks the SOME_MODEL instance the
    // pointer is treated as. A missing model or another kind records a non-fatal failure with the
    // path and gives T().
    template <typename T, int32_t KIND>
    T ValueAt(const char* path) {
        IMODEL* model = Find(path);
        EXPECT_TRUE(model != nullptr && model->GetKind() == KIND) << path;
        if (model == nullptr || model->GetKind() != KIND) return T();
        return static_cast<SOME_MODEL<T, KIND>*>(model)->Get();
    }
    const PROXY_DESCRIPTOR* ProxyDescriptorOf(const char* global) {
        const MODEL_DESCRIPTOR* descriptor = types_->DescriptorOf(Global(global));
        return descriptor != nullptr && descriptor->IsProxy() ? static_cast<const PROXY_DESCRIPTOR*>(descriptor)
                                                              : nullptr;
    }
    // Gives "?" for a value that is no path, which differs from the empty text the tables use for
    // no source, so the two cannot be confused in a comparison.
    std::string PathText(const LuaObject& value) {
        LUA_MODEL_PATH* path = host_->GetModelNamespace()->GetPathClass()->AsModelPath(value);
        return path != nullptr ? path->text.GetText() : "?";
    }

    LUA_MODEL_TYPES* types_ = nullptr;
};

TEST_F(ProxyModels, DescriptorTablesAreCheckedAsAWhole) {
    ASSERT_EQ(Run("MODEL.SET.lua.x = INT_MODEL(1) f = function() return 1 end p1 = MODEL.lua.a p2 = MODEL.lua.b"),
              "");
    // Rows with made false leave the loop at the nil check, so their remaining columns are
    // fillers. The accepted rows show the defaults: started is true unless given as false, a
    // single path in observe becomes a list of one, and unknown keys such as other or [1] are
    // ignored. The refused rows show that one bad field spoils the whole table.
    const struct {
        const char* call;
        bool made;
        bool started;
        const char* source;  // path text of the source, "" for none
        bool setter;
        std::vector<std::string> observe;
        int32_t contentTag;
    } cases[] = {
        {"PROXY_INT_MODEL{getter = f}", true, true, "", false, {}, LUA_TAG_NIL},
        {"PROXY_INT_MODEL{model = MODEL.lua.x, started = false}", true, false, "lua.x", false, {}, LUA_TAG_NIL},
        {"PROXY_INT_MODEL{getter = f, setter = f, started = true}", true, true, "", true, {}, LUA_TAG_NIL},
        {"PROXY_INT_MODEL{getter = f, observe = {p1, p2}}", true, true, "", false, {"lua.a", "lua.b"}, LUA_TAG_NIL},
        {"PROXY_INT_MODEL{getter = f, observe = p2}", true, true, "", false, {"lua.b"}, LUA_TAG_NIL},
        {"PROXY_INT_MODEL{getter = f, content = {}}", true, true, "", false, {}, LUA_TAG_TABLE},
        {"PROXY_INT_MODEL{getter = f, content = f}", true, true, "", false, {}, LUA_TAG_FUNCTION},
        {"PROXY_INT_MODEL{getter = f, content = 7, other = 1, [1] = 2}", true, true, "", false, {}, LUA_TAG_NUMBER},
        {"PROXY_INT_MODEL{model = p1, setter = f}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{model = p1, getter = f}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{setter = f}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{getter = f, started = 1}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{Getter = f}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{getter = 5}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{model = 'lua.x'}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{getter = f, observe = {'s'}}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{getter = f, observe = {x = p1}}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL{getter = f, observe = 3}", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL({getter = f}, 1)", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL('s')", false, false, "", false, {}, 0},
        {"PROXY_INT_MODEL()", false, false, "", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // Run is expected to give an empty text for refused tables too: a bad table makes the
        // constructor return nil and raises no script error.
        ASSERT_EQ(Run(std::string("d = ") + c.call), "");
        const PROXY_DESCRIPTOR* d = ProxyDescriptorOf("d");
        ASSERT_EQ(d != nullptr, c.made);
        if (d == nullptr) {
            EXPECT_TRUE(Global("d").IsNil());
            continue;
        }
        const PROXY_DESCRIPTION& parts = d->GetDescription();
        EXPECT_EQ(parts.started, c.started);
        EXPECT_EQ(parts.source.IsNil() ? std::string() : PathText(parts.source), c.source);
        EXPECT_EQ(parts.modelPath != nullptr, *c.source != 0);
        EXPECT_EQ(parts.boundModel, nullptr);
        EXPECT_EQ(parts.setter.IsFunction(), c.setter);
        std::vector<std::string> observed;
        for (const LuaObject& entry : parts.observe) observed.push_back(PathText(entry));
        EXPECT_EQ(observed, c.observe);
        EXPECT_EQ(parts.content.GetType(), c.contentTag);
    }
    // MODEL.lua.x.GET is an access object and not a path, so the descriptor fills boundModel and
    // leaves modelPath null. The path sources in the table above do the reverse.
    ASSERT_EQ(Run("d = PROXY_INT_MODEL{model = MODEL.lua.x.GET}"), "");
    const PROXY_DESCRIPTOR* bound = ProxyDescriptorOf("d");
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(bound->GetDescription().boundModel, nullptr);
    EXPECT_EQ(bound->GetDescription().modelPath, nullptr);
    EXPECT_STREQ(bound->GetTypeText().GetText(), "PROXY_INT_MODEL()");
    EXPECT_EQ(bound->GetKind(), MODEL_KIND_INT);
}

TEST_F(ProxyModels, AnUnconfiguredProxyHoldsItsInitialValue) {
    // The loop counts through the kinds, so it needs every value from MODEL_KIND_BOOL to
    // MODEL_KIND_GCOOR to be a kind that can have a proxy; a gap would stop the test at the null
    // check. Each proxy is made without a descriptor and has no place in the tree.
    for (int32_t kind = MODEL_KIND_BOOL; kind <= MODEL_KIND_GCOOR; ++kind) {
        SCOPED_TRACE(kind);
        std::unique_ptr<IMODEL> proxy = MakeProxyModel(types_, kind);
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->GetKind(), kind);
        ASSERT_NE(AsScriptModel(proxy.get()), nullptr);
        EXPECT_TRUE(AsScriptModel(proxy.get())->IsProxy());
        EXPECT_FALSE(AsScriptModel(proxy.get())->IsSaved());
        const MODEL_TYPE_INFO type = LUA_MODEL_TYPES::ClassifyModel(proxy.get());
        EXPECT_EQ(type.kind, kind);
        EXPECT_EQ(type.proxy, 1);
    }
    // A coordinate starts with 0x7D000000 on both axes, not with zero.
    // GettersGiveOnlyTheScriptTypeOfTheirKind expects the same pair when a getter returns a plain
    // table.
    std::unique_ptr<IMODEL> coordinate = MakeProxyModel(types_, MODEL_KIND_GCOOR);
    const GCOOR c = static_cast<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>*>(coordinate.get())->Get();
    EXPECT_EQ(c.latitude, 0x7D000000);
    EXPECT_EQ(c.longitude, 0x7D000000);
    EXPECT_EQ(MakeProxyModel(types_, MODEL_KIND_LIST), nullptr);
}

TEST_F(ProxyModels, GettersGiveOnlyTheScriptTypeOfTheirKind) {
    // No value is converted: a result of another script type counts as the kind's empty value. The
    // text '12' gives 0 for an INT proxy although Lua could read it as a number, and 1 gives false
    // for a BOOL one. The narrow text 'a\0b' is of the right type but ends at its zero byte, so
    // 'a' is left.
    const struct {
        const char* proxy;
        const char* check;  // script expression on v, the proxy's value
    } cases[] = {
        {"PROXY_BOOL_MODEL{getter = function() return 1 end}", "v == false"},
        {"PROXY_BOOL_MODEL{getter = function() return true end}", "v == true"},
        {"PROXY_INT_MODEL{getter = function() return '12' end}", "v == 0"},
        {"PROXY_INT_MODEL{getter = function() return 12 end}", "v == 12"},
        {"PROXY_QWORD_MODEL{getter = function() return 5 end}", "tostring(v) == '0'"},
        {"PROXY_DOUBLE_MODEL{getter = function() return 5 end}", "tostring(v) == tostring(MODEL.lua.zero.GET())"},
        {"PROXY_WSTRING_MODEL{getter = function() return 'x' end}", "v == L''"},
        {"PROXY_WSTRING_MODEL{getter = function() return L'x' end}", "v == L'x'"},
        {"PROXY_CSTRING_MODEL{getter = function() return L'x' end}", "v == ''"},
        {"PROXY_CSTRING_MODEL{getter = function() return 'a\\0b' end}", "v == 'a'"},
    };
    ASSERT_EQ(Run("MODEL.SET.lua.zero = DOUBLE_MODEL(0)"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        // The proxy is removed first because a descriptor of the same proxy kind would reconfigure
        // the one from the row before, as ScriptsConfigureProxiesThroughAccessObjects shows,
        // instead of making a new one.
        ASSERT_EQ(Run(std::string("MODEL.SET.lua.p = nil MODEL.SET.lua.p = ") + c.proxy), "");
        EXPECT_EQ(Run(std::string("local v = MODEL.lua.p.GET() return ") + c.check), "true");
    }
    ASSERT_EQ(Run("MODEL.SET.lua.t = PROXY_TIME_MODEL{getter = function() end} "
                  "MODEL.SET.lua.dt = PROXY_DATETIME_MODEL{getter = function() return 1 end} "
                  "MODEL.SET.lua.g = PROXY_GCOOR_MODEL{getter = function() return {} end} "
                  "MODEL.SET.lua.q = PROXY_QWORD_MODEL{getter = function() return 5 end}"),
              "");
    EXPECT_EQ((ValueAt<TIMETYPE, MODEL_KIND_TIME>("lua.t").value), -1);
    const DATETIMETYPE at = ValueAt<DATETIMETYPE, MODEL_KIND_DATETIME>("lua.dt");
    EXPECT_EQ(at.date.GetPacked(), 0u);
    EXPECT_EQ(at.time.value, -1);
    const GCOOR c = ValueAt<GCOOR, MODEL_KIND_GCOOR>("lua.g");
    EXPECT_EQ(c.latitude, 0x7D000000);
    EXPECT_EQ(c.longitude, 0x7D000000);
    EXPECT_EQ((ValueAt<uint64_t, MODEL_KIND_QWORD>("lua.q")), 0u);
}

TEST_F(ProxyModels, PathSourcesAreReadAndWrittenOnlyWhenTheKindsMatch) {
    // A BOOL proxy on an INT path: false, and its writes leave the INT.
    ASSERT_EQ(Run("MODEL.SET.lua.i = INT_MODEL(7) MODEL.SET.lua.p = PROXY_BOOL_MODEL{model = MODEL.lua.i}"), "");
    EXPECT_EQ(Run("return MODEL.lua.p.GET()"), "false");
    EXPECT_EQ(Run("MODEL.lua.p.BOOL(true) return MODEL.lua.i.INT()"), "7");

    // An INT proxy on an INT path follows it and writes into it.
    ASSERT_EQ(Run("MODEL.SET.lua.q = PROXY_INT_MODEL{model = MODEL.lua.i}"), "");
    EXPECT_EQ(Run("MODEL.lua.i.INT(8) return MODEL.lua.q.GET()"), "8");
    EXPECT_EQ(Run("MODEL.lua.q.INT(9) return MODEL.lua.i.INT()"), "9");

    // An existence query: the existence at each refresh; writes change nothing.
    ASSERT_EQ(Run("MODEL.SET.lua.e = PROXY_BOOL_MODEL{model = MODEL.lua.later.EXISTS}"), "");
    EXPECT_EQ(Run("return MODEL.lua.e.GET()"), "false");
    EXPECT_EQ(Run("MODEL.SET.lua.later = INT_MODEL(1) MODEL.lua.e.GET:trigger() return MODEL.lua.e.GET()"), "true");
    EXPECT_EQ(Run("MODEL.lua.e.BOOL(false) return MODEL.lua.later.EXISTS(), MODEL.lua.later.INT()"), "true,1");

    // A getter with a path: the path's changes recompute, changed values go
    // into the path's model.
    ASSERT_EQ(Run("MODEL.SET.lua.c = INT_MODEL(2) MODEL.SET.lua.g = PROXY_INT_MODEL{model = MODEL.lua.i} "
                  "MODEL.lua.g.GET.getter = function() return MODEL.lua.c.INT() + 100 end"),
              "");
    // Assigning the getter refreshes at once: 2 + 100 gives 102, and because the proxy also has a
    // path, 102 is written over the 9 in lua.i.
    EXPECT_EQ(Run("return MODEL.lua.g.GET(), MODEL.lua.i.INT()"), "102,102");
    // The getter reads lua.c, but that model is neither observed nor the source, so changing it to
    // 3 causes no refresh and GET returns the stored 102.
    EXPECT_EQ(Run("MODEL.lua.c.INT(3) return MODEL.lua.g.GET(), MODEL.lua.i.INT()"), "102,102");
    // Setting the source to 7 refreshes the proxy, the getter returns 3 + 100, and the write-back
    // replaces the 7 by 103. The 7 is thus gone by the time the script reads lua.i.
    EXPECT_EQ(Run("MODEL.lua.i.INT(7) return MODEL.lua.g.GET(), MODEL.lua.i.INT()"), "103,103");

    // An access object as source: without a getter the zero value and no
    // writes; with one, every change of its model calls the getter again.
    ASSERT_EQ(Run("MODEL.SET.lua.j = INT_MODEL(4) MODEL.SET.lua.a = PROXY_INT_MODEL{model = MODEL.lua.j.GET}"), "");
    EXPECT_EQ(Run("return MODEL.lua.a.GET()"), "0");
    EXPECT_EQ(Run("MODEL.lua.a.INT(6) return MODEL.lua.j.INT()"), "4");
    // The assignment of the getter makes n 1, and the changes of lua.j to 5 and 6 make it 2 and 3.
    // The results are not written to lua.j, which keeps 6, because an access object is watched but
    // is no write target.
    EXPECT_EQ(Run("n = 0 MODEL.lua.a.GET.getter = function() n = n + 1 return n end "
                  "MODEL.lua.j.INT(5) MODEL.lua.j.INT(6) return n, MODEL.lua.a.GET(), MODEL.lua.j.INT()"),
              "3,3,6");
}

TEST_F(ProxyModels, ChangedValuesGoToTheSetter) {
    ASSERT_EQ(Run("calls = {} MODEL.SET.lua.x = INT_MODEL(1) "
                  "MODEL.SET.lua.p = PROXY_INT_MODEL{observe = MODEL.lua.x, "
                  "getter = function() return MODEL.lua.x.INT() end, "
                  "setter = function(v, g) calls[#calls + 1] = tostring(v) .. ' ' .. tostring(g) end}"),
              "");
    // The refresh on registration already changes the value from 0 to 1 and so reaches the setter.
    // Its second argument is an access object that prints as MODEL.GET. without the path of the
    // proxy.
    EXPECT_EQ(Run("return table.concat(calls, ';')"), "1 MODEL.GET.");
    // The trigger runs the getter again, but the result is still 3, so the setter is not called;
    // the change to 4 makes the third entry.
    EXPECT_EQ(Run("MODEL.lua.x.INT(3) MODEL.lua.p.GET:trigger() MODEL.lua.x.INT(4) return table.concat(calls, ';')"),
              "1 MODEL.GET.;3 MODEL.GET.;4 MODEL.GET.");
    // A stopped proxy set by its users still writes back.
    EXPECT_EQ(Run("MODEL.lua.p.GET:stop() MODEL.lua.p.INT(9) return calls[#calls], #calls"), "9 MODEL.GET.,4");

    // The setter's argument is the kind's script value.
    ASSERT_EQ(Run("MODEL.SET.lua.ds = DATE_MODEL{year = 2024, month = 3, day = 5} MODEL.SET.lua.ts = TIME_MODEL(1000) "
                  "MODEL.SET.lua.d = PROXY_DATE_MODEL{getter = function() return MODEL.lua.ds.GET() end, "
                  "setter = function(v) gotDate = v end} "
                  "MODEL.SET.lua.t = PROXY_TIME_MODEL{getter = function() return MODEL.lua.ts.GET() end, "
                  "setter = function(v) gotTime = v end}"),
              "");
    LUA_VALUE_TYPES* values = host_->GetValueTypes();
    ASSERT_NE(values->AsDate(Global("gotDate")), nullptr);
    EXPECT_EQ(values->AsDate(Global("gotDate"))->GetPacked(), DATETYPE(2024, 3, 5).GetPacked());
    ASSERT_NE(values->AsTime(Global("gotTime")), nullptr);
    EXPECT_EQ(values->AsTime(Global("gotTime"))->value, 1000);

    // An INT proxy on a BOOL path writes nothing.
    ASSERT_EQ(Run("MODEL.SET.lua.b = BOOL_MODEL(true) MODEL.SET.lua.ib = PROXY_INT_MODEL{model = MODEL.lua.b}"), "");
    EXPECT_EQ(Run("MODEL.lua.ib.INT(0) return MODEL.lua.b.BOOL()"), "true");
}

TEST_F(ProxyModels, ObservedModelsRecomputeThroughIndexedWatchers) {
    ASSERT_EQ(Run("MODEL.SET.lua.A = INT_MODEL(1) MODEL.SET.lua.B = INT_MODEL(2) n = 0 "
                  "MODEL.SET.lua.p = PROXY_INT_MODEL{getter = function() n = n + 1 "
                  "return MODEL.lua.A.INT() + MODEL.lua.B.INT() end} "
                  "list = {MODEL.lua.A, 42, MODEL.lua.missing, MODEL.lua.B}"),
              "");
    IPROXY_MODEL* proxy = AsProxyModel(Find("lua.p"));
    ASSERT_NE(proxy, nullptr);
    std::vector<LuaObject> observe;
    const LuaObject list = Global("list");
    for (int i = 1; i <= 4; ++i) {
        LuaObject key;
        key.SetInteger(L, i);
        observe.push_back(list.RawGet(key));
    }
    proxy->SetObserve(observe);
    EXPECT_EQ(Run("return n"), "1");  // setting the list does not recompute
    // Watchers are numbered by the models found, not by list position: lua.B is the fourth entry
    // but gets index 1, since 42 and the missing path have no model to watch.
    const struct {
        const char* model;
        int32_t index;
    } watched[] = {{"lua.A", 0}, {"lua.B", 1}};
    for (const auto& w : watched) {
        const VIEWER_LIST_WORD& viewers = Find(w.model)->GetViewerList();
        std::vector<int32_t> indexes;
        for (int32_t i = 0; i < viewers.GetCount(); ++i) {
            // The viewer list can hold viewers of other types, so the cast picks out the indexed
            // ones. Comparing the whole vector also checks that the model is watched exactly once.
            if (auto* watcher = dynamic_cast<MODEL_INDEXED_CALLBACK_VIEWER*>(viewers.GetAt(i))) {
                indexes.push_back(watcher->GetIndex());
            }
        }
        EXPECT_EQ(indexes, std::vector<int32_t>{w.index}) << w.model;
    }
    EXPECT_EQ(Run("MODEL.lua.A.INT(10) MODEL.lua.B.INT(20) return n, MODEL.lua.p.GET()"), "3,30");
    EXPECT_EQ(proxy->GetObserve().size(), 4u);

    // A getter that changes its own source: one refresh, its result kept.
    ASSERT_EQ(Run("m = 0 MODEL.SET.lua.s = PROXY_INT_MODEL{observe = MODEL.lua.A, getter = function() m = m + 1 "
                  "MODEL.lua.A.INT(100 + m) return m end}"),
              "");
    // The getter writes to lua.A inside the refresh, and lua.A is the model the proxy observes.
    // That nested notification starts no second refresh, otherwise m would climb further with each
    // run. The trigger then adds one run: m is 2 and lua.A holds 102.
    EXPECT_EQ(Run("return m, MODEL.lua.s.GET()"), "1,1");
    EXPECT_EQ(Run("MODEL.lua.s.GET:trigger() return m, MODEL.lua.s.GET(), MODEL.lua.A.INT()"), "2,2,102");
}

TEST_F(ProxyModels, StartStopSetModelAndConfigure) {
    ASSERT_EQ(Run("MODEL.SET.lua.i = INT_MODEL(1) MODEL.SET.lua.p = PROXY_INT_MODEL{model = MODEL.lua.i} "
                  "g = MODEL.lua.p.GET"),
              "");
    EXPECT_EQ(Run("g:stop() MODEL.lua.i.INT(2) return MODEL.lua.p.GET()"), "1");
    EXPECT_EQ(Run("g:start() return MODEL.lua.p.GET()"), "2");

    // A resolvable path recomputes a started proxy at once, a stopped one not.
    ASSERT_EQ(Run("MODEL.SET.lua.k = INT_MODEL(50)"), "");
    EXPECT_EQ(Run("g:stop() g.model = MODEL.lua.k return MODEL.lua.p.GET()"), "2");
    EXPECT_EQ(Run("g:start() return MODEL.lua.p.GET()"), "50");
    EXPECT_EQ(Run("MODEL.SET.lua.k2 = INT_MODEL(60) g.model = MODEL.lua.k2 return MODEL.lua.p.GET()"), "60");

    // Configure refreshes first with the old getter (the attach), last with
    // the new configuration.
    ASSERT_EQ(Run("old = 0 MODEL.SET.lua.c = PROXY_INT_MODEL{getter = function() old = old + 1 return -old end}"),
              "");
    EXPECT_EQ(Run("return old, MODEL.lua.c.GET()"), "1,-1");
    // The attach's refresh with the old getter is written into the new
    // path's model; the final refresh then reads that model.
    EXPECT_EQ(Run("MODEL.SET.lua.c = PROXY_INT_MODEL{model = MODEL.lua.i} return old, MODEL.lua.c.GET(), "
                  "MODEL.lua.i.INT()"),
              "2,-2,-2");
    EXPECT_EQ(Run("MODEL.lua.i.INT(4) return old, MODEL.lua.c.GET(), MODEL.lua.c.GET.getter"), "2,4,nil");
}

TEST_F(ProxyModels, AProxyWhoseWatchedModelDiedStaysAsItIs) {
    const char* const kills[] = {"MODEL.SET.lua.src = nil", "MODEL.SET.lua.obs = nil"};
    for (const char* kill : kills) {
        SCOPED_TRACE(kill);
        ASSERT_EQ(Run("MODEL.SET.lua.src = INT_MODEL(1) MODEL.SET.lua.obs = INT_MODEL(2) "
                      "MODEL.SET.lua.p = nil MODEL.SET.lua.p = PROXY_INT_MODEL{model = MODEL.lua.src} "
                      "MODEL.lua.p.GET.getter = function() n = (n or 0) + 1 return n end "
                      "MODEL.lua.p.GET.observe = MODEL.lua.obs"),
                  "");
        // The getter's n is a script global that keeps counting through both rounds, so the
        // expected value is read here and not written as a number.
        const std::string before = Run("return MODEL.lua.p.GET()");
        ASSERT_EQ(Run(kill), "");
        // Trigger, stop, start and even a new proxy descriptor leave the value alone; the getter
        // returning 77 has no effect. To get a working proxy at this path, the frozen one must
        // first be removed with nil, which the next step does.
        EXPECT_EQ(Run("local g = MODEL.lua.p.GET g:trigger() g:stop() g:start() "
                      "MODEL.SET.lua.p = PROXY_INT_MODEL{getter = function() return 77 end} "
                      "return MODEL.lua.p.GET()"),
                  before);
        ASSERT_EQ(Run("MODEL.SET.lua.p = nil"), "");
        EXPECT_EQ(Find("lua.p"), nullptr);
    }
}

TEST_F(ProxyModels, ScriptsConfigureProxiesThroughAccessObjects) {
    ASSERT_EQ(Run("MODEL.SET.lua.x = INT_MODEL(1) "
                  "f = function(g) return MODEL.lua.x.INT() + 1 end "
                  "MODEL.SET.lua.p = PROXY_INT_MODEL{getter = f, observe = MODEL.lua.x, content = 'c'} "
                  "g = MODEL.lua.p.GET"),
              "");
    EXPECT_EQ(Run("return MODEL.lua.p.GET()"), "2");
    EXPECT_EQ(Run("MODEL.lua.x.INT(5) return MODEL.lua.p.GET()"), "6");
    // Each read of observe builds a new table, so two reads compare as different. The single path
    // given for it comes back as a list of one.
    EXPECT_EQ(Run("return g.getter == f, g.setter, g.model, g.content, #g.observe, g.observe ~= g.observe, "
                  "tostring(g.observe[1])"),
              "true,nil,nil,c,1,true,MODEL.lua.x");
    // Assignments of the wrong type are dropped without a script error, and the old parts stay.
    EXPECT_EQ(Run("g.getter = 5 g.observe = 'x' g.model = 3 return g.getter == f, #g.observe"), "true,1");
    EXPECT_EQ(Run("g:stop() MODEL.lua.x.INT(7) return MODEL.lua.p.GET()"), "6");
    EXPECT_EQ(Run("g:start() return MODEL.lua.p.GET()"), "8");
    // The start in the middle refreshes with lua.x at 9 and gives 10. The later change to 10 and
    // the trigger both find the proxy stopped, so the value stays 10 where a refresh would have
    // made it 11.
    EXPECT_EQ(Run("g:stop() MODEL.lua.x.INT(9) g:start() g:stop() MODEL.lua.x.INT(10) g:trigger() "
                  "return MODEL.lua.p.GET()"),
              "10");  // trigger needs started
    EXPECT_EQ(Run("g:start() MODEL.lua.x.INT(11) return MODEL.lua.p.GET()"), "12");
    // trigger with anything but the one access object of a proxy does nothing.
    ASSERT_EQ(Run("n = 0 g.getter = function() n = n + 1 return n end"), "");
    // Assigning the getter has already made n 1. Calls with an extra argument, a number, the
    // access object of an INT model or nothing at all leave it there.
    EXPECT_EQ(Run("g.trigger(g, 1) g.trigger(5) g.trigger(MODEL.lua.x.GET) g.trigger() return n"), "1");
    EXPECT_EQ(Run("g.trigger(g) return n"), "2");
    // The members are nil on an INT model.
    EXPECT_EQ(Run("local a = MODEL.lua.x.GET return a.model, a.getter, a.setter, a.observe, a.content, "
                  "a.trigger, a.start, a.stop"),
              "nil,nil,nil,nil,nil,nil,nil,nil");
    // The same kind of proxy descriptor reconfigures; INT_MODEL replaces.
    IMODEL* before = Find("lua.p");
    ASSERT_EQ(Run("MODEL.SET.lua.p = PROXY_INT_MODEL{getter = function() return 40 end}"), "");
    EXPECT_EQ(Find("lua.p"), before);
    EXPECT_EQ(Run("return MODEL.lua.p.GET()"), "40");
    // The type differs this time, so a new model takes the place of the proxy, and the pointer in
    // before must not be used after this.
    ASSERT_EQ(Run("MODEL.SET.lua.p = INT_MODEL(3)"), "");
    EXPECT_EQ(AsProxyModel(Find("lua.p")), nullptr);
    EXPECT_EQ(Run("return MODEL.lua.p.GET()"), "3");
}

TEST_F(ProxyModels, AFailingGetterLeavesTheValue) {
    ASSERT_EQ(Run("mode = 'five' writes = 0 "
                  "MODEL.SET.lua.p = PROXY_INT_MODEL{getter = function() if mode == 'boom' then error('boom') end "
                  "if mode == 'nil' then return nil end return 5 end, setter = function() writes = writes + 1 end}"),
              "");
    ASSERT_EQ(Run("return MODEL.lua.p.GET(), writes"), "5,1");
    COUNTING_VIEWER viewer;
    viewer.BindAndAttach(Find("lua.p"));
    viewer.updates = 0;
    {
        LOG_CAPTURE log("lua");
        // An error in the getter ends the refresh: the value stays 5, the setter is not called and
        // the viewer hears nothing. The error is logged once and not passed to the script, whose
        // Run still returns its values.
        EXPECT_EQ(Run("mode = 'boom' MODEL.lua.p.GET:trigger() return MODEL.lua.p.GET(), writes"), "5,1");
        EXPECT_EQ(log.Count("lua", 1, "error when calling lua function : "), 1) << log.Dump();
        EXPECT_EQ(log.Count("boom"), 1) << log.Dump();
    }
    EXPECT_EQ(viewer.updates, 0);
    // Returning nil is not a failure but a result of the wrong type, so the value becomes 0, and
    // that change is told to the setter and to the viewer.
    EXPECT_EQ(Run("mode = 'nil' MODEL.lua.p.GET:trigger() return MODEL.lua.p.GET(), writes"), "0,2");
    EXPECT_EQ(viewer.updates, 1);
    viewer.Detach();
}

TEST_F(ProxyModels, AProxyRemovedByItsOwnSetterEndsAfterTheCall) {
    // In the first two cases lua.x starts at 1, so registration passes without a removal and the
    // change to 2 removes the proxy in the middle of its own refresh. In the third the set from
    // outside leads to the setter. The model has to outlive the script call that removed it,
    // because control returns into its refresh or set.
    const char* const removals[] = {
        // by its setter, through a refresh
        "MODEL.SET.lua.p = PROXY_INT_MODEL{observe = MODEL.lua.x, getter = function() return MODEL.lua.x.INT() end, "
        "setter = function(v) if v == 2 then MODEL.SET.lua.p = nil end end} MODEL.lua.x.INT(2)",
        // by its getter
        "MODEL.SET.lua.p = PROXY_INT_MODEL{observe = MODEL.lua.x, getter = function() "
        "if MODEL.lua.x.INT() == 2 then MODEL.SET.lua.p = nil end return 3 end} MODEL.lua.x.INT(2)",
        // by its setter, through a set from outside
        "MODEL.SET.lua.p = PROXY_INT_MODEL{getter = function() return 1 end, "
        "setter = function(v) if v == 2 then MODEL.SET.lua.p = nil end end} MODEL.lua.p.INT(2)",
    };
    for (const char* removal : removals) {
        SCOPED_TRACE(removal);
        ASSERT_EQ(Run(std::string("MODEL.SET.lua.x = INT_MODEL(1) ") + removal), "");
        EXPECT_EQ(Find("lua.p"), nullptr);
        // A watcher left behind on lua.x would be called here for a proxy that no longer exists.
        EXPECT_EQ(Run("MODEL.lua.x.INT(5) return MODEL.lua.x.INT()"), "5");
    }
}

// A change hook that removes "lua.p" from the tree.
struct REMOVAL {
    LUA_MODEL_TYPES* types;
    lua_State* L;
    int calls;
};
void RemoveProxy(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    REMOVAL* removal = static_cast<REMOVAL*>(context);
    ++removal->calls;
    // The object built from the state alone is nil, the value that removes a model through
    // MODEL.SET as well. All this runs inside the proxy's own change notification.
    removal->types->SetPathValue(CSTRING::ConstructCopy("lua.p"), LuaObject(removal->L), false);
}

TEST_F(ProxyModels, AProxyRemovedByItsChangeHookEndsAfterTheNotification) {
    ASSERT_EQ(Run("MODEL.SET.lua.x = INT_MODEL(1) writes = 0 "
                  "MODEL.SET.lua.p = PROXY_INT_MODEL{observe = MODEL.lua.x, getter = function() "
                  "return MODEL.lua.x.INT() end, setter = function() writes = writes + 1 end}"),
              "");
    auto* proxy = dynamic_cast<TYPED_VALUE_MODEL<INT_MODEL>*>(Find("lua.p"));
    ASSERT_NE(proxy, nullptr);
    REMOVAL removal{types_, L, 0};
    // Added after registration, so the hook does not see the first refresh, in which the setter
    // has already raised writes to 1. Ownership of the hook passes on here, whereas removal stays
    // a local that must outlive it.
    proxy->AddChangeHook(std::unique_ptr<CHANGE_HOOK>(new FUNCTION_HOOK(&RemoveProxy, &removal)));
    // The change to 2 runs the hook, which removes the path, and still the setter follows and
    // makes writes 2. From here on the pointer proxy must not be used.
    EXPECT_EQ(Run("MODEL.lua.x.INT(2) return writes"), "2");  // the write-back still ran
    EXPECT_EQ(removal.calls, 1);
    EXPECT_EQ(Find("lua.p"), nullptr);
    EXPECT_EQ(Run("MODEL.lua.x.INT(3) return writes"), "2");
}

TEST_F(ProxyModels, GetDescriptorCopiesAProxy) {
    ASSERT_EQ(Run("MODEL.SET.lua.s = CSTRING_MODEL('v') get = function() return MODEL.lua.s.STR() .. '!' end "
                  "set = function(v) last = v end "
                  "MODEL.SET.lua.p = PROXY_CSTRING_MODEL{getter = get, setter = set, observe = {MODEL.lua.s}, "
                  "content = 12} MODEL.lua.p.GET:stop() d = MODEL.lua.p.GET:getDescriptor()"),
              "");
    const PROXY_DESCRIPTOR* d = ProxyDescriptorOf("d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetKind(), MODEL_KIND_CSTRING);
    const PROXY_DESCRIPTION& parts = d->GetDescription();
    EXPECT_FALSE(parts.started);
    EXPECT_TRUE(parts.source.IsNil());
    ASSERT_EQ(parts.observe.size(), 1u);
    EXPECT_EQ(PathText(parts.observe[0]), "lua.s");
    EXPECT_EQ(Run("local g = MODEL.lua.p.GET return g.getter == get, g.setter == set, g.content"), "true,true,12");
    ASSERT_EQ(Run("MODEL.SET.lua.copy = d g = MODEL.lua.copy.GET"), "");
    IPROXY_MODEL* copy = AsProxyModel(Find("lua.copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(Find("lua.copy"), Find("lua.p"));
    EXPECT_EQ(Run("return g.getter == get, g.setter == set, g.content, #g.observe, MODEL.lua.copy.GET()"),
              "true,true,12,1,");  // not started: the initial empty text
    EXPECT_EQ(Run("g:start() return MODEL.lua.copy.GET(), last"), "v!,v!");
    // Both proxies observe lua.s, but lua.p is still stopped, so the copy goes on to w! while
    // lua.p keeps v!.
    EXPECT_EQ(Run("MODEL.lua.s.STR('w') return MODEL.lua.copy.GET(), MODEL.lua.p.GET()"), "w!,v!");
}

TEST_F(ProxyModels, TextReadersGiveEmptyTextsForOtherKinds) {
    ASSERT_EQ(Run("MODEL.SET.lua.s = CSTRING_MODEL('n') MODEL.SET.lua.w = WSTRING_MODEL(L'w') "
                  "MODEL.SET.lua.i = INT_MODEL(1)"),
              "");
    CSTRING narrow = CSTRING::ConstructCopy("old");
    GetModelCStringOrEmpty(Find("lua.s"), narrow);
    EXPECT_STREQ(narrow.GetText(), "n");
    for (IMODEL* other : {Find("lua.i"), Find("lua.w"), static_cast<IMODEL*>(nullptr)}) {
        narrow = CSTRING::ConstructCopy("old");
        GetModelCStringOrEmpty(other, narrow);
        EXPECT_EQ(narrow.GetLength(), 0);
        WSTRING wide = WSTRING::ConstructCopy(u"old");
        // The model lua.w matches the wide reader, so lua.s takes its place there, and each reader
        // meets the other text kind once besides INT and null.
        GetModelWStringOrEmpty(other == Find("lua.w") ? Find("lua.s") : other, wide);
        EXPECT_EQ(wide.GetLength(), 0);
    }
    WSTRING wide;
    GetModelWStringOrEmpty(Find("lua.w"), wide);
    EXPECT_EQ(wide.GetLength(), 1);
}

}  // namespace proxy_model_test
