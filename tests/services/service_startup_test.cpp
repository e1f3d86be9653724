// The services as the program starts them: the registry's hooks create the
// icon and resource managers at First, the icons are read at Startup and
// the descriptions at ContentReady, and their models are found by path.
#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/ipower_manager.h"
#include "kvcore/interface/iresource_manager.h"
#include "tests/services/support/service_fixture.h"

#include <cstring>
#include <string>

namespace services_test {
namespace {

// Walks the whole registry and checks the entries it knows by name, passing over others. The
// holder's text is the service name as an expression, such as "IICON_MANAGER::NAME()", not the
// string that expression yields.
TEST(ServiceRegistrationTest, TheManagersAreRegisteredWithAStartUpHook) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    int found = 0;
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        if (std::strcmp(entry.name, "ICON_MANAGER") == 0) {
            EXPECT_STREQ(entry.holder->text, "IICON_MANAGER::NAME()");
            EXPECT_EQ(entry.flags, 2);
            ++found;
        } else if (std::strcmp(entry.name, "RESOURCE_MANAGER") == 0) {
            EXPECT_STREQ(entry.holder->text, "IRESOURCE_MANAGER::NAME()");
            EXPECT_EQ(entry.flags, 2);
            ++found;
        } else if (std::strcmp(entry.name, "THEME_MANAGER") == 0) {
            EXPECT_STREQ(entry.holder->text, "ITHEME_MANAGER::NAME()");
            EXPECT_EQ(entry.flags, 2);
            ++found;
        } else if (std::strcmp(entry.name, "POWER_MANAGER") == 0) {
            EXPECT_STREQ(entry.holder->text, "IPOWER_MANAGER::NAME()");
            EXPECT_EQ(entry.flags, 2);
            ++found;
        } else if (std::strcmp(entry.name, "STD_POWERMGMT_PROVIDER") == 0) {
            EXPECT_STREQ(entry.holder->text, "IPOWERMGMT_PROVIDER::NAME()");
            EXPECT_EQ(entry.flags, 3);
            ++found;
        } else if (std::strcmp(entry.name, "FILE_RESOURCE_PROVIDER") == 0) {
            EXPECT_STREQ(entry.holder->text, "FILE_RESOURCE_PROVIDER::NAME()");
            EXPECT_EQ(entry.flags, 2);
            ++found;
        }
    }
    // The checks in the loop run only for entries that are present, so a missing one would fail
    // none of them. The count is what reports it: six names, each expected once.
    EXPECT_EQ(found, 6);
}

class ServiceStartupTest : public ServiceTest {
protected:
    // The flag is set before the base set-up runs, so that the set-up already sees it.
    void SetUp() override {
        withStartupJob_ = true;
        ServiceTest::SetUp();
    }
};

TEST_F(ServiceStartupTest, ThePowerManagerIsMadeAtStartUpAndPublishesPower) {
    // The setting has to be in place before the director starts, because the manager is made
    // during the walk.
    AddConfig("[power]\nbacklight_day_default=70\n");
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_PREPARE_FOR_UI));
    // Peeks rather than gets, as the test asks whether start-up has already made the manager. The
    // reference is still given back.
    SERVICE_OBJECT* power = repository_->PeekService(IPOWER_MANAGER::NAME());
    EXPECT_NE(power, nullptr);
    repository_->ReleaseService(IPOWER_MANAGER::NAME(), power);
    IMODEL* day = FindModel(MODEL_KIND_INT, "power.backlight_day");
    ASSERT_NE(day, nullptr);
    // The configured 70 has come through to the published model, which shows that the manager read
    // its settings and not only that it exists.
    EXPECT_EQ(static_cast<INT_MODEL*>(day)->Get(), 70);
    IMODEL* setting = FindModel(MODEL_KIND_INT, "power.current_setting");
    ASSERT_NE(setting, nullptr);
    // For the shutdown command and the battery percentage only their presence under the path and
    // kind is checked, not a value.
    EXPECT_NE(FindModel(MODEL_KIND_CALL, "power.set_shutdown_timer"), nullptr);
    EXPECT_NE(FindModel(MODEL_KIND_INT, "power.battery_percent"), nullptr);
}

