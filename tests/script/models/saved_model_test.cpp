// Saved script models: a model registered through SETPERSISTENT mirrors
// one key of the program's configuration (loaded when made, written on
// every change, reloaded after the configuration's change counter moved),
// also across hosts; the types a persistent registration makes or
// replaces; the model without a configuration server or a node.
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_namespace_node.h"
#include "script/models/lua_script_model.h"
#include "script/models/model_descriptor.h"
#include "script/models/saved_model.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace saved_model_test {

using script_models_test::VALUE_WATCHER;

// Texts by section and key, and every write as "section/key=text": what
// the program keeps over a restart.
struct STORED_SETTINGS {
    std::map<std::string, std::map<std::string, std::string>> values;
    std::vector<std::string> writes;
};

// A configuration layer over stored settings.
class RECORDING_LAYER : public SETTINGS_STORE {
public:
    // A view of one section: it holds a reference to the store and the section's name but no
    // texts, so what is put into the store later shows at the next read. Each access uses
    // operator[], which adds an empty section for a name not seen before.
    class SECTION : public SETTINGS_STORE {
    public:
        SECTION(STORED_SETTINGS& store, std::string name) : store_(store), name_(std::move(name)) {}
        void ListValueNames(WSTRING_SET& names) override {
            for (const auto& value : store_.values[name_]) names.insert(WidenLatin1(value.first.c_str()));
        }
        void ListSubSectionNames(WSTRING_SET&) override {}
        SETTINGS_STORE* GetSubSection(const WSTRING&, bool) override { return nullptr; }
        bool GetString(const WSTRING& name, WSTRING& out) override {
            const std::map<std::string, std::string>& values = store_.values[name_];
            const auto found = values.find(WideToLatin1(name).GetText());
            // A missing key answers false and leaves out as it was.
            if (found == values.end()) return false;
            out = WidenLatin1(found->second.c_str());
            return true;
        }
        void SetString(const WSTRING& name, const WSTRING& text) override {
            const std::string key = WideToLatin1(name).GetText();
            const std::string value = WideToLatin1(text).GetText();
            store_.values[name_][key] = value;
            // The one place that adds to writes; Put and DeleteValue leave no trace there.
            store_.writes.push_back(name_ + "/" + key + "=" + value);
        }
        void DeleteValue(const WSTRING& name) override { store_.values[name_].erase(WideToLatin1(name).GetText()); }

    private:
        STORED_SETTINGS& store_;
        std::string name_;
    };

    explicit RECORDING_LAYER(STORED_SETTINGS& store) : store_(store) {}
    void ListValueNames(WSTRING_SET&) override {}
    void ListSubSectionNames(WSTRING_SET& names) override {
        for (const auto& section : store_.values) names.insert(WidenLatin1(section.first.c_str()));
    }
    // Sections are made on request and kept in sections_, so the returned pointer belongs to the
    // layer and stays the same for a name. Without create, a name that has neither an object here
    // nor an entry in the store gives null.
    SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) override {
        const std::string key = WideToLatin1(name).GetText();
        auto found = sections_.find(key);
        if (found != sections_.end()) return found->second.get();
        if (!create && store_.values.count(key) == 0) return nullptr;
        return (sections_[key] = std::unique_ptr<SECTION>(new SECTION(store_, key))).get();
    }
    bool GetString(const WSTRING&, WSTRING&) override { return false; }
    void SetString(const WSTRING&, const WSTRING&) override {}
    void DeleteValue(const WSTRING&) override {}

private:
    STORED_SETTINGS& store_;
    std::map<std::string, std::unique_ptr<SECTION>> sections_;
};

// The stored settings are a member of the fixture and not of the configuration, so they last
// through Shutdown and can be given to a second configuration, which is how a restart is played.
class SavedModels : public script_models_test::ScriptModelsTest {
protected:
    void SetUp() override {
        ScriptModelsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The layer goes in before the host starts, so it is in place before a script can register
        // a saved model.
        EnterLayer();
        StartHost();
    }
    // The stored settings become a layer of the configuration.
    void EnterLayer() {
        layer_ = new RECORDING_LAYER(stored_);
        config_->AddLayer(layer_, kLayerId);
    }
    // Stores a text without counting it as a write.
    void Put(const std::string& section, const std::string& key, const std::string& text) {
        stored_.values[section][key] = text;
    }
    // Moves the configuration's change counter by n.
    void MoveCounter(int n) {
        // Adding the same layer again under the same id changes no stored text; it is done for its
        // effect on the counter, one step for each call.
        for (int i = 0; i < n; ++i) config_->AddLayer(layer_, kLayerId);
    }
    bool IsSavedModel(IMODEL* model) {
        LUA_SCRIPT_MODEL* own = AsScriptModel(model);
        return own != nullptr && own->IsSaved();
    }

