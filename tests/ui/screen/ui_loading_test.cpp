// Loading UI files into the screen: the main file and its failures, the
// definitions built when first looked up, layer types, states and their
// scripts, scheme files and the first state.
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "basic/property_object.h"
#include "basic/slots.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ithread_server.h"
#include "tests/kvcore/paths_only_theme_manager.h"
#include "kvcore/interface/iuserlistmodel.h"
#include "tests/support/device_root.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/definition_tables.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/expressions/ui_script_context.h"
#include "ui/description/expressions/ui_variable.h"
#include "script/bindings/lua_object.h"
#include "ui/screen/layers/simple_layers.h"
#include "ui/screen/layers/vector_layer.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/ui_observer.h"
#include "ui/elements/common.h"
#include "ui/description/styles/css_rule_index.h"
#include "ui/description/styles/css_facade.h"
#include "ui/elements/layer/kvui_layer.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/main_thread_loop.h"
#include "tests/kvcore/thread_test_support.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/implementation/worker_thread.h"
#include "ui/description/ui_parser.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui_loading_test {
namespace {

using screen_test::SCREEN_TEST;

// Resolves a name of kind k to "skin<k>\<name>", the scheme kinds 5 and 6 to
// the files the theme manager names, and remembers the asks.
class FOLDER_THEMES : public PATHS_ONLY_THEME_MANAGER {
public:
    // Puts the kind into the folder name and, for the scheme kinds, works out the file name. Kind
    // 5 turns "mergebox" into "skin5\mergebox_scheme.ui", but "startlang" shares the file of
    // "main"; kind 6 pays no attention to the name. With kind 1 the name follows the folder
    // unchanged.
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override {
        const std::string prefix = "skin" + std::to_string(kind) + "\\";
        out = Utf8ToWString(prefix.data(), int32_t(prefix.size()));
        if (kind == 5 && std::string(name.ToNarrow().GetText()) == "startlang") {
            // Append takes the length as a separate number, so changing one of these literals
            // means counting its characters again: 14 here, 10 and 9 below.
            out.Append(u"main_scheme.ui", 14);
        } else if (kind == 5) {
            out.Append(name.GetText(), name.GetLength());
            out.Append(u"_scheme.ui", 10);
        } else if (kind == 6) {
            out.Append(u"scheme.ui", 9);
        } else {
            out.Append(name.GetText(), name.GetLength());
        }
        // Noted for every ask, whether or not a file exists at that path, so a test can check
        // which files were wanted even when they are missing.
        asked.push_back(out.ToNarrow().GetText());
    }

    // Static because the service repository makes the instance through the factory and the tests
    // never hold it. SetUp empties the list, as it would otherwise carry over from test to test.
    static std::vector<std::string> asked;
};
std::vector<std::string> FOLDER_THEMES::asked;

class FOLDER_THEMES_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FOLDER_THEMES(); }
};
// The entry registered in SetUp holds the address of this factory, so it has to outlive the
// fixture.
FOLDER_THEMES_FACTORY g_themesFactory;

class UiLoadingTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        if (HasFatalFailure()) return;
        const IMPL_ENTRY themes{&g_themesFactory, &ITHEME_MANAGER::NAME(), "FOLDER_THEMES", 0};
        repository_->RegisterImplementations(&executable_, &themes, 1);
        repository_->RegisterFactories(&themes, 1);
        // Registering only makes the class available. This line makes it the one given out for the
        // theme manager, so it must come before a test makes its screen.
        repository_->PreferImplementation(ITHEME_MANAGER::NAME(), "FOLDER_THEMES");
        fileSystem_->GetRoot("app")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
        FOLDER_THEMES::asked.clear();
    }

    // The fixture file under the device path.
    // A fixture that cannot be read (MERGEBOX_SOURCE_DIR unset outside
    // ctest) fails here, not later as an empty UI file.
    void CopyFixture(const std::string& fixture, const std::string& devicePath) {
        const std::string path = testing_support::FixturePath("ui/" + fixture);
        const std::string text = testing_support::ReadFile(path);
        ASSERT_FALSE(text.empty()) << "no fixture at " << path;
        device.Write(devicePath, text);
    }
    // Answers 0 for success and 10 for an optional file that is missing. A required file that is
    // missing does not come back from here but ends the program through the exit callback.
    int32_t Load(const std::string& devicePath, bool optional) {
        const WSTRING path = Utf8ToWString(devicePath.data(), int32_t(devicePath.size()));
        return screen->LoadUiFile(nullptr, path, optional);
    }
    KVUI_NAMESPACE* Global() { return screen->GetGlobalNamespace(); }
    // Sees only children that exist already and builds nothing, so it can show that a definition
    // is still waiting.
    DYNAMIC_OBJECT* Own(const char* name) { return Global()->FindOwnChild(Atom(name)); }
    // May build a waiting definition as a side effect. Checks with Own that something is not yet
    // built must therefore come before the lookup.
    DYNAMIC_OBJECT* Lookup(const char* name) { return Global()->FindChild(Atom(name), false); }
    int32_t CountNamed(const char* name, uint32_t kind) {
        int32_t count = 0;
        for (int32_t i = 0; i < Global()->GetChildCount(); ++i) {
            DYNAMIC_OBJECT* child = Global()->GetChild(i);
            // A null name stands for atom 0 and so counts the children without a name. The kind
            // must match as well, since objects of different kinds may share a name.
            if (child->GetNameAtom() == (name != nullptr ? Atom(name) : 0) && child->GetKind() == kind) ++count;
        }
        return count;
    }

    testing_support::DEVICE_ROOT device;
};

