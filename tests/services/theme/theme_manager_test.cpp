/*
 * Checks how the theme manager finds, lists, selects and mounts themes, and how paths, config
 * layers and file resources follow from that choice. The usual order is InitPaths for the folders,
 * BuildThemeList for the built-in themes and the packages under skin, then ApplyStartTheme to
 * mount the configured one; later changes go through ChangeThemeTo, SetDayNightTheme or the call
 * models. The tests write packages and config into the fixture's file system and then look at
 * descriptors, models and file contents. The shared world_ records content reports and the calls
 * made during a switch, so tests that compare it depend on what ran before.
 */
#include "services/theme/theme_manager.h"

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/iresource_manager.h"
#include "kvcore/interface/isysconfig.h"
#include "filesys/file_stream.h"
#include "services/resources/file_resource_provider.h"
#include "tests/services/theme/theme_test_support.h"
#include "tests/support/log_capture.h"

#include <string>
#include <vector>

namespace services_test {
namespace theme_manager_test {
namespace {

std::string N(const std::u16string& text) { return U8(text); }

// A default theme has no file, so it shows up as an empty string in the expected lists.
std::vector<std::string> FileNames(THEME_MANAGER* themes) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < themes->GetThemeCount(); ++i) names.push_back(N(themes->GetTheme(i)->GetFileName()));
    return names;
}

std::string Resolve(THEME_MANAGER* themes, const std::string& name, int32_t kind) {
    WSTRING out;
    themes->ResolvePath(out, Wide(name), kind);
    return Narrow(out);
}

TEST_F(ThemeTest, InitPathsSetsTheFoldersAndFindsTheResolutionFolder) {
    test_support::LOG_CAPTURE log("theme_mgr");
    // The result only tells whether the resolution folder exists. The paths are set even when it
    // is false, as the checks below show.
    EXPECT_FALSE(Themes()->InitPaths(Wide("800_480")));
    EXPECT_EQ(N(Themes()->GetPaths().skinRoot), "ovu");
    EXPECT_EQ(N(Themes()->GetPaths().themePath), "ovu\\800_480");
    EXPECT_EQ(N(Themes()->GetPaths().commonPath), "ovu\\common");
    EXPECT_EQ(N(Themes()->GetPaths().addonPath), "ovu\\addons");
    EXPECT_EQ(log.Count("theme_mgr", 3, "Theme path:'ovu\\800_480'"), 1) << log.Dump();
    EXPECT_EQ(log.Count("theme_mgr", 3, "Theme common path:'ovu\\common'"), 1);
    EXPECT_EQ(log.Count("theme_mgr", 3, "Addons path:'ovu\\addons'"), 1);
    EXPECT_FALSE(Themes()->HasResolutionFolder(800, 480));
    device_.MakeFolder("/app/ovu/800_480");
    EXPECT_TRUE(Themes()->InitPaths(Wide("800_480")));
    EXPECT_TRUE(Themes()->HasResolutionFolder(800, 480));
    // The folder name is width, then height, so the same screen turned on its side does not match.
    EXPECT_FALSE(Themes()->HasResolutionFolder(480, 800));

    // A leading "~/" stands for the skin root, so "~/extra" becomes "ovu\\extra", while a plain
    // "x" is used as it is. The setting is applied by the next InitPaths.
    AddConfig("[interface]\naddons=~/extra\n");
    Themes()->InitPaths(Wide("800_480"));
    EXPECT_EQ(N(Themes()->GetPaths().addonPath), "ovu\\extra");
    AddConfig("[interface]\naddons=x\n");
    Themes()->InitPaths(Wide("800_480"));
    EXPECT_EQ(N(Themes()->GetPaths().addonPath), "x");
}

TEST_F(ThemeTest, ResolvePathByKind) {
    // Both keys name the same subfolder "t", which kinds 4, 5 and 7 add to the resolution folder.
    AddConfig("[interface]\ntheme=t\ntheme_day=t\n");
    Themes()->InitPaths(Wide("800_480"));
    struct CASE {
        int32_t kind;
        const char* name;
        const char* path;
    };
    // The kind picks the base folder. Kind 3 inserts "vga" after a leading skin root, whatever its
    // case or slash, or else puts it in front. In kind 5 "startlang" stands for the main scheme
    // and another name for that language's. In kind 7 the first character decides: "$" goes to the
    // common folder and "+" to the addons, with or without a slash after it. A name that starts
    // with "*" or contains a slash is left alone, but the prefixes are looked at first, as "+/x"
    // shows. An unknown kind gives an empty path.
    const CASE cases[] = {
        {0, "x", "ovu\\x"},
        {1, "x", "ovu\\800_480\\x"},
        {2, "x", "ovu\\common\\x"},
        {3, "x", "vga\\x"},
        {3, "ovu\\a", "ovu\\vga\\a"},
        {3, "OVU/a", "ovu\\vga\\a"},
        {4, "x", "ovu\\800_480\\t\\x"},
        {5, "startlang", "ovu\\800_480\\t\\main_scheme.ui"},
        {5, "STARTLANG", "ovu\\800_480\\t\\main_scheme.ui"},
        {5, "de", "ovu\\800_480\\t\\de_scheme.ui"},
        {6, "x", "ovu\\common\\scheme.ui"},
        {7, "", "ovu\\800_480\\t"},
        {7, "$x", "ovu\\common\\t\\x"},
        {7, "&x", "ovu\\800_480langspecx"},
        {7, "+/x", "ovu\\addons\\x"},
        {7, "+x", "ovu\\addons\\x"},
        {7, "*x", "*x"},
        {7, "a/b", "a/b"},
        {7, "x", "ovu\\800_480\\t\\x"},
        {8, "x", "ovu\\800_480\\x"},
        {9, "x", ""},
    };
    for (const CASE& c : cases) EXPECT_EQ(Resolve(Themes(), c.name, c.kind), c.path) << c.kind << " " << c.name;
    EXPECT_EQ(Narrow(Themes()->GetSkinPath(Wide("x"), 1)), "ovu\\800_480\\x");
}

TEST_F(ThemeTest, TheListHoldsTheBuiltInThemesAndThePackagesThatPass) {
    WritePackage("a.zip", "name=Alpha\nsupported_resolutions=800_480\n");
    WritePackage("b.gro", "name=Alpha\nsupported_resolutions=800_480\n");
    WritePackage("c.gro", "name=Gamma\nsupported_resolutions=800_480,400_240\n");
    WritePackage("d.zip", "name=b\nsupported_resolutions=800_480\n");
    WritePackage("e.zip", "name=Nores\n");
    WritePackage("f.zip", "name=Other\nsupported_resolutions=480_800\n");
    WritePackage("g.zip", "");
    // The built-in themes enter the list first. b.gro then falls out because a.zip already has the
    // name Alpha, and d.zip because its name is that of the built-in "b". e.zip names no
    // resolution, f.zip only the turned one, and g.zip has an empty description. c.gro passes
    // because one of its two resolutions matches.
    AddConfig("[interface]\nbuiltin_themes=a,b\n");
    Themes()->BuildThemeList(true);
    EXPECT_EQ(FileNames(Themes()), (std::vector<std::string>{"", "a", "b", "skin\\a.zip", "skin\\c.gro"}));
    ASSERT_EQ(Themes()->GetThemeCount(), 5);
    EXPECT_EQ(N(Themes()->GetTheme(0)->GetName()), "Default");
    EXPECT_TRUE(Themes()->GetTheme(0)->IsBuiltin());
    // The flag follows the kind of package: off for the ".zip", on for the ".gro".
    EXPECT_FALSE(Themes()->GetTheme(3)->archiveFlag);
    EXPECT_TRUE(Themes()->GetTheme(4)->archiveFlag);
    EXPECT_EQ(Themes()->GetList().GetSize(), 5);
    // Packages without a header block have no content id: nothing is
    // reported.
    EXPECT_TRUE(world_.reports.empty());
    // The vector holds the same descriptor pointers as GetTheme, in the same order.
    const std::vector<THEME_DESCRIPTOR*> list = Themes()->GetThemes();
    ASSERT_EQ(list.size(), 5u);
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i], Themes()->GetTheme(static_cast<int32_t>(i)));
}