// Runs the real start-up order over files written beforehand, then looks at each manager through
// the repository or a model path. The test calls no load method itself, so whatever it finds was
// loaded by the phases passed on the way to PrepareForUI.
TEST_F(ServiceStartupTest, TheWalkLoadsIconsAtStartupAndDescriptionsAtContentReady) {
    WriteApp("config/icons/sys/day.icon", "day.bmp 2\n");
    // Not used by the icon part: this is the file that the "file" lookup at the end must find in
    // the theme folder.
    WriteApp("ui/logo.bmp", "logo");
    WriteApp("i18n/description/route.tmpl", "Distance %DIST%");
    std::string dsc = "\xFF\xFE";
    // Builds UTF-16 text after the byte order mark FF FE by adding a zero byte to each character,
    // which is enough for plain ASCII.
    for (char c : std::string("route_info;route;%DIST%|12 km\n")) {
        dsc.push_back(c);
        dsc.push_back('\0');
    }
    WriteContent("description/route.dsc", dsc);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_PREPARE_FOR_UI));

    // Made by the hooks: the lookups find the instances that loaded.
    IICON_MANAGER* icons = static_cast<IICON_MANAGER*>(repository_->GetService(IICON_MANAGER::NAME()));
    ASSERT_NE(icons, nullptr);
    // The name comes from the path below the icons folder without its extension: sys/day.icon is
    // found as "SYS/Day", so case does not matter.
    const int32_t day = icons->GetIconIndex(Utf8("SYS/Day"));
    EXPECT_GE(day, 0);
    repository_->ReleaseService(IICON_MANAGER::NAME(), icons);
    ILIST_MODEL* list = static_cast<ILIST_MODEL*>(FindModel(MODEL_KIND_LIST, "screen.icons"));
    ASSERT_NE(list, nullptr);
    // One icon file with one line gives one entry in the published list.
    EXPECT_EQ(list->GetSize(), 1);

    CALL_MODEL* command = static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, "other.get_description"));
    ASSERT_NE(command, nullptr);
    // Two empty slots, the id in slot 0 and the answer in slot 1. The caller reads slot 1 only
    // after Invoke, and a missing text there ends the test.
    VARIANT_ARRAY stack;
    stack.AddEmpty();
    stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 2, -1);
    args.SetWString(0, Wide("route_info"));
    command->Invoke(args);
    WSTRING text;
    ASSERT_TRUE(args.GetWString(1, text));
    // "%DIST%" in route.tmpl is replaced by the "12 km" of the route_info line, so both files were
    // found and joined.
    EXPECT_EQ(Narrow(text), "Distance 12 km");

    // The theme list was built at ContentReady and the built-in default
    // applied at PrepareForUI; "file" resources open through the theme's
    // folders (here the default theme path "ui").
    ILIST_MODEL* themes = static_cast<ILIST_MODEL*>(FindModel(MODEL_KIND_LIST, "screen.theme.list"));
    ASSERT_NE(themes, nullptr);
    // No theme is written by this test, so the single entry is the built-in default, and it is the
    // current one at index 0.
    EXPECT_EQ(themes->GetSize(), 1);
    EXPECT_EQ(themes->GetCurrentIndex(), 0);
    IRESOURCE_MANAGER* resources =
        static_cast<IRESOURCE_MANAGER*>(repository_->GetService(IRESOURCE_MANAGER::NAME()));
    ASSERT_NE(resources, nullptr);
    // The identifier names no folder; "ui/logo.bmp" is found because the lookup goes through the
    // theme path.
    EXPECT_TRUE(resources->Exists(Utf8("file://logo.bmp")));
    repository_->ReleaseService(IRESOURCE_MANAGER::NAME(), resources);
}

}  // namespace
}  // namespace services_test
