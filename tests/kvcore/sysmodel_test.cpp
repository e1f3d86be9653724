/*
 * Exercises the model registry: how it publishes itself, reads its rename and drop lists and
 * resolves paths. A path is looked up among the real models first; when that fails, the rename
 * pairs are applied, and a path on the drop list then gets a placeholder by kind. Until
 * LoadNameLists has run, unknown paths are treated as dropped, so many tests load first to see the
 * real answers. Models put into the registry are locals of the tests, which is why they are
 * usually taken out again before the test ends.
 */
#include "kvcore/implementation/sysmodel.h"

#include "basic/config_text_lookup.h"
#include "basic/implementation_registry.h"
#include "basic/member_enumerator.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"
#include "kvcore/implementation/app_folder.h"
#include "tests/kvcore/thread_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using BOOL_MODEL = SOME_MODEL<bool, MODEL_KIND_BOOL>;
using CSTRING_MODEL = SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>;

// Configuration held in memory by section and key. A pair that was not set returns false and
// leaves the caller's value untouched.
class FAKE_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        auto found = values_.find({Narrow(section), Narrow(key)});
        if (found == values_.end()) return false;
        *value = WSTRING::ConstructCopy(found->second.c_str());
        return true;
    }
    void Set(const std::string& section, const std::string& key, const std::u16string& value) {
        values_[{section, key}] = value;
    }

private:
    // Cuts each character to one byte, which is enough for the plain ASCII names used as keys
    // here.
    static std::string Narrow(const WSTRING& text) {
        std::string out;
        for (int32_t i = 0; i < text.GetLength(); ++i) out.push_back(char(text.GetText()[i]));
        return out;
    }
    std::map<std::pair<std::string, std::string>, std::u16string> values_;
};

class SysModelTest : public ::testing::Test {
protected:
    // The app folder and the configuration are in place before the registry is built. The lists
    // are not loaded here, so each test can write its files first and choose when to call
    // LoadNameLists.
    void SetUp() override {
        SetAppFolder(CSTRING::ConstructCopy(dir_.path().c_str()));
        previousConfig_ = GetConfigTextLookup();
        SetConfigTextLookup(&config_);
        registry_.reset(new SYSMODEL());
    }
    // The reverse of SetUp: the registry goes while its configuration and folder are still set.
    // The earlier lookup is then put back, because config_ dies with the fixture.
    void TearDown() override {
        registry_.reset();
        SetConfigTextLookup(previousConfig_);
        SetAppFolder(CSTRING());
    }

    void Write(const std::string& name, const std::string& text) {
        testing_support::WriteFile(dir_.file(name), text);
    }
    IMODEL* Get(int32_t kind, const char* path, int32_t id = 0) {
        return registry_->GetModel(kind, path, int32_t(std::strlen(path)), id);
    }
    // Unlike Get, this lets the caller rule out placeholders, so a result with false is a real
    // model. It also does not log a path that is not found.
    IMODEL* Try(int32_t kind, const char* path, bool placeholders, int32_t id = 0) {
        return registry_->TryGetModel(kind, path, int32_t(std::strlen(path)), placeholders, id);
    }
    bool Dropped(const char* path) { return registry_->IsDropped(path, int32_t(std::strlen(path))); }
    bool Exists(const char* path) { return registry_->ModelExists(0, path, int32_t(std::strlen(path)), 0); }

    testing_support::TempDir dir_;
    FAKE_CONFIG config_;
    CONFIG_TEXT_LOOKUP* previousConfig_ = nullptr;
    std::unique_ptr<SYSMODEL> registry_;
};

// --- Construction ---