// The block in front of a headed package's archive: signature, header id,
// timestamp, content id, little-endian.
std::string PackageBlock(uint32_t headerId, uint32_t timestamp, uint32_t contentId) {
    // The block is 16 bytes long: the four of the signature and three numbers of four bytes each.
    std::string block = "MBPH";
    for (uint32_t value : {headerId, timestamp, contentId}) {
        // Shifting writes the lowest byte first on any host; 4711, or 0x1267, becomes 67 12 00 00.
        for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return block;
}

TEST_F(ThemeTest, HeadedGroPackagesCarryTheirContentIdAndAreReportedWhetherTheyPassOrNot) {
    // The GUI's id and timestamp are set before the list is built, because compatibility is
    // checked while packages are being read.
    Themes()->SetGuiInfo(1234, 150);
    // The same header in front of a ".zip" archive gives no content id.
    WritePackage("a.zip", "name=Zipped\nsupported_resolutions=800_480\n", {}, PackageBlock(1, 1709208000, 4700));
    WritePackage("b.gro",
                 "name=Night\nsupported_resolutions=800_480\nversion=2.1\ncopyright=(c) Us\ncompatible=1234/100\n", {},
                 PackageBlock(1, 1709208000, 4711));
    WritePackage("c.gro", "name=Old\nsupported_resolutions=800_480\ncompatible=1234/200\n", {},
                 PackageBlock(1, 1600000000, 4712));
    WritePackage("d.gro", "name=Plain\nsupported_resolutions=800_480\n");
    Themes()->BuildThemeList(true);
    // The GUI's timestamp is 150. b.gro asks for at least 100 and is listed; c.gro asks for 200
    // and is left out.
    EXPECT_EQ(FileNames(Themes()), (std::vector<std::string>{"", "skin\\a.zip", "skin\\b.gro", "skin\\d.gro"}));
    struct Expected {
        int32_t contentId;
        const char* name;
        const char* fileName;
        int32_t incompatible;
        int32_t timestamp;
    };
    // Both headed packages are reported, with incompatible set to 1 for the one left out of the
    // list. The reported name has the version appended if there is one: "Night" with 2.1 becomes
    // "Night 2.1", while "Old" stays as it is.
    const Expected expected[] = {
        {4711, "Night 2.1", "skin\\b.gro", 0, 1709208000},
        {4712, "Old", "skin\\c.gro", 1, 1600000000},
    };
    ASSERT_EQ(world_.reports.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CONTENT_RECORD& report = world_.reports[i];
        EXPECT_EQ(report.kind, 0x61CB7118u);
        EXPECT_EQ(report.contentId, expected[i].contentId);
        EXPECT_EQ(std::string(report.name.GetText()), expected[i].name);
        EXPECT_EQ(Narrow(report.fileName), expected[i].fileName);
        EXPECT_EQ(report.incompatible, expected[i].incompatible);
        EXPECT_EQ(report.timestamp, expected[i].timestamp);
    }
    EXPECT_EQ(Narrow(world_.reports[0].copyright), "(c) Us");
    ASSERT_EQ(Themes()->GetThemeCount(), 4);
    // Index 1 is the ".zip", whose header is not evaluated, and 3 is the ".gro" without a header;
    // both have content id 0.
    EXPECT_EQ(Themes()->GetTheme(1)->contentId, 0);
    EXPECT_EQ(Themes()->GetTheme(2)->contentId, 4711);
    EXPECT_EQ(Themes()->GetTheme(2)->timestamp, 1709208000);
    EXPECT_EQ(Themes()->GetTheme(3)->contentId, 0);
}

TEST_F(ThemeTest, AnEmptyBuiltinSettingListsOnlyTheDefault) {
    Themes()->BuildThemeList(true);
    EXPECT_EQ(FileNames(Themes()), (std::vector<std::string>{""}));
}

TEST_F(ThemeTest, ScreenAndVersionChecks) {
    THEME_DESCRIPTOR theme(u"T", u"t.zip", false, 0);
    theme.resolutions = {u"800_480", u"400_240", u"800"};
    struct SCREEN {
        int32_t width;
        int32_t height;
        bool half;
        bool passes;
    };
    // With half set, both sides are halved in whole numbers before the lookup. 1600 by 960 becomes
    // 800_480 and passes, 1600 by 962 becomes 800_481 and fails, and 801 by 481 rounds down to
    // 400_240 and passes.
    const SCREEN screens[] = {{800, 480, false, true}, {480, 800, false, false}, {400, 240, false, true},
                              {800, 480, true, true},  {1600, 960, true, true}, {1600, 962, true, false}, {801, 481, true, true},
                              {0, 0, false, false}};
    for (const SCREEN& s : screens) {
        EXPECT_EQ(theme.SupportsScreen(s.width, s.height, s.half), s.passes) << s.width << "x" << s.height << s.half;
    }
    THEME_DESCRIPTOR only(u"T", u"t.zip", false, 0);
    only.resolutions = {u"800_480"};
    // Halving replaces the real size instead of adding a second try: 800 by 480 is looked up as
    // 400_240 alone, which is not in this list.
    EXPECT_FALSE(only.SupportsScreen(800, 480, true));
    // An entry without a height matches nothing, not even a screen of height 0.
    only.resolutions = {u"800"};
    EXPECT_FALSE(only.SupportsScreen(800, 0, false));

    struct VERSION_CASE {
        const char* compatible;
        const char* withRestart;
        int32_t cid;
        int32_t timestamp;
        bool passes;
        bool restart;
    };
    // "1234/100" asks for GUI id 1234 with a timestamp of at least 100: 150 passes and 50 fails.
    // An id that is not in the map, such as 99, fails too. A match in the second map passes but
    // asks for a restart. With a GUI id of 0, or without any demands in the package, there is
    // nothing to check.
    const VERSION_CASE versions[] = {
        {"1234/100", "", 1234, 150, true, false}, {"1234/100", "", 1234, 50, false, false},
        {"", "1234/100", 1234, 150, true, true},  {"1234/100", "", 0, 0, true, false},
        {"1234/100", "", 99, 150, false, false},  {"", "", 1234, 50, true, false},
    };
    for (const VERSION_CASE& v : versions) {
        // Each case gets a new descriptor, because the check leaves its error and restart flag in
        // it. The content id has to be set before the compatibility texts are parsed, or they are
        // not taken over.
        THEME_DESCRIPTOR package(u"P", u"p.gro", false, 0);
        package.contentId = 1234;
        package.ParseCompatibility(0, U16(v.compatible));
        package.ParseCompatibility(1, U16(v.withRestart));
        EXPECT_EQ(package.CheckVersion(v.cid, v.timestamp), v.passes) << v.compatible << v.withRestart << v.timestamp;
        EXPECT_EQ(package.IsCompatible(), v.passes);
        EXPECT_EQ(package.needsRestart, v.restart);
        EXPECT_EQ(N(package.GetError()), v.passes ? "" : "Version Error");
    }
    // Without a content id the maps stay empty.
    THEME_DESCRIPTOR plain(u"P", u"p.zip", false, 0);
    plain.ParseCompatibility(0, u"1234/100");
    EXPECT_TRUE(plain.CheckVersion(1234, 50));

    // A GUI id of 0 is published as an empty text and not as "0"; the timestamp is published
    // either way.
    Themes()->SetGuiInfo(0, 5);
    EXPECT_EQ(std::string(static_cast<CSTRING_VALUE_MODEL*>(FindModel(MODEL_KIND_CSTRING, "screen.theme.gui_cid"))
                              ->Get()
                              .GetLength() > 0
                              ? "x"
                              : ""),
              "");
    EXPECT_EQ(static_cast<INT_MODEL*>(FindModel(MODEL_KIND_INT, "screen.theme.gui_timestamp"))->Get(), 5);
    Themes()->SetGuiInfo(42, 7);
    EXPECT_STREQ(static_cast<CSTRING_VALUE_MODEL*>(FindModel(MODEL_KIND_CSTRING, "screen.theme.gui_cid"))->Get().GetText(),
                 "42");
}

TEST_F(ThemeTest, TheStartThemeFollowsTheConfiguration) {
    AddConfig("[interface]\ntheme=old\n");
    EXPECT_EQ(N(Themes()->GetConfiguredTheme()), "");
    WritePackage("a.zip", "name=Alpha\nsupported_resolutions=800_480\n");
    Themes()->BuildThemeList(false);
    // The day theme was empty: the first theme of usedfor 0.
    EXPECT_EQ(N(Themes()->GetDayTheme()), "");
    EXPECT_EQ(N(Themes()->GetNightTheme()), "");
    // The name is not in the list, so ApplyStartTheme falls back to the built-in default, whose
    // file name is empty.
    Themes()->SetDayNightTheme(Wide("unknown"), false);
    Themes()->ApplyStartTheme();
    EXPECT_EQ(N(Themes()->GetConfiguredTheme()), "");
    ASSERT_NE(Themes()->GetCurrentTheme(), nullptr);
    EXPECT_TRUE(Themes()->GetCurrentTheme()->IsBuiltin());
}

TEST_F(ThemeTest, ChooseDefaultThemePrefersTheUsedforOfTheMode) {
    // The text is split at bars into name, file and usedfor. Without a file part the file name
    // stays empty. The last part counts only as a plain number: "2" is taken, but "1|" and "x"
    // give 0.
    Themes()->AddBuiltinTheme(u"Plain");
    Themes()->AddBuiltinTheme(u"N|night|2");
    Themes()->AddBuiltinTheme(u"D|day|1|");
    Themes()->AddBuiltinTheme(u"Z|zero|x");
    EXPECT_EQ(FileNames(Themes()), (std::vector<std::string>{"", "night", "day", "zero"}));
    EXPECT_EQ(Themes()->GetTheme(1)->GetUsedFor(), 2);
    EXPECT_EQ(Themes()->GetTheme(2)->GetUsedFor(), 0);
    EXPECT_EQ(Themes()->GetTheme(3)->GetUsedFor(), 0);
    // One theme is marked with 2, so it becomes the night theme. None is marked with 1, so the day
    // theme falls to the first theme with 0, "Plain", whose file name is empty.
    Themes()->ChooseDefaultTheme(2);
    EXPECT_EQ(N(Themes()->GetNightTheme()), "night");
    Themes()->ChooseDefaultTheme(1);
    EXPECT_EQ(N(Themes()->GetDayTheme()), "");
}

// Starts each test with a.zip mounted as the day theme and b.zip set for the night. Both packages
// hold ovu/a.txt with different contents, so reading that file tells which one is mounted.
class ThemeSwitchTest : public ThemeTest {
protected:
    void SetUp() override {
        ThemeTest::SetUp();
        WritePackage("a.zip", "name=Alpha\nsupported_resolutions=800_480\n", {{"ovu/a.txt", "from a"}});
        WritePackage("b.zip", "name=Beta\nsupported_resolutions=800_480\nneeds_reload_css=1\n", {{"ovu/a.txt", "from b"}});
        WritePackage("r.zip", "name=Restart\nsupported_resolutions=800_480\nneeds_restart=1\n");
        // The settings must be in place before the paths, the list and the start theme are set up,
        // since those steps read them.
        AddConfig("[interface]\ntheme_day=skin\\a.zip\ntheme_night=skin\\b.zip\n");
        Themes()->InitPaths(Wide("800_480"));
        Themes()->BuildThemeList(false);
        Themes()->ApplyStartTheme();
        // Drops the calls made while the start theme was applied, so that a test sees only those
        // of its own switch.
        world_.calls.clear();
    }
};

TEST_F(ThemeSwitchTest, SwitchingMountsTheNewPackageAndReloadsAroundTheEvent) {
    test_support::LOG_CAPTURE log("theme_mgr");
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from a");
    EXPECT_EQ(N(Themes()->GetConfiguredTheme()), "skin\\a.zip");

    // Choosing the theme already in use counts as success but does nothing: no unload, no reload
    // and no event.
    EXPECT_TRUE(Themes()->ChangeThemeTo(u"skin\\a.zip"));
    EXPECT_EQ(log.Count("theme_mgr", 3, "ChangeThemeTo:  Already using that theme"), 1) << log.Dump();
    EXPECT_TRUE(world_.calls.empty());
    EXPECT_EQ(log.Count("Theme Unloaded"), 0);

    log.Clear();
    EXPECT_TRUE(Themes()->ChangeThemeTo(u"skin\\b.zip"));
    // The count is 2 because the closing message begins with the same words and is matched as
    // well.
    EXPECT_EQ(log.Count("theme_mgr", 3, "Change theme to: skin\\b.zip"), 2) << log.Dump();
    EXPECT_EQ(log.Count("theme_mgr", 3, "Theme Unloaded"), 1);
    EXPECT_EQ(log.Count("theme_mgr", 3, "Change theme to: skin\\b.zip  FINISHED"), 1);
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from b");
    EXPECT_EQ(N(Themes()->GetConfiguredTheme()), "skin\\b.zip");
    EXPECT_EQ(Narrow(static_cast<ISYSCONFIG*>(sysConfig_)->GetString(Wide("interface"), Wide("theme"), WSTRING())),
              "skin\\b.zip");
    // The order matters: purge and reload come before the event, so its listeners already meet the
    // new theme, and what they let go of is purged and freed afterwards.
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"purge", "reload", "event 1", "purge", "free 2147483647"}));
    EXPECT_EQ(Themes()->GetList().GetCurrentIndex(), Themes()->FindTheme(u"skin\\b.zip"));

    world_.calls.clear();
    // A package with needs_restart=1 asks for the restart and does not go through the purge,
    // reload and event of a normal switch.
    EXPECT_TRUE(Themes()->ChangeThemeTo(u"skin\\r.zip"));
    EXPECT_EQ(world_.calls, (std::vector<std::string>{"restart 1"}));
}

