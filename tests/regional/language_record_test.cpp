// Language package records: opening a package, reading its "info.ini"
// into the published members, the flag icon, the record's states, and the
// archive's mount in the application root.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/text_types.h"
#include "databind/model_node.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "regional/collator.h"
#include "regional/language_record.h"
#include "tests/regional/regional_test_support.h"

namespace language_record_test {

namespace {

using regional_test::StoredZip;
using regional_test::Utf16Le;
using regional_test::Text;

class LanguageRecordTest : public regional_test::RegionalTest {
protected:
    // "<name>.zip" below the content root with an "info.ini" of that text.
    void WritePackage(const std::string& name, const std::u16string& info,
                      std::vector<std::pair<std::string, std::string>> more = {}) {
        // "info.ini" goes in as the first entry. The list is taken by value, so the caller's own
        // list stays as it was.
        more.insert(more.begin(), {"info.ini", Utf16Le(info, true)});
        WriteContent(name, StoredZip(more));
    }
    std::unique_ptr<LANGUAGE_RECORD> Opened(const std::string& name) {
        auto record = std::make_unique<LANGUAGE_RECORD>(FromStd(WidenLatin1(name)));
        // Loading is a step of its own: the constructor only gets the path. The result is returned
        // whether or not the package could be read, and the tests check its state.
        record->EnsureLoaded();
        return record;
    }
    FILESYS_ROOT* App() { return static_cast<IFILESYS*>(fileSystem_)->GetRoot("app"); }
    std::string ReadApp(const std::string& path) {
        std::unique_ptr<FILE_STREAM> stream(
            App()->Open(CSTRING::ConstructCopy(path.c_str()), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
        if (!stream) return "<none>";
        std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
        // The read is skipped for an empty file, as there is nothing to fetch.
        if (!bytes.empty() && stream->Read(&bytes[0], static_cast<uint32_t>(bytes.size())) < 0) return "<error>";
        return bytes;
    }
};

// A value that is not recognised leaves the default and does not make the package invalid.
// "yy-mm-dd" gives date format 0 and "gallon" stays "litre", while "us_gallon" is taken. An [info]
// section without entries is enough for a valid record.
TEST_F(LanguageRecordTest, InfoValuesBecomeMembers) {
    struct Case {
        const char* what;
        std::u16string info;
        int32_t dateFormat;
        int32_t timeFormat;
        int32_t temperature;
        int32_t distance;
        int32_t weight;
        std::string volume;
    };
    const Case cases[] = {
        {"defaults", u"", 0, 2, 0, 1, 0, "litre"},
        {"date with trailing point", u"date_format=YY.MM.DD.", 1, 2, 0, 1, 0, "litre"},
        {"date", u"date_format=YY.MM.DD", 1, 2, 0, 1, 0, "litre"},
        {"date in lower case", u"date_format=yy-mm-dd", 0, 2, 0, 1, 0, "litre"},
        {"date last of the table", u"date_format=MM/DD/YY", 11, 2, 0, 1, 0, "litre"},
        {"24 hours", u"time_format=24_hours", 0, 2, 0, 1, 0, "litre"},
        {"12 hours", u"time_format=12_hours", 0, 3, 0, 1, 0, "litre"},
        {"fahreheit", u"temperature_unit=fahreheit", 0, 2, 1, 1, 0, "litre"},
        {"fahrenheit spelled right", u"temperature_unit=fahrenheit", 0, 2, 0, 1, 0, "litre"},
        {"miles and yards", u"distance_unit=mile_yard\r\nweight_unit=short_ton", 0, 2, 0, 0, 2, "litre"},
        {"gallon", u"volume_unit=gallon", 0, 2, 0, 1, 0, "litre"},
        {"us gallon", u"volume_unit=us_gallon", 0, 2, 0, 1, 0, "us_gallon"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, so that each record opens an archive of its own.
        const std::string name = "l" + std::to_string(n++) + ".zip";
        WritePackage(name, u"[info]\r\n" + c.info + u"\r\n");
        std::unique_ptr<LANGUAGE_RECORD> record = Opened(name);
        EXPECT_TRUE(record->IsValid()) << c.what;
        EXPECT_EQ(record->GetDateFormat(), c.dateFormat) << c.what;
        EXPECT_EQ(record->GetTimeFormat(), c.timeFormat) << c.what;
        EXPECT_EQ(record->GetTemperatureUnit(), c.temperature) << c.what;
        EXPECT_EQ(record->GetDistanceUnit(), c.distance) << c.what;
        EXPECT_EQ(record->GetWeightUnit(), c.weight) << c.what;
        EXPECT_EQ(ToStd(record->GetVolumeUnit()), c.volume) << c.what;
    }
}

TEST_F(LanguageRecordTest, KeyNameAndIdentity) {
    WritePackage("de.zip", u"[info]\r\nlanguagekey=\u0141x\u00E4\r\nname=Deutsch\r\nlcid=0x407\r\niso_lang=de\r\n"
                           u"r2l=1\r\ntimestamp=12\r\ncurrency=EUR\r\nsupports_new_tmc=1\r\n"
                           u"poicategory_sort_key=abc\r\n");
    std::unique_ptr<LANGUAGE_RECORD> record = Opened("de.zip");
    ASSERT_TRUE(record->IsLoaded());
    ASSERT_TRUE(record->IsValid());
    // Each character of the key is cut to its low byte: U+0141 becomes 0x41, which is "A", and
    // U+00E4 stays 0xE4.
    EXPECT_EQ(ToStd(record->GetKey()), "Ax\xE4");  // U+0141 keeps its low byte
    EXPECT_EQ(Text(record->GetName()), u"Deutsch");
    // Hexadecimal notation is accepted: 0x407 is 4 * 256 + 7 = 1031.
    EXPECT_EQ(record->GetLcid(), 0x407);
    EXPECT_EQ(ToStd(record->GetIsoLang()), "de");
    EXPECT_TRUE(record->IsRightToLeft());
    EXPECT_EQ(record->GetTimestamp(), 12);
    EXPECT_EQ(Text(record->GetCurrency()), u"EUR");
    EXPECT_TRUE(record->SupportsNewTmc());
    EXPECT_EQ(ToStd(record->GetPoiCategorySortKey()), "abc");
    // The name's key is the collator's.
    const COLLATION_KEY expected = GetCollator().GetKey(WSTRING::ConstructLiteral(u"Deutsch"));
    // Compared by content, since the record holds a key of its own.
    EXPECT_EQ(CompareKeys(record->GetNameKey(), expected.get()), 0);

    WritePackage("xx.zip", u"[info]\r\nlanguagekey=xx\r\n");
    // Without a name entry the language key serves as the name.
    EXPECT_EQ(Text(Opened("xx.zip")->GetName()), u"xx");
    WritePackage("none.zip", u"[info]\r\nlcid=5\r\n");
    std::unique_ptr<LANGUAGE_RECORD> unnamed = Opened("none.zip");
    // With neither name nor key the name is empty, but the other values are still read.
    EXPECT_EQ(Text(unnamed->GetName()), u"");
    EXPECT_EQ(unnamed->GetLcid(), 5);
}

TEST_F(LanguageRecordTest, PublishesItsFourteenMembers) {
    WritePackage("de.zip", u"[info]\r\nname=Deutsch\r\ntime_format=12_hours\r\n");
    std::unique_ptr<LANGUAGE_RECORD> record = Opened("de.zip");
    MODEL_NODE& members = record->GetMembers();
    // The count and the list of names are checked together, so a member that is added without its
    // name in MEMBER_NAMES is noticed here.
    EXPECT_EQ(members.GetChildCount(), 14);
    for (const char* name : LANGUAGE_RECORD::MEMBER_NAMES) {
        // Asks with kind 0 and checks only that the name is there. The lookups below give the
        // kind, because they cast the result.
        EXPECT_NE(members.GetMember(0, name, static_cast<int32_t>(std::string(name).size())), nullptr) << name;
    }
    // The last argument is the length of the name, 11 for "time_format", and has to change with
    // it.
    auto* timeFormat = static_cast<INT_MODEL*>(members.GetMember(MODEL_KIND_INT, "time_format", 11));
    ASSERT_NE(timeFormat, nullptr);
    // The same value that GetTimeFormat gives for "12_hours".
    EXPECT_EQ(timeFormat->Get(), 3);
    EXPECT_TRUE(timeFormat->IsValid());
    auto* icon = static_cast<INT_MODEL*>(members.GetMember(MODEL_KIND_INT, "icon", 4));
    ASSERT_NE(icon, nullptr);
    // No flag icon has been looked up for this record, so the member holds -1.
    EXPECT_EQ(icon->Get(), -1);
}

// An explicit flag_icon wins in both sizes and does not count as derived. Otherwise small flags
// use the flag entry, and big flags use big_flag or, without it, "big_" before the flag: "de"
// becomes "big_de". Without a flag just "big_" is left.
TEST_F(LanguageRecordTest, FlagIcon) {
    struct Case {
        const char* what;
        std::u16string info;
        bool bigFlags;
        std::u16string icon;
        bool derived;
    };
    const Case cases[] = {
        {"flag", u"flag=de", false, u"de", true},
        {"big flag from flag", u"flag=de", true, u"big_de", true},
        {"big flag given", u"flag=de\r\nbig_flag=large_de", true, u"large_de", true},
        {"big flag without flag", u"", true, u"big_", true},
        {"flag icon", u"flag_icon=de_icon\r\nflag=x", true, u"de_icon", false},
        {"flag icon small", u"flag_icon=de_icon", false, u"de_icon", false},
        {"no flag", u"", false, u"", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.bigFlags) AddConfig("[interface]\nuse_big_lang_flag=1\n");
        // The setting is written for both values, as the one from an earlier case would otherwise
        // carry over into this one.
        if (!c.bigFlags) AddConfig("[interface]\nuse_big_lang_flag=0\n");
        const std::string name = "f" + std::to_string(n++) + ".zip";
        WritePackage(name, u"[info]\r\n" + c.info + u"\r\n");
        std::unique_ptr<LANGUAGE_RECORD> record = Opened(name);
        EXPECT_EQ(Text(record->GetFlagIcon()), c.icon) << c.what;
        EXPECT_EQ(record->IsFlagIconDerived(), c.derived) << c.what;
    }
}

// Covers a package without an [info] section, a file that is no archive and a file that does not
// exist.
TEST_F(LanguageRecordTest, PackagesThatAreNotValid) {
    WritePackage("nosection.zip", u"[other]\r\nlcid=9\r\n");
    WriteContent("plain.zip", "this is no archive");
    for (const char* name : {"nosection.zip", "plain.zip", "absent.zip"}) {
        std::unique_ptr<LANGUAGE_RECORD> record = Opened(name);
        // Loaded means here that the attempt is finished, not that it succeeded. Callers have to
        // ask IsValid before they use the values.
        EXPECT_TRUE(record->IsLoaded()) << name;
        EXPECT_FALSE(record->IsValid()) << name;
        // The 9 stands in a section other than [info] and must not be picked up.
        EXPECT_EQ(record->GetLcid(), 0) << name;
    }
}

TEST_F(LanguageRecordTest, ArchiveWithoutInfoIsTriedAgain) {
    WriteContent("late.zip", StoredZip({{"readme.txt", "x"}}));
    auto record = std::make_unique<LANGUAGE_RECORD>(WSTRING::ConstructLiteral(u"late.zip"));
    record->EnsureLoaded();
    // Unlike the packages above, an archive that opens but has no "info.ini" leaves the record
    // unloaded, so the next EnsureLoaded tries again.
    EXPECT_FALSE(record->IsLoaded());
    // Nothing was read, so this is the value the record had before, not the 0 of a package that
    // was found invalid.
    EXPECT_EQ(record->GetLcid(), 1033);
    EXPECT_EQ(record->GetArchive(), nullptr);

    WritePackage("late.zip", u"[info]\r\nlcid=1031\r\n");
    // The same record is used again: it must look at the file anew and not remember the first
    // failure.
    record->EnsureLoaded();
    EXPECT_TRUE(record->IsLoaded());
    EXPECT_TRUE(record->IsValid());
    EXPECT_EQ(record->GetLcid(), 1031);
}

TEST_F(LanguageRecordTest, PresetRecordOpensOnlyForItsArchive) {
    WritePackage("de.zip", u"[info]\r\nlcid=1031\r\n");
    LANGUAGE_RECORD record(WSTRING::ConstructLiteral(u"de.zip"));
    record.SetPreset(true);
    // Does nothing on a preset record, which keeps its package closed until the archive itself is
    // wanted.
    record.EnsureLoaded();
    EXPECT_FALSE(record.IsLoaded());
    EXPECT_TRUE(record.IsPreset());
    // This call opens the package and ends the preset state, so the check of IsPreset before it
    // cannot be moved below.
    EXPECT_NE(record.GetArchive(), nullptr);
    EXPECT_FALSE(record.IsPreset());
    EXPECT_TRUE(record.IsLoaded());
}

TEST_F(LanguageRecordTest, UnloadForgetsWhatWasRead) {
    // The values differ from those of an empty record, so that each check after Unload shows
    // something being cleared.
    WritePackage("de.zip", u"[info]\r\nlanguagekey=de\r\nname=Deutsch\r\nflag=de\r\nsupports_new_tmc=1\r\n");
    std::unique_ptr<LANGUAGE_RECORD> record = Opened("de.zip");
    // Set by hand to see that Unload takes the active state back too.
    record->SetActive(true);
    // Counted after opening, so the record's own mount is included and has to be gone after
    // Unload.
    const int32_t mounts = App()->GetMountCount();
    record->Unload();
    EXPECT_EQ(App()->GetMountCount(), mounts - 1);
    EXPECT_TRUE(ToStd(record->GetKey()).empty());
    EXPECT_TRUE(Text(record->GetName()).empty());
    EXPECT_TRUE(Text(record->GetFlagIcon()).empty());
    // The sort key is gone with the name, so it must not be compared until the record is loaded
    // again.
    EXPECT_EQ(record->GetNameKey(), nullptr);
    EXPECT_FALSE(record->IsLoaded());
    EXPECT_FALSE(record->IsValid());
    EXPECT_FALSE(record->IsActive());
    EXPECT_FALSE(record->SupportsNewTmc());
    // Opened again when next needed.
    record->EnsureLoaded();
    EXPECT_EQ(Text(record->GetName()), u"Deutsch");
}

// Opening a record mounts its archive below its own path, as if the zip were a folder. Its files
// do not appear at the top of the application root.
TEST_F(LanguageRecordTest, ArchiveIsSeenAtItsPathInTheApplicationRoot) {
    WritePackage("lang/de.zip", u"[info]\r\nlcid=1031\r\n", {{"sounds/a.txt", "sound"}});
    const int32_t mounts = App()->GetMountCount();
    std::unique_ptr<LANGUAGE_RECORD> record = Opened("lang/de.zip");
    EXPECT_EQ(App()->GetMountCount(), mounts + 1);
    EXPECT_EQ(ReadApp("lang/de.zip/sounds/a.txt"), "sound");
    // Found only under the archive's path: an opened package does not replace files of the
    // program.
    EXPECT_EQ(ReadApp("sounds/a.txt"), "<none>");
    // Opening again replaces the mount; a record that goes unmounts its
    // archive whether it is the active one or not.
    record->Open();
    EXPECT_EQ(App()->GetMountCount(), mounts + 1);
    // The record was never made active, yet destroying it must still remove its mount.
    record.reset();
    EXPECT_EQ(App()->GetMountCount(), mounts);
    EXPECT_EQ(ReadApp("lang/de.zip/sounds/a.txt"), "<none>");
}

TEST_F(LanguageRecordTest, IncludesResolveInsideTheArchiveOnly) {
    // Lies beside the package and really exists, so a timestamp of 0 below means that the include
    // was refused and not that the file was missing.
    WriteContent("outside.ini", "[info]\r\ntimestamp=99\r\n");
    WritePackage("de.zip", u"!include:more.ini\r\n!include:../outside.ini\r\n[info]\r\nname=Deutsch\r\n",
                 {{"more.ini", "[info]\r\nlcid=1031\r\n"}});
    std::unique_ptr<LANGUAGE_RECORD> record = Opened("de.zip");
    // A refused include is skipped without making the package invalid, and the lines after it are
    // still read.
    EXPECT_TRUE(record->IsValid());
    // Comes from the included "more.ini", while the name comes from the package's own file: both
    // [info] sections add to one set of values.
    EXPECT_EQ(record->GetLcid(), 1031);
    EXPECT_EQ(record->GetTimestamp(), 0);
    EXPECT_EQ(Text(record->GetName()), u"Deutsch");
}

}  // namespace

}  // namespace language_record_test