TEST_F(UiLoadingTest, DefinitionsAreBuiltOnTheirFirstLookupAndOnlyOnce) {
    MakeScreen();
    CopyFixture("lazy_definitions.ui", "ui/lazy.ui");
    ASSERT_EQ(Load("ui\\lazy.ui", false), 0);

    // Observers that start are built with the file, the others on lookup.
    EXPECT_NE(Own("starter"), nullptr);
    EXPECT_EQ(Own("waiting"), nullptr);
    EXPECT_EQ(CountNamed(nullptr, UI_OBSERVER::KIND), 1) << "only the unnamed observer that starts";
    EXPECT_EQ(Own("panel"), nullptr);
    EXPECT_EQ(Own("first"), nullptr);

    DYNAMIC_OBJECT* waiting = Lookup("waiting");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->GetKind(), UI_OBSERVER::KIND);
    // The second lookup must answer the same object, and the count below shows that no second one
    // was filed beside it.
    EXPECT_EQ(Lookup("waiting"), waiting);
    EXPECT_EQ(CountNamed("waiting", UI_OBSERVER::KIND), 1);
    VARIANT started;
    ASSERT_TRUE(waiting->GetProperty(Atom("STARTED"), started));
    // Being built by a lookup does not start an observer: this one still says 0, while the one
    // built with the file says 1.
    EXPECT_EQ(started.AsInt(), 0);
    ASSERT_TRUE(Own("starter")->GetProperty(Atom("STARTED"), started));
    EXPECT_EQ(started.AsInt(), 1);

    // A name declared inside a layer builds the layer.
    EXPECT_EQ(Lookup("inner"), nullptr) << "the bare layer makes no elements";
    // Own is enough here: the failed lookup of "inner" just above has already built the layer that
    // declares it.
    DYNAMIC_OBJECT* panel = Own("panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Lookup("panel"), panel);
    EXPECT_EQ(CountNamed("panel", 1), 1);
    // The name is known as the default although the state itself has not been looked up, so the
    // default is recorded from the file and not from a built state.
    EXPECT_EQ(screen->GetDefaultState(), Atom("first"));
}

// A layer builder that looks names up while it builds (as a layer's
// handlers and bindings may) and keeps the layer's attributes as cells.
class LOOKING_SCREEN : public KVUI_SCREEN {
public:
    LOOKING_SCREEN() : KVUI_SCREEN("mergebox") {}

    std::vector<std::pair<std::string, DYNAMIC_OBJECT*>> seen;   // name -> what the lookup gave
    // Set by the test before the file is loaded. The pointers are kept as they are, so the texts
    // must outlive the screen; string literals do.
    std::vector<const char*> lookups;

protected:
    // Looks the names up while the definition is still being built, and only then makes the layer.
    // What each lookup gave goes into seen, so the number of entries also tells how often a layer
    // was built.
    KVUI_OBJECT* LoadLayerDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) override {
        for (const char* name : lookups) {
            const uint32_t atom = GetGlobalAtomTable()->Intern(name, false);
            seen.emplace_back(name, space.FindChild(atom, false));
        }
        KVUI_OBJECT* layer = CreateLayerFromDefinition(space, definition);
        if (layer == nullptr) return nullptr;
        for (uint32_t i = 0; i < definition.cellCount; ++i) {
            // Copies only the cells whose value is a name. These are the ones the binding after
            // the file has to deal with, and the other cells do not matter to the tests.
            if (definition.cells[i].value.GetType() == VT_ATOM) layer->SetAttr(definition.cells[i].atom, definition.cells[i].value);
        }
        return layer;
    }
};

TEST_F(UiLoadingTest, ADefinitionThatLooksUpItsOwnNameWhileBuiltGetsNoObject) {
    auto looking = std::make_unique<LOOKING_SCREEN>();
    // Kept as a plain pointer because the screen pointer takes over ownership two lines below and
    // knows only the base type. It stays good as long as the screen does.
    LOOKING_SCREEN* builder = looking.get();
    builder->lookups = {"panel", "inner"};
    screen = std::move(looking);
    device.Write("ui/self.ui", "<LAYER panel><T inner/></LAYER>");
    ASSERT_EQ(Load("ui\\self.ui", false), 0);

    DYNAMIC_OBJECT* panel = Lookup("panel");
    ASSERT_NE(panel, nullptr);
    // Each run of the builder adds one entry per lookup, so two entries for two names mean a
    // single run. A lookup that began building the same definition again would leave more.
    ASSERT_EQ(builder->seen.size(), 2u) << "built once";
    EXPECT_EQ(builder->seen[0].second, nullptr) << "its own name";
    EXPECT_EQ(builder->seen[1].second, nullptr) << "a name declared inside it";
    EXPECT_EQ(CountNamed("panel", KVUI_LAYER::KIND), 1);
}

TEST_F(UiLoadingTest, ALayerAttributeNamingALaterObjectIsBoundAfterTheFile) {
    screen = std::make_unique<LOOKING_SCREEN>();
    for (const char* attribute : {"NEXT", "MISSING", "CONTEXT"}) Atom(attribute);   // attribute names are known words
    // "pick" builds the layer at once; "later" does not exist yet.
    device.Write("ui/bind.ui",
                 "<LAYER panel NEXT=later MISSING=nowhere CONTEXT=SELF/><VAR pick=panel/><VAR later=5/>");
    ASSERT_EQ(Load("ui\\bind.ui", false), 0);

    // Found without a lookup because the variable "pick" names the layer and had it built during
    // reading. "later" came after it in the file, so NEXT cannot have been bound at that moment.
    auto* panel = dynamic_cast<KVUI_LAYER*>(Own("panel"));
    ASSERT_NE(panel, nullptr) << "built while the file was read";
    const VARIANT* next = panel->FindAttr(Atom("NEXT"));
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->GetType(), VT_OBJECT);
    // The attribute must hold the object filed as "later" itself. That shows the binding was made
    // up after the whole file was read.
    EXPECT_EQ(next->GetObject(), Own("later"));
    // A name nothing answers, and a context name, stay names.
    const VARIANT* missing = panel->FindAttr(Atom("MISSING"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetType(), VT_ATOM);
    const VARIANT* context = panel->FindAttr(Atom("CONTEXT"));
    ASSERT_NE(context, nullptr);
    // SELF is given its meaning where it is used, so the binding after the file must not turn it
    // into a fixed object.
    EXPECT_EQ(context->GetType(), VT_ATOM);
}