TEST_F(ThemeSwitchTest, APackageThatCannotBeOpenedLeavesThePreviousThemeMounted) {
    // The file is spoilt after the list was built, so the descriptor is still found and the switch
    // fails only on opening the package. The old package must then still be readable and the
    // configured name unchanged.
    device_.Write("/content/skin/b.zip", "not a zip");
    EXPECT_FALSE(Themes()->ChangeThemeTo(u"skin\\b.zip"));
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from a");
    EXPECT_EQ(N(Themes()->GetConfiguredTheme()), "skin\\a.zip");
}

TEST_F(ThemeSwitchTest, TheIconOfADescriptorFollowsItsUsedfor) {
    IICON_MANAGER* icons = static_cast<IICON_MANAGER*>(repository_->GetService(IICON_MANAGER::NAME()));
    ASSERT_NE(icons, nullptr);
    ICON_ENTRY entry;
    entry.file = CSTRING::ConstructCopy("x.bmp");
    const int32_t day = icons->RegisterIcon(CSTRING::ConstructCopy("sys/schemetype_day"), &entry, 1);
    const int32_t night = icons->RegisterIcon(CSTRING::ConstructCopy("sys/schemetype_night"), &entry, 1);
    // The list was built in SetUp, before these icons were registered, so the descriptors have to
    // look them up again.
    Themes()->UpdateThemeNames();
    for (int32_t i = 0; i < Themes()->GetThemeCount(); ++i) {
        THEME_DESCRIPTOR* theme = Themes()->GetTheme(i);
        // Only usedfor 1 gets the day icon; the other values, 0 included, get the night icon.
        EXPECT_EQ(theme->GetIcon(), theme->GetUsedFor() == 1 ? day : night) << N(theme->GetFileName());
    }
    Themes()->SetDayNightTheme(Wide("skin\\b.zip"), false);
    // usedfor combines 1 for day and 2 for night. b.zip was already the night theme and is now the
    // day theme too, so it has 3 and keeps the night icon.
    EXPECT_EQ(Themes()->GetTheme(Themes()->FindTheme(u"skin\\b.zip"))->GetUsedFor(), 3);
    EXPECT_EQ(Themes()->GetTheme(Themes()->FindTheme(u"skin\\b.zip"))->GetIcon(), night);
    repository_->ReleaseService(IICON_MANAGER::NAME(), icons);
}

