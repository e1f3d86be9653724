/*
 * Tests a settings object that keeps one section under HKEY_LOCAL_MACHINE, together with the free
 * functions that read and write single registry values. Both work on the same process-wide store,
 * so the free functions serve to check what an object wrote or to change a value without its
 * knowledge. The fixture opens the store in a temporary folder and closes it after each test. An
 * object starts read-only and remembers names it failed to find, so the order of reads, writes and
 * SetReadOnly calls decides what a test sees.
 */
#include "basic/registry_settings.h"

#include "basic/registry_functions.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace registry_settings_test {

namespace {

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }

// Must name the same key as the two parts given to the fixture's settings object, or the direct
// checks would look in the wrong place.
const char16_t kProduct[] = u"SOFTWARE\\oVU8";

// A fresh process-wide registry in a temporary folder for every test.
class RegistryTest : public testing::Test {
protected:
    // CREATED confirms that the folder held no earlier store, so no test sees values from another.
    void SetUp() override { ASSERT_EQ(OpenRegistryStore(dir.path()), platform::REGISTRY_LOAD::CREATED); }
    // Runs before the fixture's members are destroyed, so the folder still exists when the store
    // closes.
    void TearDown() override { CloseRegistryStore(); }

    // A writable section SOFTWARE\oVU8.
    REGISTRY_SETTINGS* Writable() {
        // The object belongs to the fixture and comes back by pointer, so callers must not delete
        // it. The flag stays off for the rest of the test.
        settings.SetReadOnly(false);
        return &settings;
    }

    testing_support::TempDir dir;
    REGISTRY_SETTINGS settings{W(u"SOFTWARE"), W(u"oVU8")};
};

TEST_F(RegistryTest, WritesAreIgnoredUntilTheObjectIsMadeWritable) {
    EXPECT_TRUE(settings.IsReadOnly());
    settings.SetInt(W(u"restart_mode"), 3);
    settings.SetString(W(u"SDCardPath"), W(u"\\SD"));
    uint32_t dword = 0;
    // Checked with the free function because a failed GetInt would make the object remember the
    // name as absent.
    EXPECT_FALSE(RegReadDword(HKEY_LOCAL_MACHINE, kProduct, u"restart_mode", dword));
    EXPECT_FALSE(GetRegistryStore()->KeyExists(HKEY_LOCAL_MACHINE, kProduct)) << "nothing was created";

    settings.SetReadOnly(false);
    settings.SetInt(W(u"restart_mode"), 3);
    EXPECT_TRUE(RegReadDword(HKEY_LOCAL_MACHINE, kProduct, u"restart_mode", dword));
    EXPECT_EQ(dword, 3u);
}

TEST_F(RegistryTest, AnAbsentValueReadsAfterItIsWrittenThroughTheSameObject) {
    REGISTRY_SETTINGS* store = Writable();
    int32_t number = -7;
    WSTRING text = W(u"unchanged");
    // These failed reads do two things: they must leave the caller's variables alone, and they
    // plant the remembered misses that the next steps depend on.
    EXPECT_FALSE(store->GetInt(W(u"restart_mode"), number));
    EXPECT_FALSE(store->GetString(W(u"SDCardPath"), text));
    EXPECT_EQ(number, -7);
    EXPECT_EQ(text.Compare(u"unchanged"), 0);

    // Written behind the object's back: the remembered miss still answers.
    ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, kProduct, u"restart_mode", 5));
    EXPECT_FALSE(store->GetInt(W(u"restart_mode"), number));

    // Writing through the object ends the miss for that name. The result is 9, not the 5 written
    // directly before.
    store->SetInt(W(u"restart_mode"), 9);
    store->SetString(W(u"SDCardPath"), W(u"\\Storage Card"));
    EXPECT_TRUE(store->GetInt(W(u"restart_mode"), number));
    EXPECT_EQ(number, 9);
    EXPECT_TRUE(store->GetString(W(u"SDCardPath"), text));
    EXPECT_EQ(text.Compare(u"\\Storage Card"), 0);

    // A name written in another letter case ends the miss as well.
    EXPECT_FALSE(store->GetInt(W(u"Other"), number));
    // The miss was stored under "Other", so it must be looked up without regard to case, as
    // registry value names are.
    store->SetInt(W(u"OTHER"), 1);
    EXPECT_TRUE(store->GetInt(W(u"Other"), number));
    EXPECT_EQ(number, 1);
}

