// The skin's start-up settings: language, progress shares and the hand-over
// to an updater found on the medium.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/skin/updater_files.h"
#include "basic/process_launcher.h"
#include "basic/ptr_array.h"
#include "config/autoconfig_store.h"
#include "filesys/md5_context.h"
#include "filesys/md5_digest.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/interface/isysconfig.h"
#include "platform/exe_path.h"
#include "tests/app/skin/skin_test_fixture.h"
#include "tests/kvcore/director_test_support.h"

namespace skin_settings_test {

using skin_test::SKIN_TEST;

// Each UTF-16 unit is cut to one char, so the result is faithful only for ASCII text, which is
// what the tests compare.
std::string Plain(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow.push_back(char(text.GetText()[i]));
    return narrow;
}

// Gives the bare digest text with no line break after it, which is the exact content a side file
// needs: the "33-byte md5" case below is refused for one added "\n".
std::string Md5Hex(const std::string& bytes) {
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(bytes.data(), uint32_t(bytes.size()));
    md5.Final();
    return md5.GetDigest().ToHexString().GetText();
}

class LANGUAGE_TEST : public SKIN_TEST {
protected:
    // What "regional"/"language_lcid" reads after the start-up; "unset"
    // when nothing was written.
    std::string LanguageAfterStartUp() {
        {
            // The braces end the guard before Init_ConfigReady runs, so the test no longer holds
            // the store when the start-up writes the same key. The marker "unset" tells an
            // untouched setting from a written one.
            AUTOCONFIG_GUARD guard = config_->LockAutoConfig();
            guard.GetStore()->SetValue(WSTRING::ConstructLiteral(u"regional"),
                                       WSTRING::ConstructLiteral(u"language_lcid"), WSTRING::ConstructLiteral(u"unset"));
        }
        Skin()->Init_ConfigReady();
        return Plain(config_->GetStringW(u"regional", u"language_lcid"));
    }
};

// The forced code wins over a readable system.ini, and the backup steps in when the file gives no
// usable value. When nothing is found, the stored setting must stay as it was instead of being
// cleared.
TEST_F(LANGUAGE_TEST, TheLanguageComesFromTheForcedSettingSystemIniOrTheBackup) {
    struct CASE {
        const char* name;
        const char* config;
        const char* systemIni;  // null: none written
        const char* written;
        const char* logged;  // null: no "LCID, " line but the one of the choice
    };
    // A value of 0 counts as not found, so "zero with backup" ends at 1031 and "all zero" writes
    // nothing. In "named group" the setting says Region and the file says [region], so the group
    // is found whatever its case.
    const CASE cases[] = {
        {"forced", "forced_language_code=1033\n", "[regional]\nlanguage_lcid=1036\n", "1033", nullptr},
        {"system.ini", "", "[regional]\nlanguage_lcid=1036\n", "1036", nullptr},
        {"no system.ini", "", nullptr, "unset", "LCID, could not open system.ini"},
        {"no group", "backup_language_code=1031\n", "[other]\nlanguage_lcid=1036\n", "1031",
         "LCID, [regional] group not found"},
        {"named group", "groupname_of_language_lcid_in_system_ini=Region\n", "[region]\nlanguage_lcid=1040\n", "1040",
         nullptr},
        {"zero with backup", "backup_language_code=1031\n", "[regional]\nlanguage_lcid=0\n", "1031",
         "LCID, language_lcid not found"},
        {"all zero", "", "[regional]\nlanguage_lcid=0\n", "unset", "LCID, language_lcid not found"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.systemIni) device_.Write("/navi/system.ini", c.systemIni);
        // The row's text follows the [generic_mergebox] header directly, so its keys land in that
        // section without naming it.
        Configure(std::string("[device]\nsystem_ini_path=\\navi\\system.ini\n[generic_mergebox]\n") + c.config);
        log_.Clear();
        // Each row needs a skin of its own, as Skin() would hand out the same one again.
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        {
            AUTOCONFIG_GUARD guard = config_->LockAutoConfig();
            // The marker is set anew for each row; otherwise the language written by the row
            // before could pass for a result of this one.
            guard.GetStore()->SetValue(WSTRING::ConstructLiteral(u"regional"),
                                       WSTRING::ConstructLiteral(u"language_lcid"), WSTRING::ConstructLiteral(u"unset"));
        }
        skin->Init_ConfigReady();
        EXPECT_EQ(Plain(config_->GetStringW(u"regional", u"language_lcid")), c.written);
        const std::string using_ = std::string("LCID, using:") + c.written;
        EXPECT_EQ(log_.Count(using_), std::string(c.written) == "unset" ? 0 : 1) << log_.Dump();
        // Subtracting the lines that announce the choice leaves the diagnostic ones. For "zero
        // with backup" that is two lines less one, so 1; for "all zero" it is one less none, also
        // 1; for "forced" it is one less one, so 0.
        EXPECT_EQ(log_.Count("LCID, ") - log_.Count("LCID, using:"), c.logged ? 1 : 0) << log_.Dump();
        if (c.logged) {
            EXPECT_EQ(log_.Count(c.logged), 1) << log_.Dump();
        }
        skin.reset();
        // 1000 is the number under which Configure adds its text. Without the removal, a key such
        // as backup_language_code would still hold for the following rows.
        config_->RemoveLayer(1000);
        // The "no system.ini" row writes no file and relies on this removal after the row before
        // it.
        std::filesystem::remove(device_.Host("/navi/system.ini"));
    }
}

TEST_F(LANGUAGE_TEST, WithSaveSafetySystemIniIsReadThroughTheUserdataRoot) {
    device_.Write("/navi/system.ini", "[regional]\nlanguage_lcid=1043\n");
    Configure("[device]\nsystem_ini_path=\\navi\\system.ini\n[generic_mergebox]\novu_uses_save_safety=1\n");
    EXPECT_EQ(LanguageAfterStartUp(), "1043");
    // The folder was mounted for the read only.
    std::unique_ptr<CONFIG_FILE> again(Skin()->OpenSystemIni());
    // Opening the file a second time has to work after the start-up has already read it. The
    // unique_ptr takes over the returned object and frees it.
    EXPECT_NE(again, nullptr);
}

TEST_F(SKIN_TEST, ProgressSharesAreKeptBetweenZeroAndNinety) {
    struct CASE {
        int32_t value;
        int32_t share;
    };
    // The upper bound itself is allowed: 90 stays 90, while 150 comes down to 90 and -5 goes up to
    // 0.
    for (const CASE& c : {CASE{0, 0}, CASE{1, 1}, CASE{89, 89}, CASE{90, 90}, CASE{150, 90}, CASE{-5, 0}}) {
        EXPECT_EQ(GENERIC_MERGEBOX_SKIN::ClampShare(c.value), c.share) << c.value;
    }
    ASSERT_NE(Skin(), nullptr);
    Skin()->Init_ConfigReady();
    EXPECT_EQ(Skin()->GetUpdateShare(), 40);
    EXPECT_EQ(Skin()->GetStoreShare(), 50);

    Configure("[generic_mergebox]\nupdate_progress_percent=150\nstore_progress_percent=-5\n");
    // A second skin reads the new text, since Skin() would return the one that started with the
    // defaults 40 and 50. Each share is clamped by itself, giving 90 and 0.
    auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
    skin->Init_ConfigReady();
    EXPECT_EQ(skin->GetUpdateShare(), 90);
    EXPECT_EQ(skin->GetStoreShare(), 0);
}

TEST_F(SKIN_TEST, TheOtherSettingsTakeTheirDefaults) {
    ASSERT_NE(Skin(), nullptr);
    Skin()->Init_ConfigReady();
    EXPECT_EQ(Plain(Skin()->GetNaviTitle()), "NAVI");
    EXPECT_TRUE(Skin()->GetNaviExecutable().IsEmpty());
    EXPECT_FALSE(Skin()->WasNaviInFront());
}

// --- The hand-over ---

class HANDOVER_TEST : public SKIN_TEST {
protected:
    // The exit code belongs to the one WIN_APP_MAIN of the process, so it is cleared on both sides
    // of a test: a code left by a hand-over must reach neither this test nor the next.
    void SetUp() override {
        SKIN_TEST::SetUp();
        WIN_APP_MAIN::Get().exitCode = 0;
    }
    void TearDown() override {
        WIN_APP_MAIN::Get().exitCode = 0;
        // Runs after each test of this fixture, including those that created no command lines or
        // have freed them already.
        FreeReceivedCommandLines();
        SKIN_TEST::TearDown();
    }