TEST_F(ThemeSwitchTest, TheChangeThemeCommandSetsTheDayThemeByDefault) {
    CALL_MODEL* command = static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, "screen.theme.change_theme"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetRequiredArgCount(), 1);
    VARIANT_ARRAY stack;
    // The stack needs an entry for each argument before CALL_ARGS can set it.
    stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 1, -1);
    args.SetWString(0, Wide("skin\\b.zip"));
    // Without a second argument the day theme is meant. It is day, so the new theme is also
    // mounted at once.
    command->Invoke(args);
    EXPECT_EQ(N(Themes()->GetDayTheme()), "skin\\b.zip");
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from b");
    // A night theme in day mode is only stored.
    Themes()->SetDayNightTheme(Wide("skin\\a.zip"), true);
    EXPECT_EQ(N(Themes()->GetNightTheme()), "skin\\a.zip");
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from b");
    // These models give the themes' display names, not the file names that the getters return.
    EXPECT_EQ(Narrow(static_cast<WSTRING_VALUE_MODEL*>(FindModel(MODEL_KIND_WSTRING, "screen.theme.day_theme_name"))->Get()),
              "Beta");
    EXPECT_EQ(Narrow(static_cast<WSTRING_VALUE_MODEL*>(FindModel(MODEL_KIND_WSTRING, "screen.theme.night_theme_name"))->Get()),
              "Alpha");
}