TEST_F(SysModelTest, BuildsTheGroupsAndPublishesItself) {
    // The constructor publishes the object through two global pointers, and the destructor has to
    // clear both, as checked at the end.
    EXPECT_EQ(GetSysModel(), registry_.get());
    EXPECT_EQ(GetSysModelLookup(), static_cast<SYSMODEL_LOOKUP*>(registry_.get()));
    MODEL_NODE* root = registry_->GetRoot();
    EXPECT_EQ(root->GetChildCount(), SYSMODEL::GROUP_COUNT);
    for (const char* name : SYSMODEL::GROUP_NAMES) {
        IMODEL* group = Try(0, name, false);
        ASSERT_NE(group, nullptr) << name;
        EXPECT_EQ(group->GetKind(), MODEL_KIND_NODE);
    }
    IMODEL* valid = Try(MODEL_KIND_BOOL, "other.msnd.valid", false);
    ASSERT_NE(valid, nullptr);
    EXPECT_FALSE(static_cast<BOOL_MODEL*>(valid)->Get());

    registry_.reset();
    EXPECT_EQ(GetSysModel(), nullptr);
    EXPECT_EQ(GetSysModelLookup(), nullptr);
}

// Needs no fixture: the entries must be in the registry without a SYSMODEL having been made by the
// test.
TEST(SysModelRegistration, RegistersTheServiceAndTheEarlyHook) {
    IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    bool found = false;
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        if (std::strcmp(entry.name, "SYSMODEL") != 0) continue;
        found = true;
        EXPECT_EQ(entry.holder, &ISYSMODEL::NAME());
        EXPECT_EQ(entry.flags, 296);
    }
    EXPECT_TRUE(found);
    EXPECT_STREQ(ISYSMODEL::NAME().text, "ISYSMODEL::NAME()");
    bool hook = false;
    for (uint32_t i = 0; i < registry->GetHookCount(); ++i) {
        const INIT_HOOK& entry = registry->GetHooks()[i];
        // The flag becomes true when the hook is present and has order 9, so a wrong order fails
        // like a missing hook.
        if (entry.function == &AcquireSysModelEarly) hook = entry.order == 9;
    }
    EXPECT_TRUE(hook);
}

// --- Rename list ---

TEST_F(SysModelTest, RenamePairsApplyInFileOrderEachOnThePreviousResult) {
    // "alpha.x" becomes "beta.x" by the first pair and "gamma.x" by the second. With the pairs the
    // other way round it would stop at "beta.x". The mixed line ends check that CR is not taken
    // into the name.
    Write("config/syswrap.txt", "alpha;beta\r\nbeta;gamma\n");
    registry_->LoadNameLists();
    MODEL_NODE gamma;
    INT_VALUE_MODEL x;
    gamma.SetChild(&x, "x");
    registry_->SetChild(&gamma, "gamma");
    EXPECT_EQ(Get(MODEL_KIND_INT, "alpha.x"), &x);
    registry_->RemoveChild("gamma");
}

