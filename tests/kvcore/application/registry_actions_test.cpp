/*
 * These tests drive registry actions that are described by configuration text, from parsing one
 * entry to writing, saving and restoring values in a registry store. The fixture opens that store
 * in a temporary folder, and the tests add a configuration layer, call the actions and read the
 * registry back. A full cycle saves the reset values, applies the init entries, reads the exit
 * entries and then restores, and this order decides which value survives. The last test goes the
 * other way and turns registry content into a configuration layer.
 */
#include "kvcore/implementation/application/registry_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/registry_functions.h"
#include "kvcore/implementation/application/registry_config_layer.h"
#include "kvcore/interface/isysconfig.h"
#include "tests/kvcore/application/app_test_support.h"

namespace app_test {
namespace {

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

class RegistryActionsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        OpenRegistryStore(registryFolder_.path());
    }
    void TearDown() override {
        // The store closes here, before registryFolder_ is destroyed with the fixture, so its
        // folder still exists while the store is open.
        CloseRegistryStore();
        AppTest::TearDown();
    }

    static std::string Dword(platform::HIVE hive, const char16_t* path, const char16_t* name) {
        uint32_t value = 0;
        return RegReadDword(hive, path, name, value) ? std::to_string(value) : "<none>";
    }
    static std::string Byte(platform::HIVE hive, const char16_t* path, const char16_t* name) {
        uint8_t value = 0;
        // std::to_string takes the byte as an int, so 200 becomes "200" and not a character.
        return RegReadByte(hive, path, name, value) ? std::to_string(value) : "<none>";
    }
    static std::string Text(platform::HIVE hive, const char16_t* path, const char16_t* name) {
        char16_t buffer[256];
        if (!RegReadString(hive, path, name, buffer, 256)) return "<none>";
        return Narrow(WSTRING::ConstructCopy(buffer));
    }

    testing_support::TempDir registryFolder_;
    REGISTRY_ACTIONS actions_;
};

TEST(ParseRegistryAction, SplitsPathTypeAndData) {
    // The defaults let a refused row stop after its first three fields. Its outputs are not
    // compared, because the loop moves on once the result matches.
    struct CASE {
        const char* text;
        bool withData;
        bool ok;
        uint32_t hive = 0;
        const char* keyPath = "";
        const char* valueName = "";
        const char* type = "";
        const char* data = "";
    };
    // The hive name and its case do not matter to the result, but the other parts keep their
    // spelling. A single name after the hive gives an empty path, meaning the hive's root key.
    // Data ends at the next colon, so "STR:x:y" yields "x". An unknown or absent hive, an empty
    // value name, an empty type, or missing data when data is wanted makes the entry fail.
    const CASE cases[] = {
        {"HKLM\\Software\\X\\Level:DWORD:5", true, true, 0x80000002u, "Software\\X", "Level", "DWORD", "5"},
        {"hklm\\software\\x\\level:dword:5", true, true, 0x80000002u, "software\\x", "level", "dword", "5"},
        {"HKLM\\Level:DWORD:5", true, true, 0x80000002u, "", "Level", "DWORD", "5"},
        {"HKCU\\A\\B:STR:x:y", true, true, 0x80000001u, "A", "B", "STR", "x"},
        {"HKCR\\A\\B:BYTE:1", true, true, 0x80000000u, "A", "B", "BYTE", "1"},
        {"Hku\\A\\B:DWORD", false, true, 0x80000003u, "A", "B", "DWORD", ""},
        {"HKU\\A\\B:DWORD", true, false},
        {"HKU\\A\\B::5", true, false},
        {"HKU\\A\\B", false, false},
        {"HKXX\\A\\B:DWORD:1", true, false},
        {"HKLM\\A\\:DWORD:1", true, false},
        {"Level:DWORD:1", true, false},
        {"", true, false},
    };
    for (const CASE& c : cases) {
        uint32_t hive = 0;
        WSTRING keyPath, valueName, type, data;
        // A null data pointer tells the parser that data is not needed, which is why
        // "Hku\A\B:DWORD" passes here but the same form fails when data is requested.
        const bool ok = ParseRegistryAction(Wide(c.text), &hive, &keyPath, &valueName, c.withData ? &data : nullptr,
                                            &type);
        ASSERT_EQ(ok, c.ok) << c.text;
        if (!ok) continue;
        EXPECT_EQ(hive, c.hive) << c.text;
        EXPECT_EQ(Narrow(keyPath), c.keyPath) << c.text;
        EXPECT_EQ(Narrow(valueName), c.valueName) << c.text;
        EXPECT_EQ(Narrow(type), c.type) << c.text;
        EXPECT_EQ(Narrow(data), c.data) << c.text;
    }
}