TEST_F(RegistryTest, IntegersAreDwordsAndOtherValuesTheirTextForms) {
    REGISTRY_SETTINGS* store = Writable();
    // The largest unsigned value would come back changed if it passed through a narrower or
    // saturating conversion.
    store->SetUInt(W(u"size"), UINT32_MAX);
    store->SetBool(W(u"flag"), true);
    uint32_t dword = 0;
    EXPECT_TRUE(RegReadDword(HKEY_LOCAL_MACHINE, kProduct, u"size", dword));
    EXPECT_EQ(dword, UINT32_MAX);
    uint32_t size = 0;
    bool flag = false;
    EXPECT_TRUE(store->GetUInt(W(u"size"), size));
    EXPECT_EQ(size, UINT32_MAX);
    EXPECT_TRUE(store->GetBool(W(u"flag"), flag));
    EXPECT_TRUE(flag);

    DATETIMETYPE when;
    ASSERT_TRUE(when.date.Set(2015, 10, 2));
    when.time.Set(13, 5, 9, 250);
    store->SetDateTime(W(u"when"), when);
    char16_t buffer[64];
    EXPECT_TRUE(RegReadString(HKEY_LOCAL_MACHINE, kProduct, u"when", buffer, 64));
    // Date and time are joined by "|", with fields padded by zeros: month 10 and day 2 give
    // "10.02.", and 13, 5, 9 and 250 give "13:05:09.250".
    EXPECT_EQ(std::u16string(buffer), u"2015.10.02.|13:05:09.250");
    DATETIMETYPE read;
    EXPECT_TRUE(store->GetDateTime(W(u"when"), read));
    EXPECT_TRUE(DATETIMETYPE::Equals(read, when));

    // A text value is no integer, and a DWORD no text.
    int32_t number = 0;
    WSTRING text;
    // Reads do not convert between types: a value stored as text fails as an integer, and the
    // other way round.
    EXPECT_FALSE(store->GetInt(W(u"when"), number));
    EXPECT_FALSE(store->GetString(W(u"size"), text));
}

TEST_F(RegistryTest, TextsLongerThan255CharactersDoNotRead) {
    REGISTRY_SETTINGS* store = Writable();
    const std::u16string fits(255, u'a'), tooLong(256, u'b');
    // Both texts go in through the free function, so the limit seen below is that of GetString.
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct, u"fits", fits.c_str()));
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct, u"long", tooLong.c_str()));
    WSTRING text;
    EXPECT_TRUE(store->GetString(W(u"fits"), text));
    EXPECT_EQ(text.GetLength(), 255);
    EXPECT_FALSE(store->GetString(W(u"long"), text));
    // Still the length of the earlier text: a read that fails because of the limit leaves the
    // caller's string as it was.
    EXPECT_EQ(text.GetLength(), 255);
}

TEST_F(RegistryTest, OnlyFoldersIsASubSection) {
    REGISTRY_SETTINGS* store = Writable();
    // Even with creation allowed these give null. "Folders" shows that the name is compared with
    // case, unlike value names.
    for (const char16_t* name : {u"Folders", u"modules", u"folders\\x", u""}) {
        EXPECT_EQ(store->GetSubSection(W(name), true), nullptr);
    }
    // The second argument allows creation; without it a section that is not there yet gives null.
    EXPECT_EQ(store->GetSubSection(W(u"folders"), false), nullptr) << "not made yet";
    SETTINGS_STORE* folders = store->GetSubSection(W(u"folders"), true);
    ASSERT_NE(folders, nullptr);
    // The same pointer comes back, so the parent keeps the section and the caller does not free
    // it.
    EXPECT_EQ(store->GetSubSection(W(u"folders"), false), folders);
    EXPECT_FALSE(static_cast<REGISTRY_SETTINGS*>(folders)->IsReadOnly()) << "takes over the flag";
    folders->SetString(W(u"maps"), W(u"\\SD\\maps"));
    char16_t buffer[32];
    EXPECT_TRUE(RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\oVU8\\folders", u"maps", buffer, 32));
    EXPECT_EQ(std::u16string(buffer), u"\\SD\\maps");

    WSTRING_SET names;
    store->ListSubSectionNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->Compare(u"folders"), 0);

    REGISTRY_SETTINGS readOnly(W(u"SOFTWARE"), W(u"oVU8"));
    REGISTRY_SETTINGS* sub = static_cast<REGISTRY_SETTINGS*>(readOnly.GetSubSection(W(u"folders"), true));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsReadOnly());

    // DeleteValue does obey the flag, so the two kinds of deletion differ on a read-only object.
    readOnly.DeleteSubSection(W(u"folders"));  // not bound by the read-only flag
    EXPECT_FALSE(GetRegistryStore()->KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\oVU8\\folders"));
}