TEST_F(ThemeSwitchTest, NightModeSwitchesAfterTheFirstEvent) {
    // The first event does not switch the theme even though it reports night. Only after a change
    // to day and back does the night theme get mounted.
    SetNight(true);
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from a");
    SetNight(false);
    SetNight(true);
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from b");
    EXPECT_TRUE(Themes()->IsNight());
    // In night mode a new day theme is only stored.
    Themes()->SetDayNightTheme(Wide("skin\\r.zip"), false);
    EXPECT_EQ(N(Themes()->GetDayTheme()), "skin\\r.zip");
    EXPECT_EQ(ReadApp("ovu/a.txt"), "from b");
    // r.zip has taken over the day mark 1, and b.zip keeps 2 for the night. a.zip, the day theme
    // before, must have lost its mark, or two themes would claim the day.
    for (int32_t i = 0; i < Themes()->GetThemeCount(); ++i) {
        THEME_DESCRIPTOR* theme = Themes()->GetTheme(i);
        const std::string file = N(theme->GetFileName());
        const int32_t expected = file == "skin\\r.zip" ? 1 : file == "skin\\b.zip" ? 2 : 0;
        EXPECT_EQ(theme->GetUsedFor(), expected) << file;
    }
}

TEST_F(ThemeSwitchTest, ChangeWillRestartAsksTheThemeAndTheCurrentOne) {
    VARIANT_ARRAY stack;
    stack.AddEmpty();
    stack.AddEmpty();
    // The arguments span two stack entries: the file name goes into the first, and the answer is
    // read from the second after the call.
    CALL_ARGS args(&stack, 0, 2, -1);
    args.SetWString(0, Wide("skin\\r.zip"));
    CALL_MODEL* command = static_cast<CALL_MODEL*>(FindModel(MODEL_KIND_CALL, "screen.theme.change_will_restart"));
    ASSERT_NE(command, nullptr);
    command->Invoke(args);
    bool restart = false;
    ASSERT_TRUE(args.GetBool(1, restart));
    EXPECT_TRUE(restart);
    args.SetWString(0, Wide("skin\\b.zip"));
    command->Invoke(args);
    // restart still holds true from the first call, so reading false here shows that the second
    // call wrote its own answer.
    ASSERT_TRUE(args.GetBool(1, restart));
    EXPECT_FALSE(restart);
}

