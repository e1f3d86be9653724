/*
 * Checks the callable models that are published under other.hconfigs for each hierarchical
 * configuration: their argument types, their results and how long they exist. A test finds a call
 * by its path, fills the argument slots, invokes it and reads the result from the last slot. The
 * list behind the calls is a single global object, made by CreateHConfigModelList and removed by
 * DestroyHConfigModelList, so it has to go before the services it works with.
 */
#include "config/hconfig_model_list.h"

#include "basic/variant_array.h"
#include "config/hierarchical_config.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "kvcore/implementation/sysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/config/hconfig_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hconfig_test::C;
using hconfig_test::Load;

class HConfigModelListTest : public hconfig_test::SERVICES_FIXTURE {
protected:
    void TearDown() override {
        // Also runs after a test that removed the list itself; a second removal finds no list and
        // returns 0.
        DestroyHConfigModelList();
        SERVICES_FIXTURE::TearDown();
    }

    CALL_MODEL* Call(const std::string& path) {
        // An unknown path gives null here, and the cast passes null on, so tests can expect a
        // missing call by comparing with nullptr.
        IMODEL* model = GetSysModelLookup()->TryGetModel(MODEL_KIND_CALL, path.c_str(), int32_t(path.size()), false, 0);
        return dynamic_cast<CALL_MODEL*>(model);
    }

    // Calls with path, group and key; the default is set by `fill`.
    template <typename FILL, typename READ>
    void Invoke(CALL_MODEL* call, const char* path, const char* group, const char* key, FILL fill, READ read) {
        VARIANT_ARRAY stack;
        // The five slots must exist before the arguments are set. Slots 0 to 2 take path, group
        // and key, slot 3 the default, and slot 4 receives the result.
        for (int i = 0; i < 5; ++i) stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 5, -1);
        args.SetString(0, C(path));
        args.SetString(1, C(group));
        args.SetString(2, C(key));
        fill(args);
        call->Invoke(args);
        read(args);
    }

    int32_t GetInt(const std::string& name, const char* path, const char* key, int32_t fallback) {
        // A value no test expects, so a call that leaves its result slot unset is noticed.
        int32_t result = -999;
        Invoke(Call("other.hconfigs." + name + ".get_int"), path, "g", key,
               [fallback](CALL_ARGS& args) { args.SetInt(3, fallback); },
               [&result](CALL_ARGS& args) { args.GetInt(4, result); });
        return result;
    }

    SYSMODEL registry_;
};

TEST_F(HConfigModelListTest, EveryConfigurationGetsItsThreeCalls) {
    HIERARCHICAL_CONFIG* media = Server()->GetOrCreate(C("media"));
    Load(*media,
         "<config><group name=\"g\" n=\"5\" flag=\"2\" off=\"0\" text=\"caf\u00c3\u00a9\"/>"
         "<layer name=\"A\"><group name=\"g\" n=\"9\"/></layer></config>");
    CreateHConfigModelList(nullptr);
    HCONFIG_MODEL_LIST* list = GetHConfigModelList();
    ASSERT_NE(list, nullptr);
    // A second creation must keep the existing list, as pointers handed out earlier stay in use.
    CreateHConfigModelList(nullptr);
    EXPECT_EQ(GetHConfigModelList(), list) << "made once";

    CALL_MODEL* getInt = Call("other.hconfigs.media.get_int");
    ASSERT_NE(getInt, nullptr);
    EXPECT_EQ(getInt->GetArgCount(), 5);
    // The three calls share their first three types and differ in the last two. In each row the
    // type of the result is that of the default plus 256, as in 257 and 513.
    const int32_t intTypes[] = {260, 260, 260, 257, 513};
    const int32_t boolTypes[] = {260, 260, 260, 258, 514};
    const int32_t textTypes[] = {260, 260, 260, 261, 517};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(getInt->GetArgType(i), intTypes[i]);
        EXPECT_EQ(Call("other.hconfigs.media.get_bool")->GetArgType(i), boolTypes[i]);
        EXPECT_EQ(Call("other.hconfigs.media.get_string")->GetArgType(i), textTypes[i]);
    }

    // There is no layer B below A, so the search stops at A and its 9 wins over the 5 of the root.
    // For the unknown layer Z only the root is left, and a key found nowhere gives the default.
    EXPECT_EQ(GetInt("media", "A.B", "n", -1), 9);
    EXPECT_EQ(GetInt("media", "Z", "n", -1), 5);
    EXPECT_EQ(GetInt("media", "A", "missing", 42), 42);

    struct BoolCase {
        const char* key;
        bool fallback;
        // The value "2" reads as true, so not only 1 counts. A stored "0" wins over a default of
        // true: the default is for missing keys alone.
        bool result;
    } bools[] = {{"flag", false, true}, {"off", true, false}, {"missing", true, true}, {"missing", false, false}};
    for (const BoolCase& c : bools) {
        // Starts as the opposite of what is expected, so a call that writes no result fails the
        // check.
        bool result = !c.result;
        Invoke(Call("other.hconfigs.media.get_bool"), "", "g", c.key,
               [&c](CALL_ARGS& args) { args.SetBool(3, c.fallback); },
               [&result](CALL_ARGS& args) { args.GetBool(4, result); });
        EXPECT_EQ(result, c.result) << c.key;
    }

    struct TextCase {
        const char* key;
        std::u16string fallback;
        std::u16string result;
    } texts[] = {
        {"text", u"x", u"caf\u00e9"},          // the stored bytes decoded as UTF-8
        {"missing", u"d\u20ac", u"d\u20ac"},   // the default goes through UTF-8 and back
        {"n", u"", u"5"},
    };
    // The last row reads a number through the text call: values are stored as text, so n comes
    // back as "5".
    for (const TextCase& c : texts) {
        WSTRING result;
        Invoke(Call("other.hconfigs.media.get_string"), "", "g", c.key,
               [&c](CALL_ARGS& args) { args.SetWString(3, WSTRING::ConstructCopy(c.fallback.c_str())); },
               [&result](CALL_ARGS& args) { args.GetWString(4, result); });
        EXPECT_EQ(std::u16string(result.GetText()), c.result) << c.key;
    }
}

TEST_F(HConfigModelListTest, ConfigurationsMadeLaterAreAddedAndTheListWithdrawsItsNode) {
    CreateHConfigModelList(nullptr);
    EXPECT_EQ(GetHConfigModelList()->GetItemCount(), 0u);
    EXPECT_EQ(Call("other.hconfigs.late.get_int"), nullptr);
    // The list already exists and is not told about this configuration by the test; its calls must
    // appear all the same, and they return what was loaded after it was made.
    HIERARCHICAL_CONFIG* late = Server()->GetOrCreate(C("late"));
    Load(*late, "<config><group name=\"g\" n=\"12\"/></config>");
    EXPECT_EQ(GetHConfigModelList()->GetItemCount(), 1u);
    ASSERT_NE(Call("other.hconfigs.late.get_int"), nullptr);
    EXPECT_EQ(GetInt("late", "", "n", -1), 12);

    // The return value tells whether there was a list to remove: 1 for the first call, 0 for the
    // second.
    EXPECT_EQ(DestroyHConfigModelList(), 1);
    EXPECT_EQ(DestroyHConfigModelList(), 0);
    // The 8 is the length of "hconfigs". The group "other" itself is still there; only the list's
    // node was withdrawn from it.
    EXPECT_EQ(registry_.GetGroup("other")->FindChild("hconfigs", 8), nullptr);
    Server()->GetOrCreate(C("after"));  // no list listens any more
}

}  // namespace