TEST_F(SysModelTest, RenameFileFormat) {
    struct CASE {
        const char* text;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // In the third case ";b", "a;" and "none" are skipped, as each lacks a key, a replacement or
    // the separator. Blanks are kept, the line splits at its first semicolon ("e;f;g" gives "e"
    // and "f;g"), and the last line needs no line end.
    const CASE cases[] = {
        {"a;b\n\nc;d\n", {{"a", "b"}}},                 // an empty line ends the file
        {"a;b\r\n\r\nc;d\n", {{"a", "b"}}},             // CR alone is an empty line
        {";b\na;\nnone\n c ; d \ne;f;g", {{" c ", " d "}, {"e", "f;g"}}},
        {"a;b\na;c", {{"a", "b"}, {"a", "c"}}},         // the same key twice
    };
    for (const CASE& c : cases) {
        std::vector<SYSMODEL_RENAME> list;
        ParseRenameLines(c.text, list);
        std::vector<std::pair<std::string, std::string>> got;
        for (const SYSMODEL_RENAME& pair : list) got.emplace_back(pair.key.GetText(), pair.replacement.GetText());
        EXPECT_EQ(got, c.pairs) << c.text;
    }
}

TEST_F(SysModelTest, MissingRenameFileIsTriedAgainAndTheSettingCanTurnItOff) {
    registry_->LoadNameLists();
    EXPECT_TRUE(registry_->GetRenameList().empty());
    Write("config/syswrap.txt", "a;b\n");
    // The first call found no file and must not count as done, or the file written since would
    // never be read.
    registry_->LoadNameLists();
    EXPECT_EQ(registry_->GetRenameList().size(), 1u);

    // The rename file is still on disk, so the empty list of the new registry comes from the
    // setting.
    registry_.reset();
    config_.Set("config", "use_sys_wrap", u"0");
    registry_.reset(new SYSMODEL());
    registry_->LoadNameLists();
    EXPECT_TRUE(registry_->GetRenameList().empty());
}

// --- Drop list ---

TEST_F(SysModelTest, DropLinesWithBlanksCommentsAndBang) {
    // Leading blanks, the text from ";" on and a leading "!" are removed. An empty line is skipped
    // and does not end the file, unlike in the rename list, so two entries remain.
    Write("config/sysdrop.txt", "   power.fm ;comment\n\n!tmc.radio\n; only a comment\n\t\n");
    registry_->LoadNameLists();
    EXPECT_EQ(registry_->GetDropList().size(), 2u);
    EXPECT_TRUE(Dropped("power.fm"));
    EXPECT_TRUE(Dropped("power.fm.frequency"));
    EXPECT_TRUE(Dropped("power.fmx"));  // a prefix of the path, not a segment
    EXPECT_TRUE(Dropped("tmc.radio.on"));
    EXPECT_FALSE(Dropped("power.f"));
    EXPECT_FALSE(Dropped("Power.fm"));
    // The "!" is not kept in the entry, so a path that starts with it matches nothing.
    EXPECT_FALSE(Dropped("!tmc.radio"));
}

TEST_F(SysModelTest, DuplicateDropEntriesAreLoggedAndSkipped) {
    thread_test::THREAD_LOG log;
    Write("config/sysdrop.txt", "a.b\n!a.b\n");
    Write("platform_sysdrop.txt", "a.b\nc\n");
    registry_->LoadNameLists();
    // Without its "!" the second line equals the first, and the platform file repeats it once
    // more. That makes two log lines, and "a.b" and "c" as the list.
    EXPECT_EQ(registry_->GetDropList().size(), 2u);
    EXPECT_EQ(log.Count("main", 2, "Model a.b was already listed"), 2) << log.Dump();
}

TEST_F(SysModelTest, MissingDropFilesAddNothingAndEndTheEarlyGrace) {
    EXPECT_TRUE(Dropped("any.path"));  // before LanguageReady
    registry_->LoadNameLists();
    EXPECT_TRUE(registry_->GetDropList().empty());
    EXPECT_FALSE(Dropped("any.path"));
}

TEST_F(SysModelTest, SecondaryDropFileComesFromConfigurationInsideTheAppFolder) {
    config_.Set("project", "secondary_sysdrop", u"config/device/extra.txt");
    // Entries match as plain prefixes, so the closing dot matters: "gps." drops "gps.fix" but
    // would not drop "gpsx".
    Write("config/device/extra.txt", "gps.\n");
    Write("platform_sysdrop.txt", "never.read\n");
    registry_->LoadNameLists();
    EXPECT_TRUE(Dropped("gps.fix"));
    // The configured file takes the place of platform_sysdrop.txt and is not read in addition to
    // it.
    EXPECT_FALSE(Dropped("never.read"));
}

TEST_F(SysModelTest, SecondaryDropFileOutsideTheAppFolderIsRejectedAndLogged) {
    testing_support::TempDir outside;
    testing_support::WriteFile(outside.file("drop.txt"), "secret\n");
    // Creates the folder "sub", so that the second name below climbs out through a folder that
    // exists.
    Write("sub/x.txt", "");
    const std::u16string names[] = {u"../drop.txt", u"sub/../../drop.txt", u"C:drop.txt", u"\\drop.txt"};
    std::u16string absolute;
    for (char ch : outside.file("drop.txt")) absolute.push_back(char16_t(ch));
    std::vector<std::u16string> all(std::begin(names), std::end(names));
    // The absolute path names a file that really exists, so an empty list there cannot be put down
    // to a missing file.
    all.push_back(absolute);
    for (const std::u16string& name : all) {
        thread_test::THREAD_LOG log;
        // A new registry and a new log for each name, so the empty list and the single message
        // belong to that name alone.
        registry_.reset(new SYSMODEL());
        config_.Set("project", "secondary_sysdrop", name);
        registry_->LoadNameLists();
        EXPECT_TRUE(registry_->GetDropList().empty());
        EXPECT_EQ(log.Count("main", 1, "drop file name rejected"), 1) << log.Dump();
    }
}

// --- Lookups ---

TEST_F(SysModelTest, BeforeLanguageReadyAnUnknownPathGivesTheEmptyInvalidTextPlaceholder) {
    IMODEL* model = Get(MODEL_KIND_CSTRING, "route.destination");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetKind(), MODEL_KIND_CSTRING);
    // The placeholder reads as empty text but is marked invalid, which lets a caller tell it from
    // a real model with an empty value.
    EXPECT_TRUE(static_cast<CSTRING_MODEL*>(model)->Get().IsEmpty());
    EXPECT_FALSE(model->IsValid());
    // Read-only for everybody.
    static_cast<CSTRING_MODEL*>(model)->Set(CSTRING::ConstructLiteral("x"));
    EXPECT_TRUE(static_cast<CSTRING_MODEL*>(model)->Get().IsEmpty());
}