TEST_F(ThemeTest, SkinLayersPerOrientationMode) {
    // The layers all set the same key, so the value that is read shows which was applied last: the
    // theme folder wins over the common one, and brandcfg over skincfg.
    const std::string key = "[interface]\nwho=";
    WriteApp("ovu/common/skincfg.ini", key + "common skin\n");
    WriteApp("ovu/common/brandcfg.ini", key + "common brand\n");
    WriteApp("ovu/800_480/skincfg.ini", key + "theme skin\n");
    WriteApp("ovu/800_480/brandcfg.ini", key + "theme brand\n");
    WriteApp("ovu/800_480/skincfg_m2.ini", key + "theme skin 2\n");
    // The layers are looked for in the theme and common folders, so the paths must be known before
    // loading.
    Themes()->InitPaths(Wide("800_480"));
    ISYSCONFIG* config = static_cast<ISYSCONFIG*>(sysConfig_);
    auto who = [config]() { return Narrow(config->GetString(Wide("interface"), Wide("who"), Wide("none"))); };
    Themes()->LoadSkinConfigLayers();
    EXPECT_EQ(who(), "theme brand");
    // The mode is changed before the event, whose handler reloads the layers without another call
    // from the test. The file with the suffix _m2 then overrides those without one, even the
    // theme's brandcfg.
    world_.mode = 2;
    ORIENTATION_CHANGED_EVENT::Fire(ORIENTATION_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &world_.mode);
    EXPECT_EQ(who(), "theme skin 2");
    // The same mode again loads nothing.
    WriteApp("ovu/800_480/brandcfg_m2.ini", key + "theme brand 2\n");
    Themes()->LoadSkinConfigLayers();
    EXPECT_EQ(who(), "theme skin 2");
}

