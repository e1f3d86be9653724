// Configuration files bound to a file of a root: reading, saving in their
// own encoding, the save filter and the auto-save timing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "config/config_file.h"
#include "config/persistent_config_file.h"
#include "config/save_filter.h"
#include "config/sysconfig.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/implementation/worker_thread.h"
#include "tests/kvcore/storage/storage_test_support.h"
#include "tests/support/test_support.h"

using storage_test::Utf8;
using storage_test::Wide;

namespace {

// The clock the kernel sees during these tests, moved by hand so that no test has to wait. It is
// atomic so that a read from another thread is no data race.
std::atomic<uint64_t> g_now{0};
uint64_t FakeNow() { return g_now.load(); }

using testing_support::Utf16Le;

// Puts the high byte of each unit first, so U+0141 becomes 01 41.
std::string Utf16Be(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

WSTRING W(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
}

std::u16string Text(SETTINGS_STORE* store, const std::u16string& key) {
    WSTRING value;
    if (!store || !store->GetString(W(key), value)) return u"<none>";
    return std::u16string(value.GetText(), static_cast<size_t>(value.GetLength()));
}

class PersistentConfigFileTest : public storage_test::StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // The time is a global that earlier tests have moved, so each test sets it back to the
        // same start.
        g_now = 1000000;
        SetKernelClockSource(&FakeNow);
    }
    void TearDown() override {
        // The clock source is global too and must not stay on the fake time for tests that run
        // afterwards.
        SetKernelClockSource(nullptr);
        ownedServer_.reset();
        StorageTest::TearDown();
    }

    std::unique_ptr<PERSISTENT_CONFIG_FILE> Load(const char* path, bool writable) {
        CONFIG_FILE* file = server_.LoadFile(Utf8("userdata"), Wide(path), writable, false, false);
        // The caller owns the loaded file, and resetting the pointer is how the tests reach the
        // save and the timer removal in its destruction.
        return std::unique_ptr<PERSISTENT_CONFIG_FILE>(static_cast<PERSISTENT_CONFIG_FILE*>(file));
    }

    // Enters [savefilter] lines as a layer and loads the filter.
    void Filter(std::initializer_list<std::pair<std::u16string, std::u16string>> lines) {
        CONFIG_FILE* layer = server_.NewFile(false);
        SETTINGS_STORE* section = layer->GetSubSection(W(u"savefilter"), true);
        for (const auto& line : lines) section->SetString(W(line.first), W(line.second));
        server_.AddLayer(layer, ISYSCONFIG::LAYER_SYS_TXT);
        // The filter takes its lines from the configuration, so the layer has to be in place
        // first. The filter is shared, and a test calls this before it loads the file to be
        // filtered.
        SAVE_FILTER::Get()->Load();
    }

    // Goes before the repository, as the program's configuration server does,
    // so that its files leave the event server while it exists.
    std::unique_ptr<SYSCONFIG> ownedServer_{new SYSCONFIG()};
    // Declared after ownedServer_, because members are initialised in the order of declaration. It
    // dangles once TearDown has reset the owner and must not be used after that.
    SYSCONFIG& server_ = *ownedServer_;
};

TEST_F(PersistentConfigFileTest, ANewWritableFileIsSavedAsUtf16WithItsMark) {
    auto file = Load("new.ini", true);
    EXPECT_TRUE(file->IsAutoSaveOn());
    // Loading a missing file does not create it; only the first save does.
    EXPECT_FALSE(device_.Exists("/userdata/new.ini"));
    file->GetSubSection(W(u"s"), true)->SetString(W(u"Key"), W(u"v\u00E9"));
    file->SetString(W(u"top"), W(u"1"));
    EXPECT_TRUE(file->IsDirty());
    file->Flush();
    EXPECT_FALSE(file->IsDirty());
    // Keys outside a section come first, whatever the order in which they were set. Each section
    // follows after an empty line, key names are in lower case ("Key" became "key") and values are
    // quoted.
    EXPECT_EQ(device_.Read("/userdata/new.ini"),
              "\xFF\xFE" + Utf16Le(u"top=\"1\"\r\n\r\n[s]\r\nkey=\"v\u00E9\"\r\n"));
}