TEST_F(UiLoadingTest, DictAndListDefinitionsBecomeDataObjectsWithTheirNamesBound) {
    MakeScreen();
    for (const char* word : {"size", "colour", "link", "missing", "extra", "depth", "first", "second", "third", "odd"}) {
        Atom(word);   // attribute names are known words
    }
    device.Write("ui/data.ui",
                 "<dict sizes size=3 colour=\"red\" link=target missing=nowhere>"
                 "<field extra=4/><dict inner depth=2/></dict>"
                 "<list order first=1 second=target><item third=3/><dict depth=5/><VAR odd=1/></list>"
                 "<VAR target=7/>");
    ASSERT_EQ(Load("ui\\data.ui", false), 0);
    DYNAMIC_OBJECT* target = Own("target");
    ASSERT_NE(target, nullptr);

    auto* sizes = dynamic_cast<PROPERTY_OBJECT*>(Lookup("sizes"));
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(Lookup("sizes"), sizes) << "built once";
    // The result of GetProperty is not looked at, so a property that is not there leaves the value
    // as it was constructed. The type checks below depend on seeing exactly what was stored.
    const auto read = [](DYNAMIC_OBJECT* object, const char* name) {
        VARIANT value;
        object->GetProperty(Atom(name), value);
        return value;
    };
    EXPECT_EQ(read(sizes, "size").AsInt(), 3);
    VARIANT colour = read(sizes, "colour");
    CSTRING colourText;
    colour.ToString(colourText);
    EXPECT_STREQ(colourText.GetText(), "red");
    colour.Clear();
    VARIANT link = read(sizes, "link");
    ASSERT_EQ(link.GetType(), VT_OBJECT);
    // "target" is declared last in the file, after the dict that names it, and the link still
    // leads to that very object.
    EXPECT_EQ(link.GetObject(), target) << "a name becomes the object it names";
    link.Clear();
    EXPECT_EQ(read(sizes, "missing").GetType(), VT_ATOM) << "a name nothing answers stays a name";
    EXPECT_EQ(read(sizes, "extra").AsInt(), 4) << "a field's attributes are the dict's";
    VARIANT inner = read(sizes, "inner");
    ASSERT_EQ(inner.GetType(), VT_OBJECT);
    // The nested dict is stored in the outer one under its own name, which is why it can be read
    // like any other property.
    EXPECT_EQ(read(inner.GetObject(), "depth").AsInt(), 2);
    inner.Clear();

    auto* order = dynamic_cast<ARRAY_OBJECT*>(Lookup("order"));
    ASSERT_NE(order, nullptr);
    // Counted out: first and second are two items, the item element adds third, the nested dict is
    // the fourth and the VAR child the fifth. Attributes lose their names here and are found by
    // position only.
    ASSERT_EQ(order->GetCount(), 5);
    VARIANT_ARRAY& items = order->GetItems();
    EXPECT_EQ(items[0].AsInt(), 1);
    ASSERT_EQ(items[1].GetType(), VT_OBJECT);
    EXPECT_EQ(items[1].GetObject(), target);
    EXPECT_EQ(items[2].AsInt(), 3) << "an item's attributes are the list's items";
    ASSERT_EQ(items[3].GetType(), VT_OBJECT);
    EXPECT_EQ(read(items[3].GetObject(), "depth").AsInt(), 5);
    // The child keeps its place as an empty value instead of being dropped, so the positions of
    // later items would not shift.
    EXPECT_EQ(items[4].GetType(), VT_NIL) << "a child that makes no data object";
}

TEST_F(UiLoadingTest, LayerTypesComeFromTheTypeAttribute) {
    MakeScreen();
    CopyFixture("lazy_definitions.ui", "ui/lazy.ui");
    ASSERT_EQ(Load("ui\\lazy.ui", false), 0);
    // The second "panel" (no TYPE) came without override and is ignored.
    EXPECT_NE(dynamic_cast<SOLID_UI_LAYER*>(Lookup("panel")), nullptr);
    EXPECT_NE(dynamic_cast<VECTOR_LAYER*>(Lookup("plain")), nullptr);
    EXPECT_EQ(Lookup("numbered"), nullptr);
}

