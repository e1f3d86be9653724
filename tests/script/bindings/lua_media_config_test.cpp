// The "media" configuration tree from the base file, the theme's file and
// the configured file.
#include "config/hierarchical_config.h"
#include "basic/implementation_registry.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "tests/kvcore/paths_only_theme_manager.h"
#include "script/bindings/lua_media_config.h"
#include "tests/script/bindings/app_root_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::LOG_CAPTURE;

// Checks how LoadMediaConfiguration fills the "media" tree, by writing markup files to the
// fixture's device and reading volumes back through the configuration server. A fixture test
// writes its files, loads, then compares both the captured "lua" log and the tree. The theme's
// file takes part once UseThemeManager has put the double into the repository, because the
// double's ResolvePath names the folder. The last test needs no fixture and looks the loader up
// among the start-up hooks.
const INTERFACE_NAME& ThemeManagerName() {
    static const INTERFACE_NAME holder("ITHEME_MANAGER::NAME()");
    return holder;
}

// Answers every file name of folder kind 2 inside "skin/night".
class FAKE_THEME_MANAGER : public PATHS_ONLY_THEME_MANAGER {
public:
    bool InitPaths(const WSTRING&) override { return false; }
    void ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) override {
        const std::u16string folder = u"skin\\night\\";
        const std::u16string file(name.GetText(), static_cast<size_t>(name.GetLength()));
        // With kind 2 the name "media.xml" becomes "skin\night\media.xml", which matches the file
        // that the first test writes below /app. Another kind gives an empty path.
        out = kind == 2 ? WSTRING::ConstructCopy((folder + file).c_str()) : WSTRING();
    }
};

class FAKE_THEME_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_THEME_MANAGER(); }
};
// Has static storage, so the address that UseThemeManager puts into its entry stays good after
// that function returns and through the fixture's tear-down.
FAKE_THEME_FACTORY g_themeFactory;

std::string Markup(const std::string& groups) {
    // Widens the text char by char, one UTF-16 unit for each, so groups must be plain ASCII.
    return testing_support::Utf16Le(u"<config>" + std::u16string(groups.begin(), groups.end()) + u"</config>", true);
}

class LuaMediaConfig : public script_bindings_test::AppRootTest {
protected:
    void Boot() override {
        AppRootTest::Boot();
        server_ =
            static_cast<IHIERARCHICAL_CONFIG_SERVER*>(repository_->GetService(IHIERARCHICAL_CONFIG_SERVER::NAME()));
        ASSERT_NE(server_, nullptr);
    }
    void Shutdown() override {
        // The server goes back before the base class shuts down, while repository_ can still take
        // it. The null check covers a Boot that failed, and the reset keeps a second Shutdown from
        // releasing twice.
        if (server_ != nullptr) repository_->ReleaseService(IHIERARCHICAL_CONFIG_SERVER::NAME(), server_);
        server_ = nullptr;
        AppRootTest::Shutdown();
    }

    void UseThemeManager() {
        const IMPL_ENTRY entry{&g_themeFactory, &ThemeManagerName(), "FAKE_THEME_MANAGER", 2};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        repository_->PreferImplementation(ThemeManagerName(), "FAKE_THEME_MANAGER");
    }

    std::string Volume(const char* group) {
        HIERARCHICAL_CONFIG* media = server_->Find(CSTRING::ConstructLiteral("media"));
        if (media == nullptr) return "<no tree>";
        return media
            ->GetNarrowString(media->GetNode(CSTRING()), CSTRING::ConstructCopy(group),
                              CSTRING::ConstructLiteral("volume"), CSTRING::ConstructLiteral("<none>"))
            .GetText();
    }

    IHIERARCHICAL_CONFIG_SERVER* server_ = nullptr;
};

TEST_F(LuaMediaConfig, WithoutTheBaseFileTheThemesFileStillFillsTheTree) {
    UseThemeManager();
    device_.Write("/app/skin/night/media.xml", Markup("<group name=\"speech\" volume=\"7\"/>"));
    LOG_CAPTURE log("lua");
    LoadMediaConfiguration(nullptr);
    // Compares the whole log: the missing base file gives one message, and loading goes on to the
    // theme's file.
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"MediaConfig init error: config\\media.xml open failed."});
    EXPECT_EQ(Volume("speech"), "7");
}

TEST_F(LuaMediaConfig, LaterFilesLoadIntoTheSameTree) {
    device_.Write("/app/config/media.xml",
                  Markup("<group name=\"speech\" volume=\"1\"/><group name=\"beep\" volume=\"2\"/>"));
    device_.Write("/app/extra.xml", Markup("<group name=\"speech\" volume=\"9\" priority=\"3\"/>"));
    Configure("[sound]\nmedia_config=extra.xml\n");
    LOG_CAPTURE log("lua");
    LoadMediaConfiguration(nullptr);
    EXPECT_TRUE(log.Texts().empty()) << log.Dump();
    // The second file replaces the 1 of "speech" with 9, while "beep" keeps its 2 because
    // extra.xml does not name it.
    EXPECT_EQ(Volume("speech"), "9");
    EXPECT_EQ(Volume("beep"), "2");
}

TEST_F(LuaMediaConfig, AMissingConfiguredFileIsLoggedAndAnEmptySettingAddsNothing) {
    device_.Write("/app/config/media.xml", Markup("<group name=\"speech\" volume=\"1\"/>"));
    LOG_CAPTURE log("lua");
    LoadMediaConfiguration(nullptr);
    EXPECT_TRUE(log.Texts().empty()) << log.Dump();
    EXPECT_EQ(Volume("speech"), "1");
    Configure("[sound]\nmedia_config=gone.xml\n");
    LoadMediaConfiguration(nullptr);
    // The capture spans both loads, so this single message also proves that the first load,
    // without a setting, stayed silent.
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"MediaConfig init error: gone.xml open failed."});
}

TEST(LuaMediaConfigHook, RunsWithTheStartupHooks) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(PHASE_STARTUP, true);
    ASSERT_NE(registry, nullptr);
    // Counts matches instead of stopping at the first, so a hook registered twice fails as well as
    // one that is absent.
    int found = 0;
    for (uint32_t i = 0; i < registry->GetHookCount(); ++i) {
        const INIT_HOOK& hook = registry->GetHooks()[i];
        if (hook.function == &LoadMediaConfiguration) {
            ++found;
            EXPECT_EQ(hook.order, 102);
        }
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
