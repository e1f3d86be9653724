// Package discovery: the listings of the language and voice folders, the
// newest copy among storage directories, the voice checks, the failure
// reports, and the preload files that spare opening the packages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic/assertion.h"
#include "basic/text_types.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "regional/regional_module.h"
#include "tests/regional/regional_packages_fixture.h"
#include "tests/support/log_capture.h"

namespace package_discovery_test {

namespace {

using regional_packages::Narrow;
using regional_packages::Recorded;

// The buffer starts zeroed, so an error text that was never set reads as an empty string. The
// result is a copy, so a later error does not change a value already taken.
std::string LastErrorText() {
    char buffer[256] = {};
    GetLastErrorText(buffer, sizeof(buffer));
    return buffer;
}

// Adds to the packages fixture a second storage directory, file times that can be set back by
// years, and a reading of the listed languages as "key:lcid". The tests drop the module between
// steps: a module built afterwards has to rely on the configuration, the packages and the cache,
// not on what an earlier one held in memory.
class PackageDiscoveryTest : public regional_packages::PackagesTest {
protected:
    // A second storage directory of the "content" root, at priority 101.
    void MountSecondContent() {
        // The folder is made before a directory object is built on it. Both directories then serve
        // the same root, so a path such as lang/de.zip can exist twice.
        device_.MakeFolder("/content2");
        second_ = new gated_roots_test::GATED_DIR("/content2");
        static_cast<IFILESYS*>(fileSystem_)->GetRoot("content")->Mount(second_, 101);
    }
    // Stamps a device file with the time of a Unix second.
    void Stamp(const std::string& devicePath, int64_t unixSeconds) {
        using namespace std::chrono;
        // The file clock may count from another epoch than the system clock, so the Unix second is
        // not converted directly. Its age is measured on the system clock and taken off the file
        // clock's present time. The two readings are moments apart, which does not matter for
        // stamps that lie years from each other.
        const auto sinceThen = system_clock::now() - system_clock::from_time_t(static_cast<time_t>(unixSeconds));
        std::filesystem::last_write_time(device_.Host(devicePath),
                                         std::filesystem::file_time_type::clock::now() -
                                             duration_cast<std::filesystem::file_time_type::duration>(sinceThen));
    }
    // Gives one "key:lcid" text per language in listing order, for example "first:1031".
    // EnsureLoaded may open a package, so a test that counts opens must not call this between its
    // two readings of the counter.
    std::vector<std::string> LanguageKeys() {
        std::vector<std::string> keys;
        for (int32_t i = 0; i < Module().GetLanguageCount(); ++i) {
            LANGUAGE_RECORD* record = Module().GetLanguage(i);
            // The key and LCID are read after this, because a record may still be unread when its
            // listing is complete.
            record->EnsureLoaded();
            keys.push_back(ToStd(record->GetKey()) + ":" + std::to_string(record->GetLcid()));
        }
        return keys;
    }