TEST_F(RegistryTest, ListAndDeleteValues) {
    REGISTRY_SETTINGS* store = Writable();
    store->SetInt(W(u"b"), 1);
    store->SetString(W(u"a"), W(u"x"));
    const std::u16string longName(256, u'n');
    // Written directly under a name of 256 characters, one more than the listing takes.
    ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, kProduct, longName.c_str(), 1));
    WSTRING_SET names;
    // The listing adds to the set and does not clear it, so this name must still be there, in
    // sorted order.
    names.insert(W(u"kept"));
    store->ListValueNames(names);
    std::vector<std::u16string> listed;
    for (const WSTRING& name : names) listed.push_back(name.GetText());
    EXPECT_EQ(listed, (std::vector<std::u16string>{u"a", u"b", u"kept"})) << "names over 255 characters are left out";

    store->DeleteValue(W(u"b"));
    int32_t number = 0;
    EXPECT_FALSE(store->GetInt(W(u"b"), number));
    store->SetReadOnly(true);
    store->DeleteValue(W(u"a"));
    WSTRING text;
    EXPECT_TRUE(store->GetString(W(u"a"), text)) << "a read-only object deletes nothing";

    // A section whose key does not exist lists nothing and leaves the set empty.
    REGISTRY_SETTINGS absent(W(u"SOFTWARE"), W(u"absent"));
    WSTRING_SET none;
    absent.ListValueNames(none);
    absent.ListSubSectionNames(none);
    EXPECT_TRUE(none.empty());
}

// The object is writable, yet its writes are dropped: a missing section such as oVU8 is created on
// demand, but a missing first key such as NOROOT is not.
TEST_F(RegistryTest, TheRootKeyIsNeverCreated) {
    REGISTRY_SETTINGS store(W(u"NOROOT"), W(u"oVU8"));
    store.SetReadOnly(false);
    store.SetInt(W(u"restart_mode"), 3);
    store.SetString(W(u"text"), W(u"t"));
    store.DeleteSubSection(W(u"folders"));
    EXPECT_FALSE(GetRegistryStore()->KeyExists(HKEY_LOCAL_MACHINE, u"NOROOT"));
    int32_t number = 0;
    EXPECT_FALSE(store.GetInt(W(u"restart_mode"), number));
}

TEST_F(RegistryTest, NothingWorksWithoutAnOpenStore) {
    // The fixture closes the store again in TearDown, so closing twice has to be allowed.
    CloseRegistryStore();
    REGISTRY_SETTINGS* store = Writable();
    // A write without a store gives no sign of failure; only the reads and the free functions
    // report it by returning false.
    store->SetInt(W(u"restart_mode"), 3);
    int32_t number = 0;
    EXPECT_FALSE(store->GetInt(W(u"restart_mode"), number));
    EXPECT_FALSE(RegWriteDword(HKEY_LOCAL_MACHINE, kProduct, u"v", 1));
    uint32_t dword = 0;
    EXPECT_FALSE(RegReadDword(HKEY_LOCAL_MACHINE, kProduct, u"v", dword));
}