    static constexpr int32_t kLayerId = 10;
    STORED_SETTINGS stored_;
    RECORDING_LAYER* layer_ = nullptr;  // owned by the configuration
};

TEST_F(SavedModels, MirrorOneKeyOfTheConfigurationAcrossHosts) {
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.settings.Volume = INT_MODEL(5)"), "");
    MODEL_NODE* settings = dynamic_cast<MODEL_NODE*>(Find("lua.settings"));
    ASSERT_NE(settings, nullptr);
    IMODEL* volume = settings->FindChild("Volume", 6);
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(IsSavedModel(volume));
    EXPECT_EQ(Run("return MODEL.lua.settings.Volume.INT()"), "5");
    EXPECT_TRUE(stored_.writes.empty());

    ASSERT_EQ(Run("MODEL.lua.settings.Volume.INT(9)"), "");
    // The child is named Volume, but the stored key is volume in lower case. Registering the
    // default 5 wrote nothing, and setting 9 again below writes nothing either: a write needs a
    // changed value.
    EXPECT_EQ(stored_.writes, std::vector<std::string>{"lua.settings/volume=9"});
    ASSERT_EQ(Run("MODEL.lua.settings.Volume.INT(9)"), "");
    EXPECT_EQ(stored_.writes.size(), 1u);

    // A restart: a new repository, configuration and host over the same
    // stored settings.
    Shutdown();
    CreateRepository();
    AcquireCoreServices();
    ASSERT_FALSE(HasFatalFailure());
    sysModel_->LoadNameLists();
    EnterLayer();
    StartHost();
    // The default 5 is passed again, yet the stored 9 wins. Loading it adds no write, so writes
    // still holds the one entry from before the restart.
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.settings.Volume = INT_MODEL(5)"), "");
    EXPECT_EQ(Run("return MODEL.lua.settings.Volume.INT()"), "9");
    EXPECT_EQ(stored_.writes.size(), 1u);
}

TEST_F(SavedModels, StoredValueWinsOverTheDefault) {
    Put("lua.settings", "volume", "7");
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.settings.Volume = INT_MODEL(5)"), "");
    VALUE_WATCHER watcher;
    watcher.BindAndAttach(Find("lua.settings.Volume"));
    // Attaching tells the watcher the current value, so the list holds the loaded 7 and not the
    // default.
    EXPECT_EQ(watcher.updates, std::vector<int32_t>{7});
    EXPECT_TRUE(stored_.writes.empty());
}

TEST_F(SavedModels, ReloadWhenTheChangeCounterMoved) {
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.s.v = INT_MODEL(5)"), "");
    VALUE_WATCHER watcher;
    watcher.Watch(Find("lua.s.v"));
    // The steps build on each other, starting from the value 5 with nothing stored. After 256
    // moves the text 8 stays unread, as though the counter had not moved, and one further move
    // loads it.
    const struct {
        const char* stored;
        int moves;
        const char* read;
        std::vector<int32_t> told;
    } steps[] = {
        {"6", 0, "5", {}},     // the counter did not move: no load
        {"6", 1, "6", {6}},    // loaded and told once
        {"6", 1, "6", {}},     // loaded, no change
        {"8", 256, "6", {}},   // 256 moves look like none
        {"8", 1, "8", {8}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.stored) + " after " + std::to_string(step.moves));
        // Cleared before the move, so told covers what reaches the watcher during the move and the
        // read together.
        watcher.updates.clear();
        Put("lua.s", "v", step.stored);
        MoveCounter(step.moves);
        EXPECT_EQ(Run("return MODEL.lua.s.v.INT()"), step.read);
        EXPECT_EQ(watcher.updates, step.told);
    }
    EXPECT_TRUE(stored_.writes.empty());
}