TEST_F(RegistryActionsTest, InitEntriesAreWrittenUpToTheFirstGap) {
    // Entries are read by number from 1. Those that cannot be used (3, 4 and 8) are skipped
    // without ending the run, but the missing number 10 ends it, so 11 is not reached.
    AddLayer("[registry]\n"
             "oninit1=HKLM\\Software\\X\\Level:DWORD:5\n"
             "oninit2=hkcu\\software\\x\\level:dword:6\n"
             "oninit3=HKLM\\Software\\X\\Bad:DWORD:5x\n"
             "oninit4=HKXX\\Software\\X\\Level:DWORD:9\n"
             "oninit5=HKLM\\Level:DWORD:7\n"
             "oninit6=HKLM\\Software\\X\\Name:STR:hello world\n"
             "oninit7=HKLM\\Software\\X\\Small:BYTE:300\n"
             "oninit8=HKLM\\Software\\X\\Other:QWORD:1\n"
             "oninit9=HKLM\\Software\\X\\Neg:DWORD:-1\n"
             "oninit11=HKLM\\Software\\X\\Late:DWORD:1\n",
             10);
    actions_.ApplyRegistryInitActions();
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Level"), "5");
    // The entry spelled the path and name in lower case, so finding it here shows that registry
    // lookups ignore case.
    EXPECT_EQ(Dword(HKEY_CURRENT_USER, u"Software\\X", u"Level"), "6");
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Bad"), "<none>") << "5x does not parse";
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"", u"Level"), "7") << "the hive's root key";
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"Software\\X", u"Name"), "hello world");
    // A BYTE keeps only the low eight bits: 300 - 256 = 44.
    EXPECT_EQ(Byte(HKEY_LOCAL_MACHINE, u"Software\\X", u"Small"), "44");
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Other"), "<none>");
    // A negative number is accepted for a DWORD and wraps around: -1 is stored as 4294967295.
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Neg"), "4294967295");
    EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Late"), "<none>") << "10 is missing";
    // The entry with the unknown hive must not land in some other hive. The two hives checked
    // above still hold 5 and 6, not its 9.
    for (platform::HIVE hive : {platform::HKEY_CLASSES_ROOT, platform::HKEY_USERS})
        EXPECT_EQ(Dword(hive, u"Software\\X", u"Level"), "<none>");
}

TEST_F(RegistryActionsTest, ResetValuesAreSavedAtFocusGainAndWrittenBackAtFocusLoss) {
    ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Level", 1));
    ASSERT_TRUE(RegWriteByte(HKEY_LOCAL_MACHINE, u"Software\\X", u"Small", 200));
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\X", u"Name", u"before"));
    // Two values whose path and name run together into the same text.
    ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, u"ab", u"c", 11));
    // Both pairs join to "abc". If saved values were looked up by the joined text alone, one would
    // overwrite the other, so 11 and 22 must both come back.
    ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, u"a", u"bc", 22));
    // A reset entry needs no data, and any it has is ignored, as in entry 2. The unknown hive in
    // entry 3 does not stop the entries after it from being saved.
    AddLayer("[registry]\n"
             "onexitreset1=HKLM\\Software\\X\\Level:DWORD\n"
             "onexitreset2=HKLM\\Software\\X\\Small:BYTE:ignored\n"
             "onexitreset3=HKXX\\Software\\X\\Level:DWORD\n"
             "onexitreset4=HKLM\\Software\\X\\Name:str\n"
             "onexitreset5=HKLM\\Software\\X\\Missing:DWORD\n"
             "onexitreset6=HKLM\\ab\\c:DWORD\n"
             "onexitreset7=HKLM\\a\\bc:DWORD\n"
             "oninit1=HKLM\\Software\\X\\Level:DWORD:5\n"
             "oninit2=HKLM\\Software\\X\\Small:BYTE:7\n"
             "oninit3=HKLM\\Software\\X\\Name:STR:during\n"
             "oninit4=HKLM\\ab\\c:DWORD:33\n"
             "oninit5=HKLM\\a\\bc:DWORD:44\n"
             "onexit1=HKLM\\Software\\X\\Level:DWORD:9\n",
             10);

    // The second round starts from the restored values, so it shows that saving works again after
    // a restore and that nothing stale from the first round is written.
    for (int round = 0; round < 2; ++round) {
        // Saving has to come before the init entries are applied. Otherwise Level would be saved
        // as 5 and its original 1 would be lost.
        actions_.SaveRegistryResetValues();
        actions_.ApplyRegistryInitActions();
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Level"), "5");
        EXPECT_EQ(Byte(HKEY_LOCAL_MACHINE, u"Software\\X", u"Small"), "7");
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"Software\\X", u"Name"), "during");

        actions_.ReadRegistryExitActions();
        // The restore comes last, so Level ends at the saved 1 even though onexit1 names 9 for it.
        actions_.RestoreRegistryResetValues();
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Level"), "1") << round;
        EXPECT_EQ(Byte(HKEY_LOCAL_MACHINE, u"Software\\X", u"Small"), "200") << round;
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"Software\\X", u"Name"), "before") << round;
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"ab", u"c"), "11") << round;
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"a", u"bc"), "22") << round;
        EXPECT_EQ(Dword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Missing"), "<none>")
            << "a value that could not be read is not written";
    }
}

TEST_F(RegistryActionsTest, TheProductKeyBecomesConfigurationLayer1080) {
    // The subkey below the product key becomes the section and the value name becomes the key, so
    // this value is read as "music" in "folders".
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\oVU8\\folders", u"music", u"/card/music"));
    AddRegistryConfigLayer(config_);
    std::vector<int32_t> ids;
    config_->GetLayerIds(ids);
    EXPECT_NE(std::find(ids.begin(), ids.end(), ISYSCONFIG::LAYER_REGISTRY_CONFIG), ids.end());
    EXPECT_EQ(Value("folders", "music"), "/card/music");
    // The layer is read-only: a write through the server leaves the registry alone.
    config_->SetString(Wide("folders"), Wide("music"), Wide("/x"));
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, u"SOFTWARE\\oVU8\\folders", u"music"), "/card/music");
}

}  // namespace
}  // namespace app_test