    gated_roots_test::GATED_DIR* second_ = nullptr;
};

// Unix seconds of the first of January, 00:00 UTC, of each year. 1990 matters as a limit: the
// cases below expect a copy dated exactly then not to win by its age.
constexpr int64_t YEAR_1985 = 473385600;
constexpr int64_t YEAR_1990 = 631152000;
constexpr int64_t YEAR_2010 = 1262304000;
constexpr int64_t YEAR_2020 = 1577836800;

// Covers what counts as a package. Two archives that differ in their extension alone give one
// entry, extensions match in any case, and other files are passed over. For voices, the storage
// type chooses between archives and folders.
TEST_F(PackageDiscoveryTest, ArchivesOfOneNameAreListedOnceAndVoicesByStorageType) {
    WriteLanguage("de.zip", "german", 1031);
    WriteLanguage("de.gro", "german gro", 1031);
    WriteLanguage("fr.GRO", "french", 1036);
    WriteLanguage("notes.txt", "none", 1);
    ASSERT_TRUE(Module().LoadLanguages());
    // de.gro gives way to de.zip, fr.GRO is accepted despite its capitals, and notes.txt is left
    // out.
    EXPECT_EQ(LanguagePaths(), (std::vector<std::string>{"lang\\de.zip", "lang\\fr.GRO"}));

    WriteLuaVoice("v1.zip", "zipped", "german");
    WriteLuaVoice("voice_folder", "folder", "german");
    // Written the same way as voice_folder, yet it is in none of the expected lists below, not
    // even where folders are taken.
    WriteLuaVoice("other_folder", "skipped", "german");
    struct Case {
        int32_t storage;
        std::vector<std::string> paths;
    };
    // The storage type works as two bits: 1 takes archives, 2 takes folders, and 3, which is 1 +
    // 2, takes both.
    const Case cases[] = {
        {1, {"voice\\v1.zip"}},
        {2, {"voice\\voice_folder"}},
        {3, {"voice\\v1.zip", "voice\\voice_folder"}},
    };
    for (const Case& c : cases) {
        // The module goes first, so the one that loads the voices is built after the new storage
        // type is in the configuration.
        DropModule();
        AddConfig("[voice]\nvoice_storage_type=" + std::to_string(c.storage) + "\n");
        ASSERT_TRUE(Module().LoadVoices()) << c.storage;
        EXPECT_EQ(VoicePaths(), c.paths) << c.storage;
        for (int32_t i = 0; i < Module().GetVoiceCount(); ++i) {
            EXPECT_TRUE(Module().GetVoice(i)->IsValid()) << c.storage << " " << VoicePaths()[size_t(i)];
        }
    }
    // A voice folder and an archive of the same name are two packages.
    WriteLuaVoice("voice_folder.zip", "zipped twin", "german");
    // The storage type is still 3 from the last case, so both kinds are listed. Sharing a name
    // does not merge them, unlike the two de archives above.
    DropModule();
    ASSERT_TRUE(Module().LoadVoices());
    EXPECT_EQ(VoicePaths(),
              (std::vector<std::string>{"voice\\v1.zip", "voice\\voice_folder", "voice\\voice_folder.zip"}));
}

// The same package lies in both directories with different keys inside, so the key that is read
// tells which copy was opened. Each case checks this twice, once on a rebuild and once on a load
// from the cache.
TEST_F(PackageDiscoveryTest, APackageInTwoStorageDirectoriesIsTakenFromItsNewerCopy) {
    MountSecondContent();
    struct Case {
        const char* what;
        int64_t first;   // the copy at priority 100
        int64_t second;  // the copy at priority 101
        const char* key;
    };
    // In the third case the second copy is five years newer and still loses, because a date of
    // 1990-01-01 or before does not count as newer. The fourth case does the same with both dates
    // before the limit, 100 seconds apart. When no date decides, the copy at priority 100 is
    // taken.
    const Case cases[] = {
        {"newer second copy", YEAR_2010, YEAR_2020, "second"},
        {"newer first copy", YEAR_2020, YEAR_2010, "first"},
        {"second copy dated 1990-01-01", YEAR_1985, YEAR_1990, "first"},
        {"both before 1990", YEAR_1985 - 100, YEAR_1985, "first"},
    };
    for (const Case& c : cases) {
        DropModule();
        // Limits that an earlier case may have left on the root are removed, so each case chooses
        // between both copies afresh.
        static_cast<IFILESYS*>(fileSystem_)->GetRoot("content")->ClearPathLimits();
        // WriteLanguage writes below /content, so the second copy is built there and carried over,
        // and then the first is put back. At the end /content holds the key "first" and /content2
        // the key "second".
        WriteLanguage("de.zip", "first", 1031);
        device_.Write("/content2/lang/de.zip", device_.Read("/content/lang/de.zip"));
        WriteLanguage("de.zip", "second", 1031);
        device_.Write("/content2/lang/de.zip", device_.Read("/content/lang/de.zip"));
        WriteLanguage("de.zip", "first", 1031);
        // The stamps come after the last write, since writing a file would give it the present
        // time again.
        Stamp("/content/lang/de.zip", c.first);
        Stamp("/content2/lang/de.zip", c.second);
        // Rebuilt from the packages, then read from the cache.
        ASSERT_TRUE(Module().LoadLanguages()) << c.what;
        EXPECT_EQ(LanguageKeys(), std::vector<std::string>{std::string(c.key) + ":1031"}) << c.what;
        DropModule();
        ASSERT_TRUE(Module().LoadLanguages()) << c.what;
        // Records are kept from here on, and the activation makes the module go to the package
        // itself. It has to reach the same copy as the rebuild did, though the listing now came
        // from the cache.
        Module().SetReleaseRecords(false);
        ASSERT_TRUE(Module().ActivateLanguage(0)) << c.what;
        EXPECT_EQ(LanguageKeys(), std::vector<std::string>{std::string(c.key) + ":1031"}) << c.what;
    }
}

// Three of the four voices are refused, each with a line in the log, and the loading still
// succeeds because one usable voice remains.
TEST_F(PackageDiscoveryTest, VoicesWithoutUnitSystemOrWithoutScriptsAreRefused) {
    // Switching this one unit system off leaves the voice with none, so it is refused although it
    // is a Lua voice. The next two lack luavoice=1 and therefore count as CSV voices.
    WriteVoice("a.zip", {"no_units", "german", 1031, "unitssup_kmm=0\r\nluavoice=1\r\n"});
    WriteVoice("b.zip", {"csv_one", "german", 1031, ""});
    WriteVoice("c.zip", {"csv_two", "german", 1031, ""});
    WriteLuaVoice("d.zip", "lua", "german");
    test_support::LOG_CAPTURE log("regional");
    // Emptied first, so the text checked at the end must come from these loadings.
    SetLastErrorText("");
    ASSERT_TRUE(Module().LoadVoices());
    EXPECT_EQ(VoicePaths(), std::vector<std::string>{"voice\\d.zip"});
    EXPECT_EQ(log.Count("regional", 1, "Voice has no enabled unit system; key='no_units'"), 1);
    EXPECT_EQ(log.Count("regional", 1, "Unsupported CSV voice: csv_one"), 1);
    EXPECT_EQ(log.Count("regional", 1, "Unsupported CSV voice: csv_two"), 1);
    // One box per run, even over a second loading.
    ASSERT_TRUE(Module().LoadVoices());
    // The log repeats the refusal at each loading, so csv_one stands there twice. The box appeared
    // once for two refused CSV voices and two loadings.
    EXPECT_EQ(log.Count("Unsupported CSV voice: csv_one"), 2);
    EXPECT_EQ(Recorded().boxes, std::vector<std::string>{"Unsupported voice, please see the log.|Unsupported voice"});
    EXPECT_EQ(LastErrorText(), "content.voice.unsupported_voice");

    // With CSV voices enabled they are taken.
    DropModule();
    AddConfig("[sound]\ncsv_voice_enabled=1\n");
    ASSERT_TRUE(Module().LoadVoices());
    // The setting lifts the refusal of CSV voices alone. a.zip is still missing, as it has no unit
    // system.
    EXPECT_EQ(VoicePaths(), (std::vector<std::string>{"voice\\b.zip", "voice\\c.zip", "voice\\d.zip"}));
}

// Both folders are empty here. Each case checks the four traces of a failure together: the result,
// the module's own error, the global error text and the reported kind of the missing set.
TEST_F(PackageDiscoveryTest, NoPackagesAreReportedWithTheirKinds) {
    struct Case {
        const char* what;
        const char* config;
        bool languages;  // load languages, else voices
        bool result;
        const char* lastError;
        const char* errorText;
        std::vector<int32_t> reports;
    };
    // The kind reported is 2 for languages and 1 for voices. must_have_lang=0 turns an empty
    // language folder into a success without any error, but voices stay required whatever it says.
    const Case cases[] = {
        {"languages required", "", true, false, "no language files were found", "content.lang.no_lang_file_found", {2}},
        {"languages not required", "[local]\nmust_have_lang=0\n", true, true, "", "", {}},
        {"voices", "", false, false, "no voice files were found", "content.voice.no_voice_file_found", {1}},
        {"voices without must_have_lang", "[local]\nmust_have_lang=0\n", false, false, "no voice files were found",
         "content.voice.no_voice_file_found", {1}},
    };
    for (const Case& c : cases) {
        DropModule();
        Restart();
        // The folder settings are given anew after each restart, before the case adds its own
        // line.
        AddConfig("[folders]\nlang=lang\nvoice=voice\n");
        if (*c.config) AddConfig(c.config);
        // Both records are emptied before the loading, so a report left by one case cannot satisfy
        // the next.
        Recorded().missingSets.clear();
        SetLastErrorText("");
        const bool result = c.languages ? Module().LoadLanguages() : Module().LoadVoices();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(Narrow(Module().GetLastError()), c.lastError) << c.what;
        EXPECT_EQ(LastErrorText(), c.errorText) << c.what;
        EXPECT_EQ(Recorded().missingSets, c.reports) << c.what;
    }
}

// The first loading opens the packages and writes the cache. After the module is dropped, a second
// loading has to answer from the cache alone, which the count of opens on the content directory
// proves.
TEST_F(PackageDiscoveryTest, UnchangedFoldersAreReadFromTheCacheWithoutOpeningAPackage) {
    WriteLanguage("de.zip", "german", 1031);
    WriteLanguage("en.zip", "english", 1033);
    WriteVoice("v1.zip", {"anna", "german", 1031, "luavoice=1\r\nsex=female\r\nunitssup_mly=1\r\n"});
    WriteVoice("v2.zip", {"tom", "english", 1033,
                          "luavoice=1\r\nttsvoice=1\r\ntts_engine=nuance\r\ntts_langname=English US\r\n"});
    ASSERT_TRUE(Module().LoadLanguages());
    ASSERT_TRUE(Module().LoadVoices());
    EXPECT_EQ(Module().GetLanguage(0)->IsLoaded(), true);
    ASSERT_EQ(Module().GetVoiceCount(), 2);
    // The test does not spell out the value for this engine. It checks that the kind is a real
    // speech engine and keeps the number to compare with the one from the cache.
    const int32_t engineKind = Module().GetVoice(1)->GetEngineKind();
    EXPECT_NE(engineKind, TTS_ENGINE_PRERECORDED);
    EXPECT_NE(engineKind, TTS_ENGINE_UNKNOWN);
    DropModule();

    // The counter runs on from the first loading, so what counts is that it does not move after
    // this point, not its value.
    const int opens = content_->AllOpens();
    ASSERT_TRUE(Module().LoadLanguages());
    ASSERT_TRUE(Module().LoadVoices());
    EXPECT_EQ(content_->AllOpens(), opens);
    ASSERT_EQ(Module().GetLanguageCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        // Preset means that the values came from the cache, while the package itself has not been
        // read.
        EXPECT_TRUE(Module().GetLanguage(i)->IsPreset());
        EXPECT_FALSE(Module().GetLanguage(i)->IsLoaded());
    }
    EXPECT_EQ(LanguagePaths(), (std::vector<std::string>{"lang\\de.zip", "lang\\en.zip"}));
    EXPECT_EQ(ToStd(Module().GetLanguage(1)->GetKey()), "english");
    EXPECT_EQ(Module().GetLanguage(1)->GetLcid(), 1033);
    ASSERT_EQ(Module().GetVoiceCount(), 2);
    VOICE_RECORD& voice = *Module().GetVoice(0);
    EXPECT_TRUE(voice.IsPreset());
    EXPECT_EQ(ToStd(voice.GetKey()), "anna");
    EXPECT_EQ(ToStd(voice.GetLanguageKey()), "german");
    EXPECT_EQ(ToStd(voice.GetSex()), "female");
    EXPECT_EQ(voice.GetLcid(), 1031);
    // 3 is two bits. The package switches on unitssup_mly, and the other system needs no line of
    // its own: the refused voice above had to set unitssup_kmm=0 to lose it.
    EXPECT_EQ(voice.GetUnitSystems(), 3u);
    EXPECT_TRUE(voice.IsLuaVoice());
    EXPECT_FALSE(voice.IsTts());
    EXPECT_EQ(voice.GetEngineKind(), TTS_ENGINE_PRERECORDED);
    // A speech-engine voice keeps its engine and language name.
    VOICE_RECORD& tts = *Module().GetVoice(1);
    EXPECT_TRUE(tts.IsPreset());
    EXPECT_TRUE(tts.IsTts());
    EXPECT_EQ(Narrow(tts.GetTtsLanguageName()), "English US");
    EXPECT_EQ(tts.GetEngineKind(), engineKind);
    // The searches read the preset values without opening either.
    EXPECT_EQ(Module().FindLanguageByKey(CSTRING::ConstructLiteral("english")), 1);
    EXPECT_EQ(Module().FindVoice(CSTRING::ConstructLiteral("german"), 2, false), 0);
    // Checked again at the end, so every getter and search above is covered as well as the two
    // loadings.
    EXPECT_EQ(content_->AllOpens(), opens);
}

// Checks the bytes of the language cache before and after a package is added. The packages are
// written in another order than they are listed, so the payload shows that the cache follows the
// listing.
TEST_F(PackageDiscoveryTest, ANewPackageRebuildsTheCacheInListingOrder) {
    WriteLanguage("fr.zip", "french", 1036);
    WriteLanguage("de.zip", "german", 1031);
    ASSERT_TRUE(Module().LoadLanguages());
    const std::string before = CachePayload("lang_key");
    // The length is given because the text holds zero bytes and would otherwise end at the first
    // one. It is 4 bytes of count and two records of 12: one byte, the LCID in four bytes with the
    // lowest first (1031 is 0x0407), and the key with its closing zero, giving 28.
    EXPECT_EQ(before, std::string("\x02\0\0\0" "\0\x07\x04\0\0german\0" "\0\x0c\x04\0\0french\0", 28));
    DropModule();
    WriteLanguage("en.gro", "english", 1033);
    const int opens = content_->AllOpens();
    ASSERT_TRUE(Module().LoadLanguages());
    EXPECT_GT(content_->AllOpens(), opens);
    // The new record lands between the old ones, and its first byte is 1 for a .gro package where
    // the .zip packages have 0. Its key is one letter longer, so it takes 13 bytes: 4 + 12 + 13 +
    // 12 = 41.
    EXPECT_EQ(CachePayload("lang_key"),
              std::string("\x03\0\0\0" "\0\x07\x04\0\0german\0" "\x01\x09\x04\0\0english\0" "\0\x0c\x04\0\0french\0",
                          41));
    EXPECT_EQ(LanguagePaths(), (std::vector<std::string>{"lang\\de.zip", "lang\\en.gro", "lang\\fr.zip"}));
}

// Each case damages one of the two caches and leaves the other as it was. The loading must notice,
// read the packages again and write back exactly the payload that was there before.
TEST_F(PackageDiscoveryTest, ADamagedCacheIsRebuiltAndNeverReadPastItsEnd) {
    WriteLanguage("de.zip", "german", 1031);
    WriteLanguage("en.zip", "english", 1033);
    WriteLuaVoice("v1.zip", "anna", "german", 1031);
    WriteLuaVoice("v2.zip", "bert", "english", 1033);
    ASSERT_TRUE(Module().LoadLanguages());
    ASSERT_TRUE(Module().LoadVoices());
    const std::string languages = CachePayload("lang_key");
    const std::string voices = CachePayload("voice_key");
    struct Case {
        const char* what;
        const char* cache;
        std::string payload;
    };
    // Both caches hold two records, so a count of 3 or 5 promises more than follows and a count of
    // 1 leaves bytes over. The cuts end inside the count, inside a record, or just before the
    // final byte, so each kind of field meets the end of the data once.
    const Case cases[] = {
        {"language count too high", "lang_key", std::string("\x03\0\0\0", 4) + languages.substr(4)},
        {"language count too low", "lang_key", std::string("\x01\0\0\0", 4) + languages.substr(4)},
        {"language record cut", "lang_key", languages.substr(0, languages.size() - 3)},
        {"language key without end", "lang_key", languages.substr(0, languages.size() - 1)},
        {"count cut", "lang_key", languages.substr(0, 2)},
        {"voice record cut in its first record", "voice_key", voices.substr(0, 4 + 14)},
        {"voice record cut in its wide text", "voice_key", voices.substr(0, voices.size() - 1)},
        {"voice count too high", "voice_key", std::string("\x05\0\0\0", 4) + voices.substr(4)},
    };
    for (const Case& c : cases) {
        DropModule();
        // Written after the module is dropped and before the next one is built, so the damaged
        // payload is what the new module finds.
        WriteCachePayload(c.cache, c.payload);
        const int opens = content_->AllOpens();
        ASSERT_TRUE(Module().LoadLanguages()) << c.what;
        ASSERT_TRUE(Module().LoadVoices()) << c.what;
        // An intact cache is read without opening a package, so the added opens come from the
        // rebuild of the damaged one.
        EXPECT_GT(content_->AllOpens(), opens) << c.what;
        EXPECT_EQ(LanguagePaths(), (std::vector<std::string>{"lang\\de.zip", "lang\\en.zip"})) << c.what;
        EXPECT_EQ(VoicePaths(), (std::vector<std::string>{"voice\\v1.zip", "voice\\v2.zip"})) << c.what;
        // Equal payloads also mean that the next case starts from intact caches.
        EXPECT_EQ(CachePayload("lang_key"), languages) << c.what;
        EXPECT_EQ(CachePayload("voice_key"), voices) << c.what;
    }
}

// The thorough check depends on where the entries of a listing come from. Mounting a second
// directory is not enough; a package has to be found in both.
TEST_F(PackageDiscoveryTest, EntriesOfDifferentPrioritiesAskForTheThoroughCheck) {
    WriteLanguage("de.zip", "german", 1031);
    WriteLuaVoice("v1.zip", "anna", "german", 1031);
    test_support::LOG_CAPTURE log("regional");
    // One directory: never.
    ASSERT_TRUE(Module().LoadLanguages());
    ASSERT_TRUE(Module().LoadVoices());
    EXPECT_EQ(log.Count("Thorough check"), 0);
    EXPECT_TRUE(Module().GetLanguage(0)->IsLoaded());

    // Two directories, every entry in the same one: not either.
    MountSecondContent();
    DropModule();
    ASSERT_TRUE(Module().LoadLanguages());
    EXPECT_EQ(log.Count("Thorough check"), 0);
    // An empty listing has no priorities that could differ, so it does not ask for the check.
    EXPECT_FALSE(Module().NeedsThoroughCheck(DIR_LISTING()));

    // One entry in both.
    device_.Write("/content2/lang/de.zip", device_.Read("/content/lang/de.zip"));
    device_.Write("/content2/voice/v1.zip", device_.Read("/content/voice/v1.zip"));
    DropModule();
    ASSERT_TRUE(Module().LoadLanguages());
    ASSERT_TRUE(Module().LoadVoices());
    // One line comes from the languages and one from the voices, although the text speaks of
    // voices in both cases.
    EXPECT_EQ(log.Count("regional", 3, "Thorough check done at voice init"), 2);
    // With copies in two directories the records are neither filled from the cache nor opened
    // during the loading. Their packages are read later, on demand.
    EXPECT_FALSE(Module().GetLanguage(0)->IsLoaded());
    EXPECT_FALSE(Module().GetLanguage(0)->IsPreset());
    EXPECT_FALSE(Module().GetVoice(0)->IsLoaded());
}

}  // namespace

}  // namespace package_discovery_test