TEST_F(SavedModels, LoadedCoordinateKeepsItsValidity) {
    // This text replaces the default of longitude 1 and latitude 2 and gives zero on both axes,
    // which still counts as valid after loading.
    Put("lua.s", "c", "0.000000,0.000000");
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.s.c = SAVED_GCOOR_MODEL(GCOOR({lon = 1, lat = 2}))"), "");
    SAVED_GCOOR_MODEL* c = dynamic_cast<SAVED_GCOOR_MODEL*>(Find("lua.s.c"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Get().latitude, 0);
    EXPECT_EQ(c->Get().longitude, 0);
    EXPECT_TRUE(c->IsValid());
    // Setting the very same zero pair decides the validity anew and makes it false, so validity
    // cannot be derived from the value alone.
    c->Set(c->Get());
    EXPECT_FALSE(c->IsValid());
}

TEST_F(SavedModels, PersistentRegistrationOverExistingModels) {
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.s.v = INT_MODEL(5)"), "");
    IMODEL* saved = Find("lua.s.v");
    ASSERT_TRUE(IsSavedModel(saved));

    // Of the same type: the value is set, and stored.
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.s.v = INT_MODEL(9)"), "");
    EXPECT_EQ(Find("lua.s.v"), saved);
    EXPECT_EQ(stored_.writes, std::vector<std::string>{"lua.s/v=9"});

    // A plain registration replaces it with a plain model.
    VALUE_WATCHER watcher;
    watcher.Watch(saved);
    // A saved and a plain INT model are different types, so the old model dies here instead of
    // taking the value, and the pointer saved must not be used afterwards.
    ASSERT_EQ(Run("MODEL.SET.lua.s.v = INT_MODEL(5)"), "");
    EXPECT_EQ(watcher.deaths, 1);
    ASSERT_NE(Find("lua.s.v"), nullptr);
    EXPECT_FALSE(IsSavedModel(Find("lua.s.v")));

    // Kinds without a saved model remove what is there and make nothing.
    const char* const unsaved[] = {
        "DATETIME_MODEL{date = {year = 2024, month = 3, day = 5}, time = 1000}",
        "MULTI_MODEL{a = 1}",
        "CALL_MODEL(function() end)",
    };
    for (const char* descriptor : unsaved) {
        SCOPED_TRACE(descriptor);
        // Each round needs a saved model in place, otherwise the null check after the second
        // registration would hold without any removal.
        ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.s.v = INT_MODEL(1)"), "");
        ASSERT_NE(Find("lua.s.v"), nullptr);
        ASSERT_EQ(Run(std::string("MODEL.SETPERSISTENT.lua.s.v = ") + descriptor), "");
        EXPECT_EQ(Find("lua.s.v"), nullptr);
    }

    // DATE and TIME are saved through the persistent registration only.
    ASSERT_EQ(Run("MODEL.SETPERSISTENT.lua.s.d = DATE_MODEL{year = 2024, month = 3, day = 5} "
                  "d = MODEL.lua.s.d.GET:getDescriptor()"),
              "");
    EXPECT_TRUE(IsSavedModel(Find("lua.s.d")));
    const MODEL_DESCRIPTOR* d = host_->GetModelTypes()->DescriptorOf(LuaObject::Globals(L).RawGetField("d"));
    ASSERT_NE(d, nullptr);
    // A DATE_MODEL was registered, but the descriptor read back names the saved type, since it
    // describes the model that was made.
    EXPECT_STREQ(d->GetTypeText().GetText(), "SAVED_DATE_MODEL()");
}

TEST(SavedModel, WithoutConfigurationItIsAPlainModel) {
    MODEL_NODE root;
    MODEL_NODE section;
    root.SetChild(&section, "s");
    SAVED_INT_MODEL model;
    // The null first argument stands for the missing configuration. Init finds the node at the
    // section path under root, attaches the model there as Key and gives it the default 5; GetKey
    // returns the name in lower case.
    ASSERT_TRUE(model.Init(nullptr, &root, WSTRING::ConstructLiteral(u"s"), WSTRING::ConstructLiteral(u"Key"), 5, true));
    EXPECT_EQ(section.FindChild("Key", 3), &model);
    EXPECT_STREQ(model.GetSection().GetText(), "s");
    EXPECT_STREQ(model.GetKey().GetText(), "key");
    EXPECT_EQ(model.Get(), 5);
    model.Set(6);
    EXPECT_EQ(model.Get(), 6);
    // The nodes and the model are locals, so the links between them are taken apart by hand before
    // they go out of scope.
    section.RemoveChild("Key");
    root.RemoveChild("s");

    // No node at the section path: attached nowhere.
    SAVED_INT_MODEL loose;
    EXPECT_FALSE(loose.Init(nullptr, &root, WSTRING::ConstructLiteral(u"none"), WSTRING::ConstructLiteral(u"k"), 1,
                            true));
    EXPECT_FALSE(loose.Init(nullptr, nullptr, WSTRING::ConstructLiteral(u"s"), WSTRING::ConstructLiteral(u"k"), 1,
                            true));
}

TEST_F(SavedModels, ModelWithoutANodeIsNotKept) {
    // A parent path that no node holds: the model made is destroyed again.
    LUA_MODEL_TYPES* types = host_->GetModelTypes();
    ASSERT_EQ(Run("d = INT_MODEL(3)"), "");
    MODEL_TYPE_INFO type;
    type.kind = MODEL_KIND_INT;
    type.saved = 1;
    // A script that registers lua.settings.Volume gets the nodes of the path made for it, so the
    // missing parent is reached by calling CreateSavedModel directly with a type filled in by
    // hand.
    types->CreateSavedModel(CSTRING::ConstructCopy("lua.nowhere"), CSTRING::ConstructCopy("k"),
                            LuaObject::Globals(L).RawGetField("d"), type);
    EXPECT_EQ(Find("lua.nowhere"), nullptr);
    EXPECT_EQ(types->GetRoot()->GetChildCount(), 0);
}

}  // namespace saved_model_test