TEST_F(ThemeSwitchTest, FileResourcesOpenThemeFilesThenTheBasePath) {
    WriteApp("ovu/800_480/x.bmp", "theme file");
    WriteApp("base/y.bmp", "base file");
    // With an empty theme name no subfolder is added, so x.bmp is looked for directly in the
    // resolution folder.
    AddConfig("[interface]\ntheme=\n");
    IRESOURCE_MANAGER* resources = static_cast<IRESOURCE_MANAGER*>(repository_->GetService(IRESOURCE_MANAGER::NAME()));
    // The provider is fetched before the first read and held until the last, although the test
    // itself only checks that it exists.
    SERVICE_OBJECT* provider = repository_->GetService(FILE_RESOURCE_PROVIDER::NAME());
    ASSERT_NE(provider, nullptr);
    resources->SetBasePath(Wide("base"));
    auto read = [resources](const char* identifier) {
        // Resolve hands over the stream, so the pointer frees it here. The text "<null>" keeps a
        // failed lookup apart from a file that opens but is empty.
        std::unique_ptr<FILE_STREAM> stream(resources->Resolve(CSTRING::ConstructCopy(identifier)));
        if (!stream) return std::string("<null>");
        char buffer[64];
        const int32_t got = stream->Read(buffer, sizeof(buffer));
        return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    };
    // Kind 8 would skip the theme subfolder; kind 7 with a theme without a
    // night folder uses none either.
    EXPECT_EQ(read("file://x.bmp"), "theme file");
    // y.bmp is not in the theme folder, so this is the fallback to the base path.
    EXPECT_EQ(read("file://y.bmp"), "base file");
    // From the base folder this path would lead to the existing base/y.bmp, so the null comes from
    // the step up in the path and not from an absent file. Exists has to give the same answer as
    // Resolve.
    EXPECT_EQ(read("file://../base/y.bmp"), "<null>");
    EXPECT_TRUE(resources->Exists(CSTRING::ConstructCopy("file://y.bmp")));
    EXPECT_FALSE(resources->Exists(CSTRING::ConstructCopy("file://../base/y.bmp")));
    EXPECT_FALSE(resources->Exists(CSTRING::ConstructCopy("file://missing.bmp")));
    repository_->ReleaseService(FILE_RESOURCE_PROVIDER::NAME(), provider);
    repository_->ReleaseService(IRESOURCE_MANAGER::NAME(), resources);
}

}  // namespace
}  // namespace theme_manager_test
}  // namespace services_test