TEST_F(UiLoadingTest, AStateRunsItsScriptBeforeItsFieldsAndTakesReplacementsUntilBuilt) {
    MakeScreen();
    // Without a script host the state's script cannot run, and the attribute checked below would
    // say nothing about the order.
    if (screen->GetScriptHost() == nullptr) GTEST_SKIP() << "no script host in this build";
    CopyFixture("lazy_definitions.ui", "ui/lazy.ui");
    ASSERT_EQ(Load("ui\\lazy.ui", false), 0);
    auto* first = dynamic_cast<KVUI_STATE*>(Lookup("first"));
    ASSERT_NE(first, nullptr);
    // The script defines a table under the name this field uses. If the fields were set first, the
    // attribute would still be the bare name.
    const VARIANT* seen = first->FindAttr(Atom("seen"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->GetType(), VT_OBJECT) << "the script's table, not the bare name";
    // "second" was replaced under override before it was built.
    auto* second = dynamic_cast<KVUI_STATE*>(Lookup("second"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->FindAttr(Atom("OTHER")), nullptr);
}

TEST_F(UiLoadingTest, AMissingOptionalFileAnswersTen) {
    MakeScreen();
    EXPECT_EQ(Load("ui\\absent.ui", true), 10);
}

// A folder named with characters beyond Latin-1 (a skin "меню") is found:
// the wide path reaches the description reader as UTF-8.
TEST_F(UiLoadingTest, AFileIsFoundWhateverTheCharactersOfItsFolder) {
    MakeScreen();
    const char* folders[] = {"plain", "\xC3\x9F", "\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8E", "\xE6\x97\xA5"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(folders[i]);
        // All files go into the same screen, so each one declares a variable of its own. A shared
        // name would be found from an earlier folder even if a later file had not been read.
        const std::string name = "found" + std::to_string(i);
        device.Write(std::string(folders[i]) + "/800_480/ui/found.ui", "<VAR " + name + "=1/>");
        EXPECT_EQ(Load(std::string(folders[i]) + "\\800_480\\ui\\found.ui", true), 0);
        EXPECT_NE(Lookup(name.c_str()), nullptr);
    }
}

TEST_F(UiLoadingTest, LoadingLogsItsDurationOnKvui) {
    // Must exist before the file is loaded, because it only sees lines written while it is alive.
    test_support::LOG_CAPTURE log("kvui");
    MakeScreen();
    device.Write("ui/small.ui", "<state only/>");
    ASSERT_EQ(Load("ui\\small.ui", false), 0);
    EXPECT_EQ(log.Count("kvui", 3, "kvuiscreen loading finished: took"), 1) << log.Dump();
}

TEST_F(UiLoadingTest, LoadUiReadsTheMainFileAndFilesTheActiveStateVariable) {
    MakeScreen();
    device.Write("skin1/ui/mergebox.ui", "<state main/><state other/>");
    EXPECT_TRUE(screen->LoadUi());
    EXPECT_EQ(screen->GetLoadResult(), 0);
    EXPECT_STREQ(screen->SCENE_RENDERER::GetName().GetText(), "mergebox");
    DYNAMIC_OBJECT* active = Own("vActiveState");
    ASSERT_NE(active, nullptr);
    // The namespace has to hold the state manager's own variable, not a copy, so that what the
    // manager sets is what a name lookup finds.
    EXPECT_EQ(active, screen->GetStateManager().GetActiveStateVariable());

    screen->StartFirstState("other");
    ASSERT_NE(screen->GetStateManager().GetCurrentState(), nullptr);
    EXPECT_STREQ(screen->GetStateManager().GetCurrentState()->GetName(), "other");
    // No state has this name, so the start falls back to the default, the first state of the file.
    // "other" is current at this point, which shows that the old state is not simply kept.
    screen->StartFirstState("nowhere");
    EXPECT_STREQ(screen->GetStateManager().GetCurrentState()->GetName(), "main") << "the default state";
    screen->GetStateManager().Close();
}

TEST_F(UiLoadingTest, AStartStateVariableWinsOverTheNamedState) {
    MakeScreen();
    device.Write("ui/start.ui", "<state main/><state chosen/><VAR START_STATE=chosen/>");
    ASSERT_EQ(Load("ui\\start.ui", false), 0);
    // "main" is both the name asked for and the default of the file, so "chosen" can only have
    // come from the START_STATE variable.
    screen->StartFirstState("main");
    ASSERT_NE(screen->GetStateManager().GetCurrentState(), nullptr);
    EXPECT_STREQ(screen->GetStateManager().GetCurrentState()->GetName(), "chosen");
    screen->GetStateManager().Close();
}

TEST_F(UiLoadingTest, SchemeFilesComeFromTheirFoldersAndMayBeMissing) {
    MakeScreen();
    device.Write("skin5/mergebox_scheme.ui", "<state fromScheme/>");
    screen->ReloadSchemeFile(5);
    // No file exists for kind 6. The call must still return, and the ask recorded below shows that
    // the file was looked for.
    screen->ReloadSchemeFile(6);
    EXPECT_NE(Lookup("fromScheme"), nullptr);
    EXPECT_EQ(FOLDER_THEMES::asked.back(), "skin6\\scheme.ui");
    EXPECT_NE(std::find(FOLDER_THEMES::asked.begin(), FOLDER_THEMES::asked.end(), "skin5\\mergebox_scheme.ui"),
              FOLDER_THEMES::asked.end());
}

TEST_F(UiLoadingTest, SchemeFileNamesFollowTheUiName) {
    struct CASE {
        const char* uiName;
        int32_t kind;
        const char* asked;
    };
    const CASE cases[] = {
        {"mergebox", 5, "skin5\\mergebox_scheme.ui"},
        {"main", 5, "skin5\\main_scheme.ui"},
        {"startlang", 5, "skin5\\main_scheme.ui"},
        {"startlang", 6, "skin6\\scheme.ui"},
        {"mergebox", 6, "skin6\\scheme.ui"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.uiName) + " " + std::to_string(c.kind));
        // Dropped first because make_unique builds the new screen before the assignment releases
        // the old one, so without this line two screens would exist for a moment.
        screen.reset();
        screen = std::make_unique<KVUI_SCREEN>(c.uiName);
        // Cleared after the screen is built, so that the last ask can only come from the reload
        // below.
        FOLDER_THEMES::asked.clear();
        screen->ReloadSchemeFile(c.kind);
        ASSERT_FALSE(FOLDER_THEMES::asked.empty());
        EXPECT_EQ(FOLDER_THEMES::asked.back(), c.asked);
    }
}

TEST_F(UiLoadingTest, AMissingSchemeFileLeavesTheLoaderAsItWas) {
    MakeScreen();
    device.Write("skin1/ui/mergebox.ui", "<state main/>");
    ASSERT_TRUE(screen->LoadUi());
    UI_PARSER* loader = UI_SCRIPT_CONTEXT::GetCurrentLoader();
    ASSERT_NE(loader, nullptr);
    screen->ReloadSchemeFile(5);
    screen->ReloadSchemeFile(6);
    // Reading a scheme file uses a loader too, so the one from the main file has to be current
    // again afterwards, even when there was nothing to read. The load result must stay that of the
    // main file as well.
    EXPECT_EQ(UI_SCRIPT_CONTEXT::GetCurrentLoader(), loader);
    EXPECT_EQ(screen->GetLoadResult(), 0);
    // The same check with a file that exists: its state is found, and the loader of the main file
    // is still the current one.
    device.Write("skin6/scheme.ui", "<state schemed/>");
    screen->ReloadSchemeFile(6);
    EXPECT_NE(Lookup("schemed"), nullptr);
    EXPECT_EQ(UI_SCRIPT_CONTEXT::GetCurrentLoader(), loader);
}

TEST_F(UiLoadingTest, AThemeChangeReadsBothSchemeFilesAgain) {
    MakeScreen();
    device.Write("skin1/ui/mergebox.ui", "<state main/>");
    ASSERT_TRUE(screen->LoadUi());
    // Written only after LoadUi, so "themed" and "common" can become known only through the
    // reading that the event causes.
    device.Write("skin5/mergebox_scheme.ui", "<state themed/>");
    device.Write("skin6/scheme.ui", "<state common/>");
    FOLDER_THEMES::asked.clear();
    const uint8_t reloadCss = 1;
    THEME_CHANGED_EVENT::Fire(THEME_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &reloadCss);
    // Exactly two asks in this order: the file named after the UI first, the common one second.
    // Comparing the whole list also catches a file that is read twice.
    EXPECT_EQ(FOLDER_THEMES::asked, (std::vector<std::string>{"skin5\\mergebox_scheme.ui", "skin6\\scheme.ui"}));
    EXPECT_NE(Lookup("themed"), nullptr);
    EXPECT_NE(Lookup("common"), nullptr);
    EXPECT_EQ(GetCurrentScreen(), screen.get());
}

TEST_F(UiLoadingTest, TheFrameTimerAndTheTickListenerLiveInTheConnectionList) {
    // Holds the thread server for the whole test, as the timer list and the pacer read below
    // belong to its main thread. It is given back in the last line, after the screen is gone.
    SERVICE_OBJECT* threads = repository_->GetService(ITHREAD_SERVER::NAME());
    ASSERT_NE(GetThreadServer(), nullptr);
    auto* main = static_cast<MAIN_THREAD*>(GetThreadServer()->GetMainThread());
    ASSERT_NE(main, nullptr);
    // The loop must exist before the screen loads its UI: the frame timer and the tick listener
    // are registered with it.
    main->CreateLoop();
    const TIMER_LIST& timers = main->GetLoop()->GetTimers()->GetFrameAlignedList();
    const FRAME_PACER& pacer = *main->GetMainLoop()->GetFramePacer();
    MakeScreen();
    // Taken after the screen is made but before LoadUi, so the difference of one comes from
    // loading the UI alone. timers is a reference and shows later changes without being fetched
    // again.
    const uint32_t before = timers.count;
    const int32_t listenersBefore = pacer.GetListenerCount();
    device.Write("skin1/ui/mergebox.ui", "<state main/>");
    ASSERT_TRUE(screen->LoadUi());
    EXPECT_EQ(timers.count, before + 1);
    EXPECT_EQ(pacer.GetListenerCount(), listenersBefore + 1) << "the logic ticks' listener";
    screen->ReleaseUi();
    // The counts are compared only after the screen has gone, while the loop they belong to still
    // exists.
    screen.reset();
    EXPECT_EQ(timers.count, before) << "clearing the list ends the timer";
    EXPECT_EQ(pacer.GetListenerCount(), listenersBefore) << "and the listener";
    repository_->ReleaseService(ITHREAD_SERVER::NAME(), threads);
}

// Script environments: the functions that make states and observers, and
// how UI names look from scripts.
class ScriptEnvironmentTest : public UiLoadingTest {
protected:
    void Start() {
        MakeScreen();
        // Gives null when the namespace has no script environment, so a test should check context
        // before calling Run.
        context = dynamic_cast<UI_SCRIPT_CONTEXT*>(Global()->GetEnvironment());
    }
    // Runs the text in the environment of the screen's namespace and answers whether it ran
    // without an error. It says nothing about what the script's own calls returned.
    bool Run(const std::string& text) { return context->RunBuffer(text.data(), int32_t(text.size()), "test", false); }
    // Turns a script global into text for comparison: 5 gives "5", a table gives "table", userdata
    // and functions give "other". The raw read sees only what is stored in the environment's
    // table, not names that a lookup would supply. As this overload would hide the namespace
    // getter of the same name, the using line below brings that one back.
    std::string Global(const char* name, UI_SCRIPT_CONTEXT* in = nullptr) {
        const LuaObject value = (in != nullptr ? in : context)->GetEnvironment().RawGetField(name);
        if (value.IsNil()) return "nil";
        if (value.IsNumber()) return std::to_string(value.GetInteger());
        if (value.IsString()) return static_cast<const char*>(value.GetStringData());
        if (value.IsTable()) return "table";
        return "other";
    }
    using UiLoadingTest::Global;
    // Does not build a waiting definition, and a child of another type also gives null.
    KVUI_STATE* State(const char* name) { return dynamic_cast<KVUI_STATE*>(Own(name)); }
    // Answers -1 for a missing state as well as for a missing attribute, so a failed creation
    // shows up as a wrong number and not as a crash. Tests should therefore not use -1 as a value.
    int32_t IntAttr(KVUI_STATE* state, const char* name) {
        const VARIANT* value = state != nullptr ? state->FindAttr(Atom(name)) : nullptr;
        return value != nullptr ? value->AsInt() : -1;
    }

    UI_SCRIPT_CONTEXT* context = nullptr;
};

TEST_F(ScriptEnvironmentTest, CreateStateMakesReplacesOrRefuses) {
    Start();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(Run("alpha = createState('Alpha', {X = 1})"));
    KVUI_STATE* alpha = State("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(IntAttr(alpha, "X"), 1);
    EXPECT_EQ(screen->GetDefaultState(), Atom("Alpha"));

    // Given a state instead of a name, the call changes that state and returns it. The new
    // attribute is added to the old ones: Y becomes 2 while X stays 1.
    ASSERT_TRUE(Run("same = createState('-replace-', Alpha, {Y = 2}) == Alpha"));
    EXPECT_EQ(CountNamed("Alpha", KVUI_STATE::KIND), 1) << "no second Alpha";
    EXPECT_EQ(State("Alpha"), alpha);
    EXPECT_EQ(IntAttr(alpha, "Y"), 2);
    EXPECT_EQ(IntAttr(alpha, "X"), 1);

    struct CASE {
        const char* script;
        const char* name;
    };
    const CASE refused[] = {
        {"createState({X = 1}, 'Beta')", "Beta"},
        {"createState('Gamma', {}, 5)", "Gamma"},
        {"createState('Delta', 'Alpha')", "Delta"},
        {"r = createState('-replace-', {X = 3})", nullptr},
    };
    for (const CASE& c : refused) {
        SCOPED_TRACE(c.script);
        const int32_t before = Global()->GetChildCount();
        // The script itself runs through: a refused call returns without raising an error. The
        // refusal shows only in the unchanged number of children.
        EXPECT_TRUE(Run(c.script));
        EXPECT_EQ(Global()->GetChildCount(), before);
        if (c.name != nullptr) {
            EXPECT_EQ(Own(c.name), nullptr);
        }
    }
    // The last refused call carried X = 3 but no state to change. The 1 shows that it did not fall
    // on Alpha.
    EXPECT_EQ(IntAttr(alpha, "X"), 1);
    ASSERT_TRUE(Run("createState('Epsilon')"));
    EXPECT_NE(State("Epsilon"), nullptr);
    // Epsilon was made later by name alone, which is enough to create a state but not to take over
    // the default.
    EXPECT_EQ(screen->GetDefaultState(), Atom("Alpha")) << "the first named state stays the default";
}

TEST_F(ScriptEnvironmentTest, AFiledStateKeepsTheDefaultFromCreateState) {
    Start();
    device.Write("ui/states.ui", "<state filed/>");
    ASSERT_EQ(Load("ui\\states.ui", false), 0);
    ASSERT_TRUE(Run("createState('Later')"));
    // The state from the file has not been built, yet its name already holds the default, so a
    // state made by a script afterwards does not replace it.
    EXPECT_EQ(screen->GetDefaultState(), Atom("filed"));
}

TEST_F(ScriptEnvironmentTest, UiVariablesAreObjectsAsGlobalsAndValuesThroughUi) {
    Start();
    device.Write("ui/vars.ui", "<VAR speed=5/>");
    ASSERT_EQ(Load("ui\\vars.ui", false), 0);
    // type() gives a text, so these globals hold "nil" as a string. An unset global would also
    // read "nil" through the helper, which is why the run itself is asserted.
    ASSERT_TRUE(Run("plain = type(speed); value = ui.speed; seenLua = type(lua); seenGlobal = type(global)"));
    EXPECT_EQ(Global("plain"), "userdata");
    EXPECT_EQ(Global("value"), "5");
    EXPECT_EQ(Global("seenLua"), "nil");
    EXPECT_EQ(Global("seenGlobal"), "nil");
    ASSERT_TRUE(Run("ui.speed = 9"));
    auto* speed = dynamic_cast<UI_VARIABLE*>(Own("speed"));
    ASSERT_NE(speed, nullptr);
    // The write through ui goes into the variable's value. The object filed under the name stays
    // the same variable.
    EXPECT_EQ(speed->GetValue().AsInt(), 9);
}

TEST_F(ScriptEnvironmentTest, ObserverSetsItsPropertiesAndClosingANestedEnvironmentRemovesItsTable) {
    Start();
    ASSERT_TRUE(Run("o = observer({VALUE = 3})"));
    EXPECT_EQ(Global("o"), "other");
    // The nested namespace puts its table into the parent's environment under its own name. The
    // test has the only reference, so the Release below closes it and the name must be gone again.
    auto* nested = new KVUI_GLOBAL_NAMESPACE(*Global(), Atom("inner"));
    EXPECT_EQ(Global("inner"), "table");
    nested->Release();
    EXPECT_EQ(Global("inner"), "nil");
}

// Builds a property object for every `userlist` node it is given, none
// for one with a "broken" attribute, and remembers each node's tag and
// number of children.
class RECORDING_USERLISTS : public IUSERLISTMODEL {
public:
    DYNAMIC_OBJECT_REF CreateUserList(const PARSE_NODE& node) override {
        int32_t children = 0;
        // Nodes lie in one flat run, each followed by its descendants, so the first child is the
        // next node and a sibling comes after the child's whole subtree. For a list with two plain
        // rows the walk goes to node + 1, then node + 2, and counts 2.
        for (const PARSE_NODE* child = node.descendants != 0 ? &node + 1 : nullptr; child != nullptr;
             child = child->HasNextSibling() ? child + child->descendants + 1 : nullptr) {
            ++children;
        }
        // Recorded before the check for "broken", so an attempt that yields no object is counted
        // too. The test relies on this for its second entry.
        built.push_back({node.tag, children});
        const uint32_t broken = GetGlobalAtomTable()->Intern("broken", false);
        for (uint32_t i = 0; i < node.cellCount; ++i) {
            if (node.cells[i].atom == broken) return DYNAMIC_OBJECT_REF();
        }
        auto* list = new PROPERTY_OBJECT();
        // Takes its own reference before the one from new is released; the other way round the
        // list would be destroyed before it could be returned.
        DYNAMIC_OBJECT_REF held(list);
        list->Release();
        return held;
    }
    std::unique_ptr<IMODEL> CreateListModel(const char*, int32_t) override { return nullptr; }
    VALUE_KIND* FindValueType(const char*, int32_t) override { return nullptr; }
    bool RegisterValueType(VALUE_KIND*, const char*, bool) override { return false; }

    struct BUILT {
        uint32_t tag;
        int32_t children;
    };
    static std::vector<BUILT> built;
};
std::vector<RECORDING_USERLISTS::BUILT> RECORDING_USERLISTS::built;

class RECORDING_USERLISTS_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RECORDING_USERLISTS(); }
};
RECORDING_USERLISTS_FACTORY g_userlistsFactory;