TEST_F(SysModelTest, AfterLoadingWithoutDropEntriesAnUnknownPathIsLoggedAndNull) {
    registry_->LoadNameLists();
    thread_test::THREAD_LOG log;
    EXPECT_EQ(Get(MODEL_KIND_CSTRING, "route.destination"), nullptr);
    EXPECT_EQ(log.Count("main", 1, "Model not Found: route.destination"), 1) << log.Dump();
    // Asking for placeholders does not help here: the lists are loaded and the path is not
    // dropped. The count below stays at 1 because TryGetModel does not log.
    EXPECT_EQ(Try(MODEL_KIND_CSTRING, "route.other", true), nullptr);
    EXPECT_EQ(log.Count("main", 1, "Model not Found"), 1);
}

TEST_F(SysModelTest, PlaceholdersByKind) {
    Write("config/sysdrop.txt", "gone\n");
    registry_->LoadNameLists();
    struct CASE {
        int32_t kind;
        int32_t answer;  // kind of the placeholder, -1 none
    };
    // Kind 0 is answered with a placeholder of kind 3, and kinds 4, 12 and 14 have none although
    // the path is dropped. The other kinds get their own kind back.
    const CASE cases[] = {{0, 3},  {1, 1},  {2, 2},  {3, 3},   {4, -1},  {5, 5},   {6, 6},  {7, 7},
                          {8, 8},  {9, 9},  {10, 10}, {11, 11}, {12, -1}, {13, 13}, {14, -1}};
    for (const CASE& c : cases) {
        IMODEL* model = Get(c.kind, "gone.thing");
        if (c.answer < 0) {
            EXPECT_EQ(model, nullptr) << c.kind;
            continue;
        }
        ASSERT_NE(model, nullptr) << c.kind;
        EXPECT_EQ(model->GetKind(), c.answer) << c.kind;
        // The int placeholder is left out of this check; the other placeholders must say that they
        // are invalid.
        if (c.answer != MODEL_KIND_INT) {
            EXPECT_FALSE(model->IsValid()) << c.kind;
        }
    }
    EXPECT_EQ(Get(MODEL_KIND_CSTRING, "kept.thing"), nullptr);

    auto* list = static_cast<ILIST_MODEL*>(Get(MODEL_KIND_LIST, "gone.list"));
    EXPECT_EQ(list->GetSize(), 0);
    list->SetCurrentIndex(0);
    // The list has no items, so choosing index 0 changes nothing and the current index stays at
    // -1.
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    EXPECT_EQ(list->GetItemModel(0), nullptr);

    auto* call = static_cast<CALL_MODEL*>(Get(MODEL_KIND_CALL, "gone.cmd"));
    CALL_ARGS args;
    EXPECT_EQ(call->Invoke(args), 0);
    EXPECT_EQ(call->GetArgCount(), 0);
}