TEST_F(PersistentConfigFileTest, AnExistingFileKeepsItsEncoding) {
    // Each case replaces old by U+0141 and saves. UTF-8 writes it as C5 81 and UTF-16 as one unit
    // in the byte order of the file. Text without a mark has one byte per character, so only the
    // low byte 0x41 is left, which is "A". The empty line before the section is written even when
    // nothing stands above it.
    const struct {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF[s]\r\nk=old\r\n", "\xEF\xBB\xBF\r\n[s]\r\nk=\"\xC5\x81\"\r\n"},
        {"8-bit text", "[s]\r\nk=old\r\n", "\r\n[s]\r\nk=\"A\"\r\n"},
        {"UTF-16 big-endian", "\xFE\xFF" + Utf16Be(u"[s]\r\nk=old\r\n"), "\xFE\xFF" + Utf16Be(u"\r\n[s]\r\nk=\"\u0141\"\r\n")},
        {"UTF-16 little-endian", "\xFF\xFE" + Utf16Le(u"[s]\r\nk=old\r\n"),
         "\xFF\xFE" + Utf16Le(u"\r\n[s]\r\nk=\"\u0141\"\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device_.Write("/userdata/enc.ini", c.before);
        auto file = Load("enc.ini", true);
        SETTINGS_STORE* section = file->GetSubSection(W(u"s"), false);
        ASSERT_NE(section, nullptr) << "a section the text holds is found without create";
        EXPECT_EQ(Text(section, u"k"), u"old");
        section->SetString(W(u"k"), W(u"\u0141"));
        EXPECT_TRUE(file->Save());
        EXPECT_EQ(device_.Read("/userdata/enc.ini"), c.after);
    }
}

TEST_F(PersistentConfigFileTest, OnlyRealChangesOfAWritableFileAreSaved) {
    device_.Write("/userdata/same.ini", "[s]\r\nk=v\r\n");
    auto file = Load("same.ini", true);
    SETTINGS_STORE* section = file->GetSubSection(W(u"s"), false);
    // Setting the value that is already there is no change and must not cause a write.
    section->SetString(W(u"k"), W(u"v"));
    EXPECT_FALSE(file->IsDirty());
    section->SetInt(W(u"n"), 5);
    EXPECT_TRUE(file->IsDirty());
    // A section object never saves on its own; the file does.
    section->Flush();
    EXPECT_TRUE(file->IsDirty());
    // No save was asked for: the destruction of a dirty file writes it.
    file.reset();
    EXPECT_EQ(device_.Read("/userdata/same.ini"), "\r\n[s]\r\nk=\"v\"\r\nn=\"5\"\r\n");
}

TEST_F(PersistentConfigFileTest, AReadOnlyFileChangesInMemoryOnly) {
    device_.Write("/userdata/ro.ini", "[s]\r\nk=v\r\n");
    auto file = Load("ro.ini", false);
    EXPECT_FALSE(file->IsAutoSaveOn());
    // Asking with create is harmless here, since the section exists and is simply returned.
    SETTINGS_STORE* section = file->GetSubSection(W(u"s"), true);
    ASSERT_NE(section, nullptr);
    section->SetString(W(u"k"), W(u"changed"));
    EXPECT_EQ(Text(section, u"k"), u"changed");
    EXPECT_FALSE(file->IsDirty());
    // A read-only file makes no new section, so a caller that passes create still has to be ready
    // for null.
    EXPECT_EQ(file->GetSubSection(W(u"absent"), true), nullptr);
    EXPECT_FALSE(file->Save());
    file->Flush();
    file.reset();
    EXPECT_EQ(device_.Read("/userdata/ro.ini"), "[s]\r\nk=v\r\n");
    // Not one write was even attempted, neither by Save and Flush nor by the destruction.
    EXPECT_EQ(userdata_->WriteOpens("ro.ini.new"), 0);
}

TEST_F(PersistentConfigFileTest, IncludesOpenInTheSameRootAndTheirKeysAreSavedWhereRead) {
    device_.MakeFolder("/userdata/sub");
    device_.Write("/userdata/sub/inc.ini", "[s]\r\nincluded=1\r\n");
    // The include stands inside [s] and the included file has its own [s], so the keys of both end
    // up in one section.
    device_.Write("/userdata/main.ini", "; comment\r\n!version: 1\r\n[s]\r\nown=2\r\n!include:sub\\inc.ini\r\n");
    auto file = Load("main.ini", true);
    SETTINGS_STORE* section = file->GetSubSection(W(u"s"), false);
    EXPECT_EQ(Text(section, u"included"), u"1");
    section->SetString(W(u"own"), W(u"3"));
    EXPECT_TRUE(file->Save());
    // Reading sorted the section's entries by key.
    EXPECT_EQ(device_.Read("/userdata/main.ini"), "\r\n[s]\r\nincluded=\"1\"\r\nown=\"3\"\r\n");
    EXPECT_EQ(device_.Read("/userdata/sub/inc.ini"), "[s]\r\nincluded=1\r\n");
}

TEST_F(PersistentConfigFileTest, TheFirstChangeIsSavedAtTheFirstTickAfterThirtySeconds) {
    auto file = Load("timed.ini", true);
    // The reference point for the whole test: the 30 seconds count from the first unsaved change,
    // not from the latest one.
    const uint64_t t = g_now;
    file->SetString(W(u"a"), W(u"1"));
    EXPECT_EQ(file->GetFirstChangeTick(), t);
    g_now = t + 5000;
    file->SetString(W(u"a"), W(u"2"));
    EXPECT_EQ(file->GetFirstChangeTick(), t) << "a second change does not move the first-change tick";
    // At exactly 30000 ms the file is still unsaved, so the wait has to be longer than 30 seconds,
    // and the tick at 40000 is the first to save.
    for (uint64_t tick : {10000u, 20000u, 30000u}) {
        g_now = t + tick;
        file->OnAutoSaveTimer();
        EXPECT_TRUE(file->IsDirty()) << tick;
        EXPECT_FALSE(device_.Exists("/userdata/timed.ini")) << tick;
    }
    g_now = t + 40000;
    file->OnAutoSaveTimer();
    EXPECT_FALSE(file->IsDirty());
    // The second value is stored, because a save writes the state at that moment and not the
    // change that started the wait.
    EXPECT_EQ(device_.Read("/userdata/timed.ini"), "\xFF\xFE" + Utf16Le(u"a=\"2\"\r\n"));
}

TEST_F(PersistentConfigFileTest, TheMainThreadTimerSavesOnlyWithAutoSaveOn) {
    ASSERT_NE(main_, nullptr);
    TIMER_SET* timers = main_->GetLoop()->GetTimers();
    const auto tick = [&](uint64_t at) {
        g_now = at;
        // Runs what is due at the given time directly, so the timer is tested without the main
        // loop and without real waiting.
        TimerQueueRunDue(timers, &timers->GetFrameAlignedList(), at);
    };
    const uint64_t start = g_now;
    // Other timers may share the list, so the test compares with this count and not with fixed
    // numbers.
    const uint32_t others = timers->GetFrameAlignedList().count;
    auto file = Load("ticked.ini", true);
    ASSERT_EQ(timers->GetFrameAlignedList().count, others + 1);
    // The change comes 3 s after the load. At the 30 s tick it has waited 27 s and stays unsaved;
    // at the 40 s tick it has waited 37 s and is written.
    g_now = start + 3000;
    file->SetString(W(u"a"), W(u"1"));
    // Ticks every 10 s from the load; the change waits more than 30 s.
    for (uint64_t at : {10000u, 20000u, 30000u}) {
        tick(start + at);
        EXPECT_TRUE(file->IsDirty()) << at;
    }
    tick(start + 40000);
    EXPECT_FALSE(file->IsDirty());
    EXPECT_EQ(device_.Read("/userdata/ticked.ini"), "\xFF\xFE" + Utf16Le(u"a=\"1\"\r\n"));

    // Switched off, the timer is gone and changes wait for a flush.
    file->SetAutoSave(false);
    EXPECT_EQ(timers->GetFrameAlignedList().count, others);
    file->SetString(W(u"a"), W(u"2"));
    // The change was made at 40 s, so 50 s have passed and a timer still in place would have saved
    // it.
    tick(start + 90000);
    EXPECT_TRUE(file->IsDirty());
    file->Flush();
    EXPECT_FALSE(file->IsDirty());
    // Puts the timer back, so that the count below shows its removal by the destruction and not by
    // the switch above.
    file->SetAutoSave(true);
    file.reset();
    EXPECT_EQ(timers->GetFrameAlignedList().count, others) << "the destruction drops the timer";
}

TEST_F(PersistentConfigFileTest, ARefusedSaveKeepsTheFileDirtyForTheNextTick) {
    auto file = Load("refused.ini", true);
    const uint64_t t = g_now;
    file->SetString(W(u"a"), W(u"1"));
    // The save goes through a ".new" file here too, so failing that name makes the whole save
    // fail.
    userdata_->FailWrites("refused.ini.new");
    g_now = t + 40000;
    file->OnAutoSaveTimer();
    EXPECT_TRUE(file->IsDirty());
    // The tick of the first change must not move after a failed save. The next timer call at 50 s
    // then tries again at once, where a new tick would mean another 30 s of waiting.
    EXPECT_EQ(file->GetFirstChangeTick(), t);
    EXPECT_FALSE(device_.Exists("/userdata/refused.ini"));
    userdata_->Heal();
    g_now = t + 50000;
    file->OnAutoSaveTimer();
    EXPECT_FALSE(file->IsDirty());
    EXPECT_EQ(device_.Read("/userdata/refused.ini"), "\xFF\xFE" + Utf16Le(u"a=\"1\"\r\n"));
}

TEST_F(PersistentConfigFileTest, TheSaveFilterDecidesWhatCountsAndWhatIsWritten) {
    // In include mode only the listed keys count: a and b of section s, and nothing of section o.
    Filter({{u"mode", u"include"}, {u"s", u"a,b"}});
    device_.Write("/userdata/filtered.ini", "[o]\r\nz=9\r\n[s]\r\na=1\r\nb=2\r\nc=3\r\n");
    auto file = Load("filtered.ini", true);
    file->GetSubSection(W(u"s"), false)->SetString(W(u"c"), W(u"4"));
    file->GetSubSection(W(u"o"), false)->SetString(W(u"z"), W(u"8"));
    // Neither s/c nor o/z is on the list, so both changes stay in memory and do not ask for a
    // save.
    EXPECT_FALSE(file->IsDirty());
    file->GetSubSection(W(u"s"), false)->SetString(W(u"a"), W(u"5"));
    EXPECT_TRUE(file->IsDirty());
    file->Flush();
    // The filter also shapes the text: b is written although it did not change, while c and the
    // whole section o are missing, even though the file held them before the save.
    EXPECT_EQ(device_.Read("/userdata/filtered.ini"), "\r\n[s]\r\na=\"5\"\r\nb=\"2\"\r\n");
}

TEST_F(PersistentConfigFileTest, ExcludeAllMakesNothingDirty) {
    Filter({{u"mode", u"exclude_all"}});
    auto file = Load("excluded.ini", true);
    file->GetSubSection(W(u"s"), true)->SetString(W(u"a"), W(u"1"));
    EXPECT_FALSE(file->IsDirty());
    // A save, when one happens, writes the mark only.
    EXPECT_TRUE(file->Save());
    // Save reports success although no key passed the filter; the file then consists of the two
    // bytes of the mark.
    EXPECT_EQ(device_.Read("/userdata/excluded.ini"), "\xFF\xFE");
}

TEST_F(PersistentConfigFileTest, TheServerFlushesAndSwitchesItsFileLayers) {
    auto* file = static_cast<PERSISTENT_CONFIG_FILE*>(
        server_.LoadFile(Utf8("userdata"), Wide("layer.ini"), true, false, false));
    server_.AddLayer(file, 500);
    // The value is set through the server and lands in this file, as its dirty state and the saved
    // text below show.
    server_.SetString(W(u"sec"), W(u"key"), W(u"value"));
    EXPECT_TRUE(file->IsDirty());
    // The switch on the server reaches the files among its layers, not just files loaded later.
    server_.EnableAutoSave(false);
    EXPECT_FALSE(file->IsAutoSaveOn());
    // Save on flush holds without auto-save.
    server_.Flush();
    EXPECT_FALSE(file->IsDirty());
    EXPECT_EQ(device_.Read("/userdata/layer.ini"), "\xFF\xFE" + Utf16Le(u"\r\n[sec]\r\nkey=\"value\"\r\n"));
    server_.RemoveLayer(500);
}

}  // namespace