    // The updater stand-in and a new copy, each with a matching ".md5", in
    // the update root \card\update.
    void WriteMedium() {
        const std::string updater = testing_support::ReadFile(UPDATER_STANDIN_EXE);
        device_.Write("/card/update/mergebox_updater", updater);
        device_.Write("/card/update/mergebox_updater.md5", Md5Hex(updater));
        // The updater is really started as a process, so the file needs its execute bit besides
        // the right bytes and digest.
        std::filesystem::permissions(device_.Host("/card/update/mergebox_updater"),
                                     std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        device_.Write("/card/update/mergebox_new", "new program");
        device_.Write("/card/update/mergebox_new.md5", Md5Hex("new program"));
    }
    // Hides the fixture's Configure and puts the extra text last. A key in it therefore joins
    // [update_media] and repeats an earlier one, as allow_self_update=0 does after
    // allow_self_update=1; the cases rely on the later line counting. Extra text may also open a
    // section of its own.
    void Configure(const std::string& extra) {
        SKIN_TEST::Configure(
            "[update_media]\nroot_path=\\card\\update\nmergebox_updater=\\card\\update\\mergebox_updater\n"
            "mergebox_new=\\card\\update\\mergebox_new\nallow_self_update=1\n" +
            extra);
    }
    std::string ArgsFile() const { return device_.Host("/card/update/mergebox_updater") + ".args"; }
};

TEST_F(HANDOVER_TEST, AVerifiedUpdaterGetsTheNewCopyAndTheOwnPathAndTheProgramCloses) {
    WriteMedium();
    Configure("");
    // The director has to exist before the skin starts up, because a successful hand-over shows in
    // its IsClosing.
    director_test::BARE_DIRECTOR director(repository_);
    ASSERT_NE(director.Get(), nullptr);
    auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
    skin->Init_ConfigReady();
    EXPECT_TRUE(director->IsClosing());
    skin.reset();
    EXPECT_EQ(log_.Count("Starting up mergebox updater"), 1) << log_.Dump();
    // The log keeps the device's spelling of the paths, whereas the process receives host paths.
    // The program's own path differs from build to build, so only the text before it and the
    // closing quote are compared.
    const std::string start = "Mergebox updater commandline: \\card\\update\\mergebox_updater "
                              "\"\\card\\update\\mergebox_new\" \"";
    bool logged = false;
    for (const std::string& line : log_.Texts()) {
        logged = logged || (line.compare(0, start.size(), start) == 0 && line.back() == '"');
    }
    EXPECT_TRUE(logged) << log_.Dump();
    // The updater runs as a separate process and may finish later, hence the wait. It renames its
    // record into place once whole, so when the first line is there the second is too.
    ASSERT_TRUE(skin_test::WaitForLine(ArgsFile(), device_.Host("/card/update/mergebox_new")));
    const std::vector<std::string> args = skin_test::LinesOf(ArgsFile());
    ASSERT_EQ(args.size(), 2u);
    // Both sides are made canonical so that links or a different spelling of the same path do not
    // matter.
    EXPECT_EQ(std::filesystem::canonical(args[1]), std::filesystem::canonical(platform::GetExecutablePath()));
    EXPECT_EQ(WIN_APP_MAIN::Get().exitCode, GENERIC_MERGEBOX_SKIN::EXIT_HANDED_OVER);
}

// Each row starts from a medium that would be handed over and spoils one condition, so a refusal
// can be traced to that condition alone.
TEST_F(HANDOVER_TEST, NoHandOverUnlessEveryConditionHolds) {
    struct CASE {
        const char* name;
        const char* config;
        void (*change)(const testing_support::DEVICE_ROOT& device);
        const char* fromUpdater;  // a command line, or null
    };
    const CASE cases[] = {
        {"self update off", "allow_self_update=0\n", nullptr, nullptr},
        {"a link", "", [](const testing_support::DEVICE_ROOT& device) {
             // The link leads to the genuine updater, whose bytes still match the side file. Only
             // the link itself can be the reason for the refusal.
             const std::string updater = device.Host("/card/update/mergebox_updater");
             std::filesystem::rename(updater, device.Host("/card/real_updater"));
             std::filesystem::create_symlink(device.Host("/card/real_updater"), updater);
         }, nullptr},
        {"outside the update root", "mergebox_updater=\\card\\other\\mergebox_updater\n",
         [](const testing_support::DEVICE_ROOT& device) {
             std::filesystem::create_directories(device.Host("/card/other"));
             std::filesystem::copy(device.Host("/card/update/mergebox_updater"), device.Host("/card/other/mergebox_updater"));
             std::filesystem::copy(device.Host("/card/update/mergebox_updater.md5"),
                                   device.Host("/card/other/mergebox_updater.md5"));
         }, nullptr},
        {"climbing out", "mergebox_updater=\\card\\update\\..\\mergebox_updater\n",
         [](const testing_support::DEVICE_ROOT& device) {
             // As text the path begins with the update root, but ".." leads to
             // \card\mergebox_updater, where a proper copy and digest lie. Comparing the beginning
             // of the path alone would accept it.
             std::filesystem::copy(device.Host("/card/update/mergebox_updater"), device.Host("/card/mergebox_updater"));
             std::filesystem::copy(device.Host("/card/update/mergebox_updater.md5"), device.Host("/card/mergebox_updater.md5"));
         }, nullptr},
        {"wrong md5", "", [](const testing_support::DEVICE_ROOT& device) {
             // The side file is well formed, but it holds the digest of other content.
             device.Write("/card/update/mergebox_new.md5", Md5Hex("old program"));
         }, nullptr},
        {"33-byte md5", "", [](const testing_support::DEVICE_ROOT& device) {
             device.Write("/card/update/mergebox_new.md5", Md5Hex("new program") + "\n");
         }, nullptr},
        {"missing md5", "", [](const testing_support::DEVICE_ROOT& device) {
             std::filesystem::remove(device.Host("/card/update/mergebox_updater.md5"));
         }, nullptr},
        {"missing updater", "", [](const testing_support::DEVICE_ROOT& device) {
             std::filesystem::remove(device.Host("/card/update/mergebox_updater"));
         }, nullptr},
        {"md5 errors ignored do not count", "[debug]\nignore_md5_file_errors=1\n",
         [](const testing_support::DEVICE_ROOT& device) {
             // The setting that lets packages mount despite a bad side file must not loosen the
             // check before a program is started.
             device.Write("/card/update/mergebox_new.md5", "x");
         }, nullptr},
        {"started by the updater", "", nullptr, "--headless updater"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before changed, moved or linked, and any argument record, before a
        // complete medium is written again.
        std::filesystem::remove_all(device_.Host("/card"));
        WriteMedium();
        if (c.change) c.change(device_);
        Configure(c.config);
        CreateReceivedCommandLines();
        // The row's text only switches this step on; the command line itself is spelled out here.
        if (c.fromUpdater) GetReceivedCommandLines()->Append(new COMMAND_LINE(u"--headless updater", u"-"));
        log_.Clear();
        director_test::BARE_DIRECTOR director(repository_);
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        EXPECT_FALSE(director->IsClosing());
        EXPECT_EQ(log_.Count("Starting up mergebox updater"), 0) << log_.Dump();
        EXPECT_EQ(log_.Count("Mergebox updater commandline"), 0) << log_.Dump();
        EXPECT_FALSE(std::filesystem::exists(ArgsFile()));
        EXPECT_EQ(WIN_APP_MAIN::Get().exitCode, 0);
        // The settings after the hand-over are read all the same.
        EXPECT_EQ(skin->GetUpdateShare(), 40);
        skin.reset();
        FreeReceivedCommandLines();
        config_->RemoveLayer(1000);
    }
}

TEST_F(HANDOVER_TEST, AnUpdaterThatCannotStartLeavesTheProgramRunning) {
    WriteMedium();
    // The file and both digests stay valid, so the checks pass and the start is attempted; only
    // the start itself fails. That is why "Starting up" is still logged while the director stays
    // open and the exit code stays 0.
    std::filesystem::permissions(device_.Host("/card/update/mergebox_updater"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::remove);
    Configure("");
    director_test::BARE_DIRECTOR director(repository_);
    auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
    skin->Init_ConfigReady();
    EXPECT_FALSE(director->IsClosing());
    skin.reset();
    EXPECT_EQ(log_.Count("Starting up mergebox updater"), 1) << log_.Dump();
    EXPECT_EQ(log_.Count("Couldn't start mergebox updater, 3"), 1) << log_.Dump();
    EXPECT_EQ(WIN_APP_MAIN::Get().exitCode, 0);
}

// --- The helpers of the hand-over ---

TEST(UpdaterFiles, SideFileTextMustSpellTheDigestExactly) {
    const unsigned char digest[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                      0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    struct CASE {
        const char* text;
        bool matches;
    };
    // Either letter case is accepted, but the length must be exactly 32: one more character, one
    // less, a "g" or an empty text fails, as does a digest that differs only in its last digit.
    const CASE cases[] = {
        {"0123456789abcdef1032547698badcfe", true},  {"0123456789ABCDEF1032547698BADCFE", true},
        {"0123456789abcdef1032547698badcff", false}, {"0123456789abcdef1032547698badcfe\n", false},
        {"0123456789abcdef1032547698badcf", false},  {"0123456789abcdeg1032547698badcfe", false},
        {"", false},
    };
    MD5_DIGEST expected;
    std::memcpy(expected.bytes, digest, sizeof expected.bytes);
    for (const CASE& c : cases) {
        MD5_DIGEST parsed;
        // The digest is compared only after a successful parse, since nothing here relies on what
        // a failed one leaves in it.
        const bool matches = ParsePackageDigest(c.text, &parsed) && parsed.Equals(expected);
        EXPECT_EQ(matches, c.matches) << c.text;
    }
}

TEST(UpdaterFiles, TheMediumFolderIsTheFirstComponentOfTheUpdateRoot) {
    struct CASE {
        const char16_t* root;
        const char* medium;
    };
    // A leading backslash is kept as part of the component, so "\card\a\b" gives "\card" and
    // "card\x" gives "card". A root of one component is its own medium folder.
    for (const CASE& c : {CASE{u"\\Storage Card\\update", "\\Storage Card"}, CASE{u"\\card", "\\card"},
                          CASE{u"\\card\\a\\b", "\\card"}, CASE{u"card\\x", "card"}}) {
        EXPECT_EQ(Plain(MediumFolderOf(WSTRING::ConstructLiteral(c.root))), c.medium);
    }
}

TEST(UpdaterFiles, QuotedArgumentsSplitBackIntoTheSameArguments) {
    // These are the hard cases of quoting: a space, an inner quote, a backslash at the very end
    // that must not escape the closing quote, backslashes before a quote and elsewhere, and an
    // empty argument that must not vanish.
    const std::vector<std::vector<std::string>> cases = {
        {"/a b/c", "/d"}, {"with \"quote\"", "tail\\"}, {"back\\\\slash\\\"x", ""}, {"plain"},
    };
    for (const auto& arguments : cases) {
        const WSTRING line = QuotedArguments(arguments);
        EXPECT_EQ(SplitCommandLine(line.GetText()), arguments) << Plain(line);
    }
}

}  // namespace skin_settings_test