// A named `userlist` waits like any definition for its first lookup, then
// the list service builds it from its node and the namespace files it under
// its name; a nameless one is never built, and a node the service makes
// nothing of leaves the name unresolved.
TEST_F(UiLoadingTest, AUserlistDefinitionIsBuiltByTheListServiceOnItsFirstLookup) {
    const IMPL_ENTRY lists{&g_userlistsFactory, &IUSERLISTMODEL::NAME(), "RECORDING_USERLISTS", 0};
    repository_->RegisterImplementations(&executable_, &lists, 1);
    repository_->RegisterFactories(&lists, 1);
    repository_->PreferImplementation(IUSERLISTMODEL::NAME(), "RECORDING_USERLISTS");
    // The list is static and this service is registered in the test, not in SetUp, so nothing else
    // empties it.
    RECORDING_USERLISTS::built.clear();
    MakeScreen();
    device.Write("ui/lists.ui",
                 "<userlist fruits name=\"str\" rank=\"int\"><row name=\"apple\" rank=2/><row name=\"pear\"/></userlist>\n"
                 "<userlist x=\"int\"><row x=1/></userlist>\n"
                 "<userlist failing broken=1/>\n");
    ASSERT_EQ(Load("ui\\lists.ui", false), 0);
    EXPECT_TRUE(RECORDING_USERLISTS::built.empty()) << "nothing is built before it is looked up";

    DYNAMIC_OBJECT* fruits = Lookup("fruits");
    ASSERT_NE(fruits, nullptr);
    // The service returned an object without a name, so the name must have been set when the
    // namespace filed it.
    EXPECT_EQ(fruits->GetNameAtom(), Atom("fruits"));
    EXPECT_EQ(Own("fruits"), fruits);
    EXPECT_EQ(Lookup("fruits"), fruits);
    ASSERT_EQ(RECORDING_USERLISTS::built.size(), 1u) << "built once";
    EXPECT_EQ(RECORDING_USERLISTS::built[0].tag, GetDescriptionAtoms().userlist);
    EXPECT_EQ(RECORDING_USERLISTS::built[0].children, 2);

    EXPECT_EQ(Lookup("failing"), nullptr);
    // One entry for "fruits" and one for the failed attempt. The list without a name cannot be
    // looked up and adds none.
    EXPECT_EQ(RECORDING_USERLISTS::built.size(), 2u) << "the nameless list is never built";
}