TEST_F(SysModelTest, IntPlaceholderAcceptsASetAndStillReadsZero) {
    // The lists are not loaded in this test, so an arbitrary path is enough to get the
    // placeholder.
    auto* model = static_cast<INT_MODEL*>(Get(MODEL_KIND_INT, "any.count"));
    ASSERT_NE(model, nullptr);
    model->Set(5);
    EXPECT_EQ(model->Get(), 0);
    // A longer path below it resolves to a placeholder too.
    IMODEL* deeper = model->GetMember(MODEL_KIND_CSTRING, "a.b", 3);
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(deeper->GetKind(), MODEL_KIND_CSTRING);
    // Asking the int placeholder for an int below it gives the same object again, not a new one.
    EXPECT_EQ(model->GetMember(MODEL_KIND_INT, "x", 1), model);
}

TEST_F(SysModelTest, DroppedAvailableGivesAReadOnlyFalse) {
    Write("config/sysdrop.txt", "phone\n");
    registry_->LoadNameLists();
    // Set true beforehand through the text placeholder path does not leak.
    auto* available = static_cast<BOOL_MODEL*>(Get(MODEL_KIND_BOOL, "phone._available"));
    ASSERT_NE(available, nullptr);
    EXPECT_FALSE(available->Get());
    available->Set(true);
    EXPECT_FALSE(available->Get());
    // The int request gets the same bool model, so "_available" is answered by its name before the
    // requested kind picks a placeholder.
    EXPECT_EQ(Get(MODEL_KIND_INT, "phone._available"), available);
}

TEST_F(SysModelTest, IntRequestIsRetriedAsBool) {
    BOOL_VALUE_MODEL flag;
    flag.Set(true);
    registry_->GetGroup("other")->SetChild(&flag, "flag");
    registry_->LoadNameLists();
    EXPECT_EQ(Get(MODEL_KIND_INT, "other.flag"), &flag);
    // The second try as bool is made for int requests; a text request for the same model gives
    // null.
    EXPECT_EQ(Get(MODEL_KIND_CSTRING, "other.flag"), nullptr);
    registry_->GetGroup("other")->RemoveChild("flag");
}

TEST_F(SysModelTest, UntypedModelIsAskedForTheRequestedKind) {
    VARIANT_MODEL untyped;
    registry_->GetGroup("screen")->SetChild(&untyped, "var");
    registry_->LoadNameLists();
    EXPECT_EQ(Get(MODEL_KIND_GENERIC, "screen.var"), &untyped);
    // The untyped model is there, but it has no int to offer, and with placeholders ruled out the
    // result is null.
    EXPECT_EQ(Try(MODEL_KIND_INT, "screen.var", false), nullptr);
    registry_->GetGroup("screen")->RemoveChild("var");
}

TEST_F(SysModelTest, ModelExistsWithStarNeedsAChild) {
    registry_->LoadNameLists();
    EXPECT_TRUE(Exists("regional"));
    EXPECT_FALSE(Exists("regional.*"));
    INT_VALUE_MODEL units;
    registry_->GetGroup("regional")->SetChild(&units, "units");
    EXPECT_TRUE(Exists("regional.*"));
    // The star asks for a child where the model is a node. For another model its own existence is
    // enough.
    EXPECT_TRUE(Exists("regional.units.*"));  // not a node
    EXPECT_FALSE(Exists("regional.none.*"));
    registry_->GetGroup("regional")->RemoveChild("units");
    // Placeholders do not count, even before LanguageReady.
    SYSMODEL early;
    EXPECT_FALSE(early.ModelExists(0, "nowhere.x", 9, 0));
}

TEST_F(SysModelTest, PrivateGroups) {
    registry_->LoadNameLists();
    // The number after "my@" names a group, and a blank before it is skipped. Plain "my" takes the
    // group from the id argument: 0 and 7 name those groups, and -1 means the current group.
    registry_->EnsureMyGroup(7);
    registry_->EnsureMyGroup(0);
    INT_VALUE_MODEL a;
    INT_VALUE_MODEL b;
    static_cast<MODEL_NODE*>(Get(0, "my@7"))->SetChild(&a, "x");
    static_cast<MODEL_NODE*>(Get(0, "my"))->SetChild(&b, "x");
    EXPECT_EQ(Get(MODEL_KIND_INT, "my@7.x"), &a);
    EXPECT_EQ(Get(MODEL_KIND_INT, "my@ 7.x"), &a);
    EXPECT_EQ(Get(MODEL_KIND_INT, "my.x"), &b);
    EXPECT_EQ(Get(MODEL_KIND_INT, "my.x", 7), &a);
    registry_->SetCurrentGroupId(7);
    EXPECT_EQ(Get(MODEL_KIND_INT, "my.x", -1), &a);
    EXPECT_EQ(Get(MODEL_KIND_INT, "my.x", 0), &b);
    registry_->RemoveMyGroup(7);
    EXPECT_EQ(Get(MODEL_KIND_INT, "my@7.x"), nullptr);
    // The current id is still 7, and a removed group does not fall back to group 0, where "my.x"
    // still exists.
    EXPECT_EQ(Get(MODEL_KIND_INT, "my.x", -1), nullptr);
}