TEST_F(RegistryTest, RegReadStringNeverWritesPastTheBuffer) {
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct, u"five", u"abcde"));
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProduct, u"four", u"abcd"));
    char16_t buffer[8];
    // The filler shows which characters a call has touched.
    for (char16_t& ch : buffer) ch = u'#';
    // The size counts the terminator: "abcde" needs 6 places and gets 5, while "abcd" fills the 5
    // exactly.
    EXPECT_FALSE(RegReadString(HKEY_LOCAL_MACHINE, kProduct, u"five", buffer, 5)) << "no room for the terminator";
    EXPECT_EQ(buffer[0], 0) << "left empty";
    EXPECT_EQ(std::u16string(buffer + 1, 7), u"#######");
    EXPECT_TRUE(RegReadString(HKEY_LOCAL_MACHINE, kProduct, u"four", buffer, 5));
    EXPECT_EQ(std::u16string(buffer), u"abcd");
    // Indexes 5 to 7 lie beyond the size given and must keep the filler, although the array itself
    // has room.
    EXPECT_EQ(std::u16string(buffer + 5, 3), u"###");

    EXPECT_FALSE(RegReadString(HKEY_LOCAL_MACHINE, kProduct, u"absent", buffer, 8));
    // The buffer held "abcd" before this call, so a failed read has to empty it rather than leave
    // old text behind.
    EXPECT_EQ(buffer[0], 0);
    ASSERT_TRUE(RegWriteDword(HKEY_LOCAL_MACHINE, kProduct, u"dword", 7));
    EXPECT_FALSE(RegReadString(HKEY_LOCAL_MACHINE, kProduct, u"dword", buffer, 8)) << "not a text";
}

TEST_F(RegistryTest, OneValueFunctionsRoundTrip) {
    const char16_t path[] = u"Software\\Vendor\\Deep\\Key";
    // None of the levels of this path exist yet, so the first write has to create them all.
    EXPECT_TRUE(RegWriteDword(HKEY_CURRENT_USER, path, u"dword", 0xDEADBEEF));
    EXPECT_TRUE(RegWriteByte(HKEY_CURRENT_USER, path, u"byte", 0xA5));
    const uint8_t blob[3] = {1, 2, 3};
    EXPECT_TRUE(RegWriteBinary(HKEY_CURRENT_USER, path, u"blob", blob, 3));
    EXPECT_TRUE(RegWriteString(HKEY_CURRENT_USER, path, u"text", u"\u00C4rger"));

    uint32_t dword = 0;
    uint8_t byte = 0;
    char16_t text[16];
    EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, path, u"dword", dword));
    EXPECT_EQ(dword, 0xDEADBEEFu);
    EXPECT_TRUE(RegReadByte(HKEY_CURRENT_USER, path, u"byte", byte));
    EXPECT_EQ(byte, 0xA5);
    EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, path, u"text", text, 16));
    EXPECT_EQ(std::u16string(text), u"\u00C4rger");

    // Reset so that the checks after the failing reads can show that neither variable was written.
    byte = 0;
    EXPECT_FALSE(RegReadByte(HKEY_CURRENT_USER, path, u"blob", byte)) << "three bytes do not fit one";
    // Values are matched by their own kind: a DWORD is not cut down to a byte, nor a byte widened
    // to a DWORD.
    EXPECT_FALSE(RegReadByte(HKEY_CURRENT_USER, path, u"dword", byte));
    EXPECT_FALSE(RegReadDword(HKEY_CURRENT_USER, path, u"byte", dword));
    EXPECT_FALSE(RegReadDword(HKEY_LOCAL_MACHINE, path, u"dword", dword)) << "another hive";
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(dword, 0xDEADBEEFu);

    // The values survive a reopen of the store.
    CloseRegistryStore();
    // LOADED instead of CREATED shows that the store found its earlier data in the same folder.
    ASSERT_EQ(OpenRegistryStore(dir.path()), platform::REGISTRY_LOAD::LOADED);
    EXPECT_TRUE(RegReadDword(HKEY_CURRENT_USER, path, u"dword", dword));
    EXPECT_EQ(dword, 0xDEADBEEFu);
}

}  // namespace

}  // namespace registry_settings_test