// Turns the expected exit code 10 into 42 and every other code into 1, so a different failure
// cannot pass for the right one. _Exit ends the process at once, without running destructors or
// exit handlers.
void ExitWithCode(int32_t code) { std::_Exit(code == 10 ? 42 : 1); }

TEST_F(UiLoadingTest, AMissingRequiredFileEndsTheProgram) {
    // In this style the child process starts the test program again and runs this test from its
    // beginning, instead of going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The failed load writes the UI error log beside the current folder.
    testing_support::TempCurrentFolder folder;
    MakeScreen();
    // The child leaves with 42 only through the callback. If Load came back, the 0 at the end of
    // the block would fail the check.
    EXPECT_EXIT(
        {
            test_support::LOG_CAPTURE capture("");
            SetExitCallback(&ExitWithCode);
            Load("ui\\absent.ui", false);
            std::_Exit(0);
        },
        testing::ExitedWithCode(42), "");
}

// Every rule of the group and its nested groups gets the evaluation bits
// of rules a change switched on (applied in full by the next restyle).
void SwitchRulesOn(CSS_RULE_GROUP& group) {
    for (int32_t i = 0; i < group.GetRuleCount(); ++i) group.GetRule(i).SetEvaluationBits(3);
    for (int32_t i = 0; i < group.GetChildCount(); ++i) SwitchRulesOn(group.GetChild(i));
}

