/*
 * Exercises the persistent registry store against real files in a temporary folder. Many tests
 * change keys and values through one REGISTRY_STORE, then open a second one on the same folder, so
 * that what they compare has been through the disk. Changes are accepted only after Open, whose
 * result tells whether the file was newly created, loaded, damaged or unreadable. Other tests
 * plant a bad file first and check that its contents are kept, and the last one shares a single
 * store between threads.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/wait.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const char16_t PRODUCT[] = u"Software\\Mergebox";

class RegistryStore : public testing::Test {
protected:
    std::string FilePath() const { return dir.file(REGISTRY_STORE::FILE_NAME); }

    // A store file with a few values of every kind, written by the store.
    std::string WriteSampleFile() {
        REGISTRY_STORE store;
        // CREATED is expected only while the folder holds no store file, so this helper has to run
        // before anything else writes one.
        EXPECT_EQ(store.Open(dir.path()), REGISTRY_LOAD::CREATED);
        EXPECT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, PRODUCT));
        EXPECT_TRUE(store.SetDword(HKEY_LOCAL_MACHINE, PRODUCT, u"RestartMode", 2));
        EXPECT_TRUE(store.SetString(HKEY_LOCAL_MACHINE, PRODUCT, u"CardPath", u"\\Storage Card"));
        // The store is still open when the file is read, so the returned bytes are complete only
        // because each change is saved before its call returns.
        return ReadFile(FilePath());
    }

    TempDir dir;
};

TEST_F(RegistryStore, ValuesOfEveryKindSurviveAReopen) {
    // The blob holds a zero byte and bytes above 0x7F, so stopping at a terminator or mishandling
    // the sign would change it.
    const std::vector<uint8_t> blob = {0, 1, 2, 0xFF, 0x80};
    {
        REGISTRY_STORE store;
        EXPECT_EQ(store.Open(dir.path()), REGISTRY_LOAD::CREATED);
        // Creating the deepest key also creates the levels above it. The writes to PRODUCT below
        // depend on that, because setting a value in a missing key fails.
        ASSERT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, u"Software\\Mergebox\\Folders"));
        EXPECT_TRUE(store.SetDword(HKEY_LOCAL_MACHINE, PRODUCT, u"RestartMode", 0xDEADBEEF));
        // The last character lies above U+FFFF and takes two UTF-16 units, so the file must
        // preserve surrogate pairs as well as plain accented letters.
        EXPECT_TRUE(store.SetString(HKEY_LOCAL_MACHINE, PRODUCT, u"CardPath", u"\\Storage Card \u00C4\U0001F600"));
        EXPECT_TRUE(store.SetBinary(HKEY_LOCAL_MACHINE, PRODUCT, u"Blob", blob.data(), 5));
        // A null name addresses the key's default value, the same one that the empty name reads
        // back below.
        EXPECT_TRUE(store.SetString(HKEY_LOCAL_MACHINE, PRODUCT, nullptr, u"default value"));
        EXPECT_TRUE(store.CreateKey(HKEY_CURRENT_USER, u"Other"));
        EXPECT_TRUE(store.SetDword(HKEY_CURRENT_USER, u"Other", u"RestartMode", 1));
    }
    REGISTRY_STORE store;
    EXPECT_EQ(store.Open(dir.path()), REGISTRY_LOAD::LOADED);
    uint32_t dword = 0;
    EXPECT_TRUE(store.GetDword(HKEY_LOCAL_MACHINE, PRODUCT, u"RestartMode", &dword));
    EXPECT_EQ(dword, 0xDEADBEEFu);
    EXPECT_TRUE(store.GetDword(HKEY_CURRENT_USER, u"Other", u"RestartMode", &dword));
    EXPECT_EQ(dword, 1u) << "hives are separate";
    std::u16string text;
    EXPECT_TRUE(store.GetString(HKEY_LOCAL_MACHINE, PRODUCT, u"CardPath", &text));
    EXPECT_EQ(text, u"\\Storage Card \u00C4\U0001F600");
    EXPECT_TRUE(store.GetString(HKEY_LOCAL_MACHINE, PRODUCT, u"", &text));
    EXPECT_EQ(text, u"default value");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(store.GetBinary(HKEY_LOCAL_MACHINE, PRODUCT, u"Blob", &bytes));
    EXPECT_EQ(bytes, blob);
    REG_TYPE type;
    EXPECT_TRUE(store.GetValue(HKEY_LOCAL_MACHINE, PRODUCT, u"", &type, &bytes));
    EXPECT_EQ(type, REG_SZ);
    // The raw size counts the terminator: "default value" has 13 units, so (13 + 1) * 2 gives 28
    // bytes.
    EXPECT_EQ(bytes.size(), (text.size() + 1) * 2) << "strings keep their terminator";
    EXPECT_TRUE(store.KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Mergebox\\Folders"));
    EXPECT_FALSE(store.KeyExists(HKEY_USERS, PRODUCT));
}

TEST_F(RegistryStore, NamesIgnoreCaseButKeepIt) {
    REGISTRY_STORE store;
    store.Open(dir.path());
    ASSERT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, u"Software\\MergeBox\\\u00C4rger"));
    // The spelling differs from the key made above, yet the path must lead into the same key. The
    // root listing further down shows a single "Software", so a key keeps the spelling it was
    // created with.
    EXPECT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\mergebox\\Zeta"));
    EXPECT_TRUE(store.KeyExists(HKEY_LOCAL_MACHINE, u"software\\MERGEBOX\\\u00E4RGER"));
    EXPECT_TRUE(store.SetDword(HKEY_LOCAL_MACHINE, u"software\\mergebox", u"Volume", 3));
    // This overwrites the 3 stored under "Volume" instead of adding a second value. The listing
    // below then shows "VOLUME", so a value takes the spelling of its latest write.
    EXPECT_TRUE(store.SetDword(HKEY_LOCAL_MACHINE, u"Software\\MergeBox", u"VOLUME", 4));
    EXPECT_TRUE(store.SetDword(HKEY_LOCAL_MACHINE, u"Software\\MergeBox", u"alpha", 1));
    uint32_t value = 0;
    EXPECT_TRUE(store.GetDword(HKEY_LOCAL_MACHINE, u"Software\\MergeBox", u"volume", &value));
    EXPECT_EQ(value, 4u);
    std::vector<std::u16string> names;
    EXPECT_TRUE(store.GetSubKeyNames(HKEY_LOCAL_MACHINE, u"software\\mergebox", &names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Zeta", u"\u00C4rger"}));  // by folded code units
    EXPECT_TRUE(store.GetValueNames(HKEY_LOCAL_MACHINE, u"software\\mergebox", &names));
    // Plain code unit order would put "VOLUME" first, since 'V' is 0x56 and 'a' is 0x61. Folding
    // the case before comparing puts "alpha" first.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"VOLUME"}));
    EXPECT_TRUE(store.GetSubKeyNames(HKEY_LOCAL_MACHINE, u"", &names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Software"}));
    EXPECT_FALSE(store.GetSubKeyNames(HKEY_LOCAL_MACHINE, u"Nothing", &names));
}

TEST_F(RegistryStore, DeletesValuesAndWholeKeyTrees) {
    {
        REGISTRY_STORE store;
        store.Open(dir.path());
        ASSERT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, u"A\\B\\C"));
        EXPECT_TRUE(store.SetDword(HKEY_LOCAL_MACHINE, u"A\\B\\C", u"x", 1));
        EXPECT_TRUE(store.SetDword(HKEY_LOCAL_MACHINE, u"A", u"y", 2));
        EXPECT_TRUE(store.DeleteValue(HKEY_LOCAL_MACHINE, u"A", u"Y"));
        EXPECT_FALSE(store.DeleteValue(HKEY_LOCAL_MACHINE, u"A", u"y")) << "already gone";
        // Deleting B takes its child C and C's value along, while the parent A stays. The reopened
        // store below confirms that the deletion reached the file.
        EXPECT_TRUE(store.DeleteKey(HKEY_LOCAL_MACHINE, u"a\\b"));
        EXPECT_FALSE(store.DeleteKey(HKEY_LOCAL_MACHINE, u"A\\B"));
        EXPECT_FALSE(store.DeleteKey(HKEY_LOCAL_MACHINE, u"")) << "a hive cannot be deleted";
    }
    REGISTRY_STORE store;
    EXPECT_EQ(store.Open(dir.path()), REGISTRY_LOAD::LOADED);
    EXPECT_TRUE(store.KeyExists(HKEY_LOCAL_MACHINE, u"A"));
    EXPECT_FALSE(store.KeyExists(HKEY_LOCAL_MACHINE, u"A\\B"));
    EXPECT_FALSE(store.KeyExists(HKEY_LOCAL_MACHINE, u"A\\B\\C"));
    EXPECT_FALSE(store.GetDword(HKEY_LOCAL_MACHINE, u"A", u"y", nullptr));
}

TEST_F(RegistryStore, BadRequestsAreRefused) {
    REGISTRY_STORE store;
    EXPECT_FALSE(store.CreateKey(HKEY_LOCAL_MACHINE, u"A")) << "not opened";
    store.Open(dir.path());
    ASSERT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, u"\\A\\"));  // outer separators are ignored
    EXPECT_TRUE(store.KeyExists(HKEY_LOCAL_MACHINE, u"A"));
    EXPECT_TRUE(store.SetString(HKEY_LOCAL_MACHINE, u"A", u"text", u"1"));
    const uint8_t three[3] = {1, 2, 3};
    // One unit longer than the limit, so this is the shortest name that must be refused.
    const std::u16string longName(REGISTRY_STORE::MAX_KEY_NAME + 1, u'k');
    std::u16string deep;
    // The loop runs MAX_DEPTH + 1 times and so builds a path exactly one level too deep. The
    // separator left at the end adds no level, because outer separators are ignored.
    for (size_t i = 0; i <= REGISTRY_STORE::MAX_DEPTH; ++i) deep += u"d\\";
    struct Case {
        const char* what;
        bool result;
    };
    // The calls run while this array is being initialised, in the order listed and on the same
    // store; the loop afterwards only reports their results. The cases need the key A and its
    // string value "text" from above, so that each request fails for the reason it names.
    const Case cases[] = {
        {"empty name inside a path", store.CreateKey(HKEY_LOCAL_MACHINE, u"A\\\\B")},
        {"over-long key name", store.CreateKey(HKEY_LOCAL_MACHINE, longName.c_str())},
        {"too deep", store.CreateKey(HKEY_LOCAL_MACHINE, deep.c_str())},
        {"unknown hive", store.CreateKey(static_cast<HIVE>(4), u"A")},
        {"value in a missing key", store.SetDword(HKEY_LOCAL_MACHINE, u"Missing", u"v", 1)},
        {"DWORD of 3 bytes", store.SetValue(HKEY_LOCAL_MACHINE, u"A", u"v", REG_DWORD, three, 3)},
        {"string of odd size", store.SetValue(HKEY_LOCAL_MACHINE, u"A", u"v", REG_SZ, three, 3)},
        {"unknown type", store.SetValue(HKEY_LOCAL_MACHINE, u"A", u"v", static_cast<REG_TYPE>(7), three, 3)},
        {"DWORD read of a string", store.GetDword(HKEY_LOCAL_MACHINE, u"A", u"text", nullptr)},
        {"binary read of a string", store.GetBinary(HKEY_LOCAL_MACHINE, u"A", u"text", nullptr)},
        {"missing value", store.GetString(HKEY_LOCAL_MACHINE, u"A", u"none", nullptr)},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.result) << c.what;
    // The doubled separator must not be collapsed into "A\B", so the refused request may not leave
    // that key behind.
    EXPECT_FALSE(store.KeyExists(HKEY_LOCAL_MACHINE, u"A\\B"));
}

TEST_F(RegistryStore, SavesLeaveNoTemporaryFiles) {
    WriteSampleFile();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{REGISTRY_STORE::FILE_NAME});
}

TEST_F(RegistryStore, AFailedSaveIsReported) {
    REGISTRY_STORE store;
    // With no file to read, Open reports CREATED even though the folder is missing. The failure
    // appears only when the first change tries to save.
    EXPECT_EQ(store.Open(dir.file("missing-folder")), REGISTRY_LOAD::CREATED);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.CreateKey(HKEY_LOCAL_MACHINE, u"A"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot"), std::string::npos);
}

// For a sound file of n bytes this builds 2n + 1 damaged ones: n truncations, including the empty
// file, n copies with one changed byte, and one with an extra byte at the end. A file of 100 bytes
// gives 201 cases, and the store has to detect each of them.
TEST_F(RegistryStore, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    const std::string good = WriteSampleFile();
    ASSERT_GT(good.size(), 20u);
    std::vector<std::string> damaged;
    for (size_t length = 0; length < good.size(); ++length) damaged.push_back(good.substr(0, length));
    for (size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        // XOR with a nonzero mask changes the byte whatever its value, so no copy can equal the
        // sound file by chance.
        flipped[i] = static_cast<char>(flipped[i] ^ 0x10);
        damaged.push_back(flipped);
    }
    damaged.push_back(good + "x");
    for (size_t i = 0; i < damaged.size(); ++i) {
        // From the second round on, this replaces the sound file that the previous round saved at
        // the same path.
        WriteFile(FilePath(), damaged[i]);
        REGISTRY_STORE store;
        testing::internal::CaptureStderr();
        ASSERT_EQ(store.Open(dir.path()), REGISTRY_LOAD::CORRUPT) << "case " << i;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
        EXPECT_EQ(ReadFile(FilePath() + ".corrupt"), damaged[i]) << "kept, not lost";
        EXPECT_FALSE(store.KeyExists(HKEY_LOCAL_MACHINE, PRODUCT));
        // The empty store works and saves a sound file again.
        EXPECT_TRUE(store.CreateKey(HKEY_LOCAL_MACHINE, u"Fresh"));
        // The second store opens while the first is still alive, so "Fresh" is found only if
        // CreateKey had already saved it.
        REGISTRY_STORE reopened;
        EXPECT_EQ(reopened.Open(dir.path()), REGISTRY_LOAD::LOADED);
        EXPECT_TRUE(reopened.KeyExists(HKEY_LOCAL_MACHINE, u"Fresh"));
        // Without this removal the next round would find the name taken, its copy would go to
        // another name, and the comparison above would read an old one.
        std::filesystem::remove(FilePath() + ".corrupt");
    }
}

TEST_F(RegistryStore, EarlierDamagedCopiesAreNotOverwritten) {
    WriteFile(FilePath(), "first damage");
    WriteFile(FilePath() + ".corrupt", "older damage");
    REGISTRY_STORE store;
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.Open(dir.path()), REGISTRY_LOAD::CORRUPT);
    // Reading the captured text also ends the capture; the message itself does not matter here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(FilePath() + ".corrupt"), "older damage");
    // When ".corrupt" is taken, the newly damaged file gets a numbered suffix and both copies
    // survive.
    EXPECT_EQ(ReadFile(FilePath() + ".corrupt.1"), "first damage");
}

TEST_F(RegistryStore, AnUnreadableFileIsNeitherLostNorOverwritten) {
    std::filesystem::create_directory(FilePath());  // exists but cannot be read as a file
    REGISTRY_STORE store;
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.Open(dir.path()), REGISTRY_LOAD::UNREADABLE);
    testing::internal::GetCapturedStderr();
    // After UNREADABLE the store refuses changes, since saving one would replace contents it could
    // not read.
    EXPECT_FALSE(store.CreateKey(HKEY_LOCAL_MACHINE, u"A"));
    EXPECT_TRUE(std::filesystem::is_directory(FilePath()));
}

// The argument of one writer thread. It borrows the store, so the store and this record must both
// outlive the thread.
struct WRITER {
    REGISTRY_STORE* store;
    int index;
};

// Thread routine that fills a key of its own: index 0 gets "ThreadA" with the values "va" to "vt",
// holding 0 to 19. It stops at the first refused call and returns 1, otherwise 0, which the test
// reads as the exit code.
uint32_t WriteMany(void* parameter) {
    WRITER* writer = static_cast<WRITER*>(parameter);
    const std::u16string key = u"Thread" + std::u16string(1, static_cast<char16_t>(u'A' + writer->index));
    if (!writer->store->CreateKey(HKEY_CURRENT_USER, key.c_str())) return 1;
    for (uint32_t i = 0; i < 20; ++i) {
        const std::u16string name = u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        if (!writer->store->SetDword(HKEY_CURRENT_USER, key.c_str(), name.c_str(), i)) return 1;
    }
    return 0;
}

TEST_F(RegistryStore, ConcurrentWritersLoseNothing) {
    constexpr int THREADS = 4;
    {
        REGISTRY_STORE store;
        store.Open(dir.path());
        // The threads hold pointers into this array and to the store, so both stay in scope until
        // the wait below has ended.
        WRITER writers[THREADS];
        HANDLE threads[THREADS];
        for (int i = 0; i < THREADS; ++i) {
            writers[i] = {&store, i};
            threads[i] = CreateThread(WriteMany, &writers[i], THREAD_OPTIONS(), nullptr);
        }
        // The third argument asks for all threads rather than the first one to finish, for at most
        // 60000 milliseconds.
        EXPECT_EQ(WaitForMultipleObjects(THREADS, threads, true, 60000), WAIT_OBJECT_0);
        for (HANDLE t : threads) {
            // The routine returns only 0 or 1, so a leftover 99 shows that the exit code was never
            // filled in.
            uint32_t code = 99;
            GetExitCodeThread(t, &code);
            EXPECT_EQ(code, 0u);
            CloseHandle(t);
        }
    }
    REGISTRY_STORE store;
    ASSERT_EQ(store.Open(dir.path()), REGISTRY_LOAD::LOADED);
    std::vector<std::u16string> keys;
    store.GetSubKeyNames(HKEY_CURRENT_USER, u"", &keys);
    // The threads share one file, so a save made from a stale view would drop another thread's
    // work. Four keys with 20 values each, 80 in total, prove that none was lost.
    EXPECT_EQ(keys.size(), static_cast<size_t>(THREADS));
    for (const std::u16string& key : keys) {
        std::vector<std::u16string> values;
        store.GetValueNames(HKEY_CURRENT_USER, key.c_str(), &values);
        EXPECT_EQ(values.size(), 20u);
    }
}

}  // namespace