TEST_F(SysModelTest, MissingPrivateGroupGoesOnToRenameAndDropTest) {
    Write("config/syswrap.txt", "my@7.;other.\n");
    Write("config/sysdrop.txt", "my@8\n");
    registry_->LoadNameLists();
    INT_VALUE_MODEL x;
    registry_->GetGroup("other")->SetChild(&x, "x");
    EXPECT_EQ(Get(MODEL_KIND_INT, "my@7.x"), &x);       // renamed
    IMODEL* placeholder = Get(MODEL_KIND_INT, "my@8.x");  // dropped
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder, &x);
    EXPECT_EQ(Get(MODEL_KIND_INT, "my@9.x"), nullptr);  // neither
    registry_->GetGroup("other")->RemoveChild("x");
}

TEST_F(SysModelTest, EnumeratorEndsWithMy) {
    registry_->EnsureMyGroup(0);
    MEMBER_ENUMERATOR* models = registry_->EnumerateModels();
    std::vector<std::string> names;
    IMODEL* last = nullptr;
    for (; models->HasCurrent(); models->Next()) {
        CSTRING name;
        models->GetName(name);
        names.push_back(name.GetText());
        last = models->GetModel();
    }
    // The caller owns the enumerator and has to delete it.
    delete models;
    // The fixed groups and one more entry for "my", which comes last.
    ASSERT_EQ(names.size(), size_t(SYSMODEL::GROUP_COUNT + 1));
    EXPECT_EQ(names.front(), "3d");
    EXPECT_EQ(names.back(), "my");
    EXPECT_EQ(last, Get(0, "my"));

    registry_->RemoveMyGroup(0);
    models = registry_->EnumerateModels();
    while (models->HasCurrent()) {
        CSTRING name;
        models->GetName(name);
        if (name.Compare("my") == 0) {
            // If "my" is still listed after its group is gone, it must come without a model and
            // not with a pointer to the removed one.
            EXPECT_EQ(models->GetModel(), nullptr);
        }
        models->Next();
    }
    delete models;
}

TEST_F(SysModelTest, CatchAllObserverAndRootProxy) {
    registry_->LoadNameLists();
    MODEL_NODE context;
    INT_VALUE_MODEL value;
    context.SetChild(&value, "value");
    EXPECT_EQ(registry_->SetCatchAllObserver(&context), nullptr);
    EXPECT_EQ(Get(MODEL_KIND_INT, "*.value"), &value);
    MODEL_NODE inner;
    // Setting an observer returns the one it replaces, so a caller can put the earlier one back.
    // The replaced one is no longer asked, which is why "*.value" is not found while inner is set.
    EXPECT_EQ(registry_->SetCatchAllObserver(&inner), &context);
    EXPECT_EQ(Try(MODEL_KIND_INT, "*.value", false), nullptr);
    EXPECT_EQ(registry_->SetCatchAllObserver(&context), &inner);

    IMODEL* proxy = registry_->GetRootModel();
    EXPECT_EQ(proxy->GetKind(), MODEL_KIND_GENERIC);
    // The proxy takes whole paths, the "*" part included, and gives the same model as the registry
    // itself.
    EXPECT_EQ(proxy->GetMember(MODEL_KIND_INT, "*.value", 7), &value);
    // The observer is a local of this test and is destroyed before the registry, so it is taken
    // out first.
    registry_->RemoveChild("*");
}

}  // namespace