// The style sheets are applied again over all layers: a layer of the old
// display's size follows the display, a smaller one keeps its size; the
// class rule's width comes back, a disabled element's ":disabled" rule
// matches during the walk (its state stored in its description) and the
// state is cleared afterwards; the purge leaves the switched-on rules as
// ordinary ones, which a restyle no longer writes. A theme change applies
// the rules again too.
TEST_F(UiLoadingTest, RestylingAppliesTheRulesAgainAndFullDisplayLayersFollowTheDisplay) {
    screen_test::ELEMENT_LINK_SCOPE link;
    MakeScreen();
    ICSSPARSER* sheets = screen->GetStyleSheets();
    ASSERT_NE(sheets, nullptr);
    CopyFixture("restyle.ui", "ui/restyle.ui");
    ASSERT_EQ(Load("ui\\restyle.ui", false), 0);
    gui->width = 800;
    gui->height = 480;
    // Brings the screen to 800 by 480 first. This is the old display size against which the layers
    // are compared when the display changes below.
    screen->Restyle();
    ASSERT_EQ(screen->GetScreenWidth(), 800);

    auto* full = static_cast<KVUI_LAYER*>(Lookup("full"));
    auto* small = static_cast<KVUI_LAYER*>(Lookup("small"));
    ASSERT_NE(full, nullptr);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(full->GetGraphicLayer(), nullptr);
    // Exactly the size of the display, which is what marks this layer as one that follows it. The
    // 100 by 100 of the other layer must come through the change untouched.
    full->GetGraphicLayer()->SetSize(800, 480);
    small->GetGraphicLayer()->SetSize(100, 100);
    // Two elements described as the element factory describes them: one
    // of the class, one disabled.
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* wideNode = nodes.Append();
    wideNode->tag = Atom("N");
    ParseNode_AddCell(*wideNode, Atom("CLASS"))->value.SetAtom(Atom("wide"));
    PARSE_NODE* disabledNode = nodes.Append();
    disabledNode->tag = Atom("N");
    auto* wide = new COMMON(full);
    full->AddChild(wide);
    wide->SetDescriptionNode(wideNode);
    auto* disabled = new COMMON(full);
    full->AddChild(disabled);
    disabled->SetDescriptionNode(disabledNode);
    // Done after the description node is set, since the state used for matching is kept in that
    // node during the walk.
    disabled->Disable();

    CSS_CONTEXT parts{};
    sheets->GetParts(parts);
    // Only rules switched on here write their values during the next restyle. Without this call
    // the widths and heights checked below would not be set.
    SwitchRulesOn(parts.facade->GetRootGroup());
    gui->width = 1024;
    gui->height = 600;
    screen->Restyle();
    EXPECT_EQ(full->GetGraphicLayer()->GetSize().width, 1024);
    EXPECT_EQ(full->GetGraphicLayer()->GetSize().height, 600);
    EXPECT_EQ(small->GetGraphicLayer()->GetSize().width, 100);
    EXPECT_EQ(small->GetGraphicLayer()->GetSize().height, 100);
    EXPECT_EQ(wide->w, 250);
    // -1 is the height of an element that was never given one. The enabled element must not
    // receive the 33 that the disabled one gets.
    EXPECT_EQ(wide->h, -1) << "the disabled rule is not the enabled element's";
    EXPECT_EQ(disabled->h, 33);
    EXPECT_EQ(disabledNode->state, 0) << "the walk's CSS state is cleared";

    // A value that no rule sets. If the restyle still applied the class rule, it would be 250
    // again.
    wide->w = 5;
    screen->Restyle();
    EXPECT_EQ(wide->w, 5) << "after the purge the rule is an ordinary one again";

    // The restyle before has switched the rules back, so they are switched on once more to make
    // the effect of the theme change visible.
    SwitchRulesOn(parts.facade->GetRootGroup());
    screen->OnThemeChanged();
    EXPECT_EQ(wide->w, 250);
    // The elements point to nodes that are local to this test, while the layer lives on in the
    // screen. They have to go before the nodes do.
    full->ReleaseChildren();
}

}  // namespace
}  // namespace ui_loading_test

