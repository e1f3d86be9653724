/*
 * Tests saving, loading and deleting through the persistency manager, its background writer and
 * the markers it stores at startup. Before RunToStartup a save goes straight to the device;
 * afterwards it is queued for the lazywriter thread. The userdata root can hold or fail the write
 * of a chosen file and counts opens, which lets a test freeze the writer at a known point. Data is
 * first written under a name ending in ".new", so that is the name to hold or fail.
 * RestartLazyWriter serves as a barrier: the writer has dealt with its queue when it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "basic/memory.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/storage/program_version.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "tests/kvcore/storage/storage_test_support.h"
#include "tests/support/log_capture.h"

namespace persistencymanager_test {

using storage_test::Bytes;
using storage_test::Utf8;
using storage_test::Wide;

namespace {

CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }

class PersistencyManagerTest : public storage_test::StorageTest {
protected:
    // Goes through the form that adds ".sav" to the name, so "settings" in userdata becomes
    // /userdata/settings.sav. The result is 1 for an accepted save and 0 for a refused save or a
    // reported failure.
    int Save(const char* root, const char* name, const std::string& bytes) {
        return manager_->Save(C(root), C(name), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 0, -1);
    }
};

TEST_F(PersistencyManagerTest, SavesAreWrittenAtOnceBeforeStartup) {
    EXPECT_EQ(Save("userdata", "settings", "abc"), 1);
    EXPECT_EQ(device_.Read("/userdata/settings.sav"), "abc");
    EXPECT_EQ(LoadText("userdata", "settings"), "abc");
    // An empty root name is the manager's folder, "userdata".
    EXPECT_EQ(LoadText("", "settings"), "abc");
    // With false as the last argument the name is used as it stands, without ".sav".
    EXPECT_EQ(manager_->SaveName(C("plain"), "xy", 2, 0, 0, -1, false), 1);
    EXPECT_EQ(device_.Read("/userdata/plain"), "xy");

    // By root and path, with the folder separated by '\'.
    device_.MakeFolder("/cache/sub");
    const WSTRING path = Wide("sub\\item.bin");
    EXPECT_EQ(manager_->SaveFile(C("cache"), path, "12345", 5, 0, 0, -1), 1);
    EXPECT_EQ(device_.Read("/cache/sub/item.bin"), "12345");
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(manager_->LoadFile(C("cache"), path, &data, &size, 0, 0), 1);
    EXPECT_EQ(Bytes(data, size), "12345");
    // The loaded buffer belongs to the caller and is given back with FreeMemory.
    FreeMemory(data);

    EXPECT_EQ(manager_->Delete(C("userdata"), C("settings"), true), 1);
    EXPECT_FALSE(device_.Exists("/userdata/settings.sav"));
    EXPECT_EQ(LoadText("userdata", "settings"), "<none>");
}

TEST_F(PersistencyManagerTest, BlankNamesFailBeforeAnyFileAccess) {
    const int opens = userdata_->AllOpens();
    // Values that no failed load may leave behind: the first pass of the loop shows that Load
    // resets both outputs to null and 0.
    void* data = reinterpret_cast<void*>(1);
    uint32_t size = 7;
    for (const char* name : {"", "   ", " \t\r\n"}) {
        EXPECT_EQ(Save("userdata", name, "x"), 0);
        EXPECT_EQ(manager_->SaveName(C(name), "x", 1, 0, 0, -1, true), 0);
        EXPECT_EQ(manager_->Load(C("userdata"), C(name), &data, &size, 0, 0), 0);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(manager_->LoadName(C(name), &data, &size, 0, 0, true), 0);
        EXPECT_EQ(manager_->Delete(C("userdata"), C(name), true), 0);
        EXPECT_EQ(manager_->SaveFile(C("userdata"), Wide(name), "x", 1, 0, 0, -1), 0);
    }
    // An unchanged count of opens proves that the names were refused by their text alone, not by a
    // failed attempt on the file.
    EXPECT_EQ(userdata_->AllOpens(), opens);
    // Names are trimmed.
    EXPECT_EQ(Save("userdata", "  padded ", "p"), 1);
    EXPECT_EQ(device_.Read("/userdata/padded.sav"), "p");
}

TEST_F(PersistencyManagerTest, TheDiscardListDropsSavesByNameAndRoot) {
    // An entry without a root, like "state", applies in every root, while "cache:thumbs" applies
    // in cache only. Letter case is ignored but the whole name must match, so "Thumbs" in cache is
    // dropped and "thumbs2" is kept.
    config_.Set(u"other", u"discard_save", u"state|cache:thumbs");
    struct Case {
        const char* root;
        const char* name;
        int expected;
        const char* file;  // device path that a kept save writes
    } cases[] = {
        {"userdata", "state", 0, "/userdata/state.sav"},
        {"userdata", "STATE", 0, "/userdata/STATE.sav"},
        {"cache", "State", 0, "/cache/State.sav"},
        {"cache", "thumbs", 0, "/cache/thumbs.sav"},
        {"cache", "Thumbs", 0, "/cache/Thumbs.sav"},
        {"userdata", "thumbs", 1, "/userdata/thumbs.sav"},
        {"cache", "thumbs2", 1, "/cache/thumbs2.sav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Save(c.root, c.name, "data"), c.expected) << c.root << ":" << c.name;
        // A dropped save must leave no file, so the device is checked as well as the result.
        EXPECT_EQ(device_.Exists(c.file), c.expected == 1) << c.root << ":" << c.name;
    }
    // The name of the manager's folder counts for saves there.
    EXPECT_EQ(manager_->SaveName(C("state"), "x", 1, 0, 0, -1, true), 0);
}

TEST_F(PersistencyManagerTest, ASeriesOfQueuedSavesCostsOneWriteAndLoadsSeeTheLast) {
    RunToStartup();
    // Holding the first write keeps the writer busy, so the saves that follow surely stay in the
    // queue while the test looks at them.
    userdata_->HoldWrites("busy.sav.new");
    EXPECT_EQ(Save("userdata", "busy", "b"), 1);
    // Without this wait the writer might not have taken the first record yet, and the saves below
    // would not be queued behind a write in progress.
    ASSERT_TRUE(userdata_->WaitUntilHeld());

    EXPECT_EQ(Save("userdata", "x", "first"), 1);
    EXPECT_EQ(Save("userdata", "x", "second"), 1);
    EXPECT_FALSE(device_.Exists("/userdata/x.sav"));
    // The file does not exist yet, so this text can only come from the queued record, and the
    // second save has replaced the first.
    EXPECT_EQ(LoadText("userdata", "x"), "second");
    // The record being written is seen too.
    EXPECT_EQ(LoadText("userdata", "busy"), "b");

    userdata_->Release();
    // The writer was already busy with busy.sav, so once x.sav is there the held write has
    // finished too and both files can be read.
    ASSERT_TRUE(Eventually([&] { return device_.Read("/userdata/x.sav") == "second"; }));
    EXPECT_EQ(userdata_->WriteOpens("x.sav.new"), 1);
    EXPECT_EQ(device_.Read("/userdata/busy.sav"), "b");
}

TEST_F(PersistencyManagerTest, ADeleteCancelsAQueuedSave) {
    // The name has both a file on the device and a queued save, and the delete has to take care of
    // both.
    device_.Write("/userdata/gone.sav", "on disk");
    RunToStartup();
    userdata_->HoldWrites("busy.sav.new");
    EXPECT_EQ(Save("userdata", "busy", "b"), 1);
    ASSERT_TRUE(userdata_->WaitUntilHeld());
    EXPECT_EQ(Save("userdata", "gone", "queued"), 1);
    EXPECT_EQ(manager_->Delete(C("userdata"), C("gone"), true), 1);
    EXPECT_EQ(LoadText("userdata", "gone"), "<none>");
    userdata_->Release();
    // When this returns the writer has emptied its queue, so a save that had survived the delete
    // would have left a file or at least an open by now.
    manager_->RestartLazyWriter();
    EXPECT_FALSE(device_.Exists("/userdata/gone.sav"));
    EXPECT_EQ(userdata_->WriteOpens("gone.sav.new"), 0);
}

TEST_F(PersistencyManagerTest, AFailedBackgroundWriteStaysLoadableAndIsReported) {
    test_support::LOG_CAPTURE log("main");
    RunToStartup();
    userdata_->FailWrites("f.sav.new");
    EXPECT_EQ(Save("userdata", "f", "kept"), 1);
    ASSERT_TRUE(Eventually([&] { return log.Count("main", 1, "cannot save f.sav (root userdata)") >= 1; }))
        << log.Dump();
    // The file was never written, so the text comes from the record that the failed write left in
    // memory.
    EXPECT_EQ(LoadText("userdata", "f"), "kept");

    // Tried again at the next wake of the writer.
    userdata_->Heal();
    // This save of another file serves only to wake the writer, which then takes up f.sav again.
    EXPECT_EQ(Save("userdata", "other", "o"), 1);
    ASSERT_TRUE(Eventually([&] { return device_.Read("/userdata/f.sav") == "kept"; }));
    // The file is in place a moment before the writer marks the retry done.
    manager_->RestartLazyWriter();

    // The next save of the file reports a failure once.
    userdata_->FailWrites("f.sav.new");
    // The first part of the test has already logged this message, so the wait below needs a higher
    // count and not just one.
    const int before = log.Count("main", 1, "cannot save f.sav (root userdata)");
    // Still 1, because the save is only queued here and its write has not failed yet.
    EXPECT_EQ(Save("userdata", "f", "again"), 1);
    ASSERT_TRUE(Eventually([&] { return log.Count("main", 1, "cannot save f.sav (root userdata)") > before; }));
    // The 0 tells of the failed write of "again", not of this data: "third" is accepted all the
    // same, as the load below shows.
    EXPECT_EQ(Save("userdata", "f", "third"), 0);
    EXPECT_EQ(LoadText("userdata", "f"), "third");
    userdata_->Heal();
    manager_->RestartLazyWriter();
    EXPECT_EQ(device_.Read("/userdata/f.sav"), "third");
    // The failure has been reported and "third" has reached the file, so nothing is left to report
    // and the result is 1 again.
    EXPECT_EQ(Save("userdata", "f", "fourth"), 1);
}

TEST_F(PersistencyManagerTest, WhatCannotBeWrittenByTheEndIsLoggedAsLost) {
    test_support::LOG_CAPTURE log("main");
    RunToStartup();
    userdata_->FailWrites("lost.sav.new");
    EXPECT_EQ(Save("userdata", "lost", "data"), 1);
    ASSERT_TRUE(Eventually([&] { return log.Count("main", 1, "cannot save lost.sav") >= 1; }));
    // The writer's end tries what waits once more.
    const int attempts = userdata_->WriteOpens("lost.sav.new");
    manager_->RestartLazyWriter();
    // At least one more attempt, not exactly one, because the writer may have tried again between
    // the count and its stop.
    EXPECT_GE(userdata_->WriteOpens("lost.sav.new"), attempts + 1);
    EXPECT_EQ(log.Count("main", 1, "save of lost.sav (root userdata) lost"), 1) << log.Dump();
    // Once logged as lost the record is dropped from memory too, and no file was ever made, so a
    // load finds nothing.
    EXPECT_EQ(LoadText("userdata", "lost"), "<none>");
}

TEST_F(PersistencyManagerTest, StoppingTheWriterWaitsForTheWriteInProgress) {
    RunToStartup();
    userdata_->HoldWrites("busy.sav.new");
    EXPECT_EQ(Save("userdata", "busy", "b"), 1);
    ASSERT_TRUE(userdata_->WaitUntilHeld());
    EXPECT_EQ(Save("userdata", "next", "n"), 1);
    // Atomic because the test reads it while the stopper thread may be setting it.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        manager_->RestartLazyWriter();
        stopped = true;
    });
    // Gives the stopper time to get into the restart. A stop that did not wait for the held write
    // would be finished by then and fail the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load());
    userdata_->Release();
    stopper.join();
    EXPECT_EQ(device_.Read("/userdata/busy.sav"), "b");
    // The save that was still queued when the stop began is written as well before the restart
    // returns.
    EXPECT_EQ(device_.Read("/userdata/next.sav"), "n");
}

TEST_F(PersistencyManagerTest, AWriterThreadLeftRunningAtTheEndIsStillWaitedFor) {
    RunToStartup();
    userdata_->HoldWrites("busy.sav.new");
    EXPECT_EQ(Save("userdata", "busy", "b"), 1);
    ASSERT_TRUE(userdata_->WaitUntilHeld());
    EXPECT_EQ(Save("userdata", "next", "n"), 1);
    // As at the end of the program: the writer's thread does not stop in
    // time, is left to end on its own and its calls go to the main thread.
    WORKER_THREAD* writerThread = Worker("lazywriter");
    // The thread sits in the held write, so this short wait has to run out and the thread is left
    // behind still writing.
    writerThread->Stop(true, 20);
    writerThread->HandOverQueue(main_);
    // The write ends later than the writer's stop begins.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        userdata_->Release();
    });
    manager_->RestartLazyWriter();
    releaser.join();
    EXPECT_EQ(device_.Read("/userdata/busy.sav"), "b");
    EXPECT_EQ(device_.Read("/userdata/next.sav"), "n");
}

// Both threads save under the same path at the same time, which would show up as mixed contents if
// records were told apart by path alone and not by root.
TEST_F(PersistencyManagerTest, SavesFromTwoThreadsLandInTheirOwnRoots) {
    RunToStartup();
    const WSTRING path = Wide("same.sav");
    std::atomic<int> failures{0};
    auto writer = [&](const char* root, char fill) {
        for (int i = 0; i < 50; ++i) {
            // The length grows from 10 to 59 bytes, so each round's data differs from the last and
            // a load that returned an older save would be counted as a failure.
            const std::string data(static_cast<size_t>(10 + i), fill);
            if (!manager_->SaveFile(C(root), path, data.data(), static_cast<uint32_t>(data.size()), 0, 0, -1)) {
                ++failures;
            }
            void* loaded = nullptr;
            uint32_t size = 0;
            if (!manager_->LoadFile(C(root), path, &loaded, &size, 0, 0) || Bytes(loaded, size) != data) ++failures;
            FreeMemory(loaded);
        }
    };
    std::thread first(writer, "userdata", 'u');
    std::thread second(writer, "cache", 'c');
    first.join();
    second.join();
    manager_->RestartLazyWriter();
    EXPECT_EQ(failures.load(), 0);
    // The last round has i = 49, which gives 10 + 49 = 59 characters.
    EXPECT_EQ(device_.Read("/userdata/same.sav"), std::string(59, 'u'));
    EXPECT_EQ(device_.Read("/cache/same.sav"), std::string(59, 'c'));
}

// Listens to the marker events.
struct MARKER_LISTENER {
    void OnVersion(const OVU_VERSION_CHANGED_PAYLOAD* payload) {
        ++versionEvents;
        oldVersion = payload->oldVersion.GetText();
        newVersion = payload->newVersion.GetText();
    }
    void OnContent(const EMPTY_EVENT_PAYLOAD*) { ++contentEvents; }

    int versionEvents = 0;
    int contentEvents = 0;
    // Differs from the empty old version that a first start reports, so a test can tell that event
    // from no event at all.
    std::string oldVersion = "<unset>";
    std::string newVersion;
    CALLBACK_HOLDER version;
    CALLBACK_HOLDER content;
};

class MarkerTest : public PersistencyManagerTest {
protected:
    // The content event is optional because the manager leaves the content fingerprint alone when
    // nobody listens for it.
    void Listen(bool content) {
        OVU_VERSION_CHANGED_EVENT::Connect(GetGlobalEventServer(), &listener_.version,
                                           NewCallback(&listener_, &MARKER_LISTENER::OnVersion), nullptr, 100);
        if (content) {
            CONTENT_CHANGED_EVENT::Connect(GetGlobalEventServer(), &listener_.content,
                                           NewCallback(&listener_, &MARKER_LISTENER::OnContent), nullptr, 100);
        }
    }
    // Simulates a new start of the program on the same device files. The old connections go before
    // the shutdown and before the listener is replaced. Listen comes after Boot but before
    // RunToStartup, because the events fire during startup and a later listener would miss them.
    void Restart(bool content) {
        StopListening();
        Shutdown();
        listener_ = MARKER_LISTENER();
        Boot();
        Listen(content);
        RunToStartup();
    }
    void StopListening() {
        listener_.version.Reset(0);
        listener_.content.Reset(0);
    }
    void TearDown() override {
        // The holders let go of their callbacks before the base class takes the manager and its
        // surroundings down.
        StopListening();
        PersistencyManagerTest::TearDown();
    }

    MARKER_LISTENER listener_;
};

TEST_F(MarkerTest, TheFirstStartStoresTheMarkersAndFiresBothEvents) {
    test_support::LOG_CAPTURE log("main");
    device_.Write("/content/map.dat", "content");
    Listen(true);
    RunToStartup();
    const std::string version = GetProgramVersionText();
    // The markers go through the background writer, so its queue has to be emptied before the
    // files are read from the device.
    manager_->RestartLazyWriter();
    EXPECT_EQ(device_.Read("/userdata/OVU_VERSION.sav"), version + std::string(1, '\0'));
    // No marker was stored before, so the old version in the message is empty. The text has to
    // match the log exactly, its spelling included.
    EXPECT_EQ(log.Count("main", 3,
                        "PERSISTENCYMANAGER_IMP::CheckOvuVersionChanged: oVU verion changed (updated) from : to: " +
                            version),
              1)
        << log.Dump();
    EXPECT_EQ(listener_.versionEvents, 1);
    EXPECT_EQ(listener_.oldVersion, "");
    EXPECT_EQ(listener_.newVersion, version);
    EXPECT_EQ(listener_.contentEvents, 1);
    const std::string crc = device_.Read("/userdata/CONTENT_CRC.sav");
    // 32 hexadecimal digits and a closing null character make 33 bytes. The next check finds the
    // first other character at index 32, so all digits are lower case.
    ASSERT_EQ(crc.size(), 33u);
    EXPECT_EQ(crc.find_first_not_of("0123456789abcdef"), 32u);
    EXPECT_EQ(crc[32], '\0');
    EXPECT_EQ(log.Count("main", 3, "PERSISTENCYMANAGER_IMP::CheckContentChanged: Content verion changed (updated)"), 1);

    // A second start with nothing changed fires neither.
    Restart(true);
    EXPECT_EQ(listener_.versionEvents, 0);
    EXPECT_EQ(listener_.contentEvents, 0);

    // Changed content fires the content event only.
    device_.Write("/content/new.dat", "more content");
    Restart(true);
    manager_->RestartLazyWriter();
    EXPECT_EQ(listener_.versionEvents, 0);
    EXPECT_EQ(listener_.contentEvents, 1);
    EXPECT_NE(device_.Read("/userdata/CONTENT_CRC.sav"), crc);

    // Another stored version counts as a change, with its old text.
    device_.Write("/userdata/OVU_VERSION.sav", std::string("0.0.1\0junk", 10));
    Restart(true);
    EXPECT_EQ(listener_.versionEvents, 1);
    EXPECT_EQ(listener_.oldVersion, "0.0.1");
}

TEST_F(MarkerTest, TheContentFingerprintIsLeftAloneWithoutAListener) {
    Listen(false);
    RunToStartup();
    manager_->RestartLazyWriter();
    EXPECT_EQ(listener_.versionEvents, 1);
    // Only the fingerprint depends on a listener; the version marker checked below is stored in
    // either case.
    EXPECT_FALSE(device_.Exists("/userdata/CONTENT_CRC.sav"));
    EXPECT_TRUE(device_.Exists("/userdata/OVU_VERSION.sav"));
}

}  // namespace

}  // namespace persistencymanager_test