namespace ui_loading_test {
namespace {

// An observer that starts with the file has all its attributes when it
// starts, whichever order they were written in.
TEST_F(ScriptEnvironmentTest, AStartingObserverRunsItsHandlerWhateverTheAttributeOrder) {
    Start();
    ASSERT_NE(context, nullptr);
    CopyFixture("observer_start_order.ui", "ui/order.ui");
    ASSERT_EQ(Load("ui\\order.ui", false), 0);
    // The names are script globals. "1" means the observer's handler ran while the file was
    // loaded, and "silent" must still be unset.
    const std::pair<const char*, const char*> expected[] = {
        {"start_first", "1"},
        {"start_last", "1"},
        {"unnamed_first", "1"},
        {"started_first", "1"},
        {"silent", "nil"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(Global(name), value) << name;
}

// The screen on the program's main thread, whose frame pacer counts a fake
// clock that the test moves on.
class ScriptTicksTest : public ScriptEnvironmentTest {
protected:
    class COUNTING_TICKS : public TICK_LISTENER {
    public:
        explicit COUNTING_TICKS(int32_t* ticks) : ticks_(ticks) {}
        // Adds up the ticks in the payload instead of counting calls, because one pacing step may
        // deliver several ticks at once.
        void Invoke(const TICK_PAYLOAD* payload) override { *ticks_ += payload->ticks; }
        bool IsBoundTo(const void*) const override { return false; }

    private:
        int32_t* ticks_;
    };

    void SetUp() override {
        // The fake clock stands before the base fixture is built and goes after it is torn down,
        // so none of the fixture's work runs on a different clock.
        clock_ = std::make_unique<thread_test::FAKE_CLOCK>(1000000);
        ScriptEnvironmentTest::SetUp();
    }
    void TearDown() override {
        // The listener is ended while the main thread still exists, then the thread server is
        // given back, then the screen goes. threads_ stays null in a test that never started the
        // main thread.
        counter_.Reset(2);
        if (threads_ != nullptr) repository_->ReleaseService(ITHREAD_SERVER::NAME(), threads_);
        ScriptEnvironmentTest::TearDown();
        clock_.reset();
    }
    // The main thread with its loop, and the screen with its UI: its frame
    // timer and its listener of logic ticks are registered.
    MAIN_THREAD* StartOnMainThread() {
        threads_ = repository_->GetService(ITHREAD_SERVER::NAME());
        auto* main = static_cast<MAIN_THREAD*>(GetThreadServer()->GetMainThread());
        // The loop has to be there before LoadUi, which registers the frame timer and the listener
        // of logic ticks with it.
        main->CreateLoop();
        Start();
        device.Write("skin1/ui/mergebox.ui", "<state main/>");
        EXPECT_TRUE(screen->LoadUi());
        return main;
    }

    std::unique_ptr<thread_test::FAKE_CLOCK> clock_;
    SERVICE_OBJECT* threads_ = nullptr;
    CALLBACK_HOLDER counter_;
};

// A delayed call of a script waits for its number of logic ticks, however
// many frames the screen draws meanwhile: many frames to a tick, or a frame
// every 200 ms that the pacer turns into 10 ticks or more.
TEST_F(ScriptTicksTest, DelayedCallsCountLogicTicksNotFrames) {
    MAIN_THREAD* main = StartOnMainThread();
    ASSERT_NE(context, nullptr);
    FRAME_PACER* pacer = main->GetMainLoop()->GetFramePacer();
    // Runs on through both cases, so each case works with the difference from its own starting
    // count.
    int32_t ticks = 0;
    // Before the screen's own listener, in the same pacing step.
    counter_ = main->AddTickListener(new COUNTING_TICKS(&ticks),
                                     TICK_LISTENER_SPEC{0, TICK_LISTENER_SPEC::KEEP_WHEN_MINIMIZED, 100}, 0, nullptr);
    // In ticks, not milliseconds or frames. Both cases must keep to this number although their
    // frame rates differ widely.
    constexpr int32_t DELAY = 25;
    const struct {
        const char* what;
        uint32_t stepMs;          // fake time between pacing steps
        int32_t framesPerStep;    // frames the screen's frame timer runs meanwhile
        bool moreFramesThanTicks;
    } cases[] = {
        {"frames faster than ticks", 5, 10, true},
        {"frames slower than ticks", 200, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run("fired = 0 doDelayed(" + std::to_string(DELAY) + ", function() fired = 1 end)"));
        const int32_t ticksAtStart = ticks;
        int32_t ticksBefore = ticks;
        int32_t frames = 0;
        // Ends as soon as the script's function has run. The limit on the steps makes a call that
        // never fires end in the assertion below and not in an endless loop.
        for (int step = 0; step < 10000 && Global("fired") == "0"; ++step) {
            // Remembers the count before this step. After the loop it tells how many ticks had
            // passed when the call had not yet fired.
            ticksBefore = ticks;
            clock_->Advance(c.stepMs);
            for (int32_t i = 0; i < c.framesPerStep; ++i, ++frames) {
                // Draws the frames without moving the clock between them. If delays counted
                // frames, the first case would fire after 25 frames, in its third step.
                screen->Tick(TIMER_PAYLOAD{uint32_t(clock_->Now()), 1, nullptr});
            }
            // Turns the time gained in this step into logic ticks and hands them to the listeners,
            // the test's counter and the screen's own.
            pacer->Tick(clock_->Now(), false);
        }
        ASSERT_EQ(Global("fired"), "1");
        // A step may bring many ticks, so the exact one cannot be seen, only that 25 was reached
        // within the last step. With 10 ticks to a step the call fires in the third: 20 before it,
        // 30 after.
        EXPECT_LT(ticksBefore - ticksAtStart, DELAY) << "the call came late";
        EXPECT_GE(ticks - ticksAtStart, DELAY) << "the call came early";
        // Makes sure the case really was what its name says, since the other two checks could also
        // pass with equal numbers of frames and ticks.
        EXPECT_EQ(frames > ticks - ticksAtStart, c.moreFramesThanTicks)
            << frames << " frames, " << ticks - ticksAtStart << " ticks";
    }
}

// A script error in anything the UI calls is logged on "lua" at level 1 as
// "error when calling lua function : <message>": the state handlers of the
// UI file, a handler a script set as a function, and a script function an
// expression calls by name. The UI goes on: the state still switches.
TEST_F(ScriptEnvironmentTest, ScriptErrorsOfHandlersAndCallsReachTheLog) {
    Start();
    ASSERT_NE(context, nullptr);
    device.Write("skin1/ui/mergebox.ui",
                 "<state main init='error(\"init boom\")' enter='error(\"enter boom\")' "
                 "exit='error(\"exit boom\")'/>\n"
                 "<state other/>\n");
    ASSERT_TRUE(screen->LoadUi());
    // Only defined here. The error comes when the last case calls it by name from an expression.
    ASSERT_TRUE(Run("function fails() error('named boom') end"));
    KVUI_STATE_MANAGER& states = screen->GetStateManager();
    // Looked up, so that the definitions are built.
    KVUI_STATE* main = dynamic_cast<KVUI_STATE*>(Lookup("main"));
    KVUI_STATE* other = dynamic_cast<KVUI_STATE*>(Lookup("other"));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(other, nullptr);
    // The cases build on one another: the second leaves the state that the first entered, and the
    // third goes back to it with a new handler. They must keep this order.
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<const char*> booms;
    } cases[] = {
        {"the handlers of the state switched to", [&] { states.SwitchState(main); },
         {"enter boom", "init boom"}},
        {"the exit handler of the state left", [&] { states.SwitchState(other); }, {"exit boom"}},
        {"a handler the script set as a function",
         [&] {
             // Replaces only the enter handler written in the file. The init handler stays and
             // runs again on this second entry, so "init boom" is expected once more.
             EXPECT_TRUE(Run("main.prop.enter = function() error('set boom') end"));
             states.SwitchState(main);
         },
         {"set boom", "init boom"}},
        {"a function an expression calls by name", [&] { EXPECT_TRUE(Run("_escript('fails()')()")); },
         {"named boom"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so that lines from an earlier one are not counted again.
        test_support::LOG_CAPTURE log("lua");
        c.act();
        std::vector<std::string> logged;
        for (const test_support::LOGGED& line : log.Lines()) {
            const std::string prefix = "error when calling lua function : ";
            if (line.channel != "lua" || line.level != 1 || line.text.compare(0, prefix.size(), prefix) != 0) continue;
            // Lua puts the place of the error before the text, so the message is what follows the
            // last colon and space: "init boom" from a line ending in ": init boom". The messages
            // themselves must not contain that pair.
            const size_t boom = line.text.rfind(": ");
            logged.push_back(boom == std::string::npos ? line.text : line.text.substr(boom + 2));
        }
        EXPECT_EQ(logged, std::vector<std::string>(c.booms.begin(), c.booms.end())) << log.Dump();
    }
    // The third case switched to this state and the last one switches nothing, so it is current
    // although its enter and init handlers both failed.
    EXPECT_EQ(states.GetCurrentState(), main);
}

}  // namespace
}  // namespace ui_loading_test
