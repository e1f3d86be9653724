// The skin's reactions to the engine's events, to a removed medium and to
// init_status 3: the progress bar, the medium's clean-up and the ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/engine/mergebox_events.h"
#include "basic/some_model.h"
#include "databind/call_model.h"
#include "databind/empty_call_args.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "tests/app/skin/media_test_fixture.h"
#include "tests/kvcore/director_test_support.h"

namespace skin_reactions_test {

using skin_test::MEDIA_TEST;
using skin_test::Md5LowerHex;
using skin_test::StoredZip;

// Drives a skin through engine events and model writes, then checks its progress, mode,
// init_status, log lines and the files left on the device. The fixture's helpers bring a skin to a
// decided mode, write a model, invoke a command or fire one event. Results are checked as soon as
// a helper returns, so the skin's handlers have to run inside the call that fires the event.
// Rounds over a table build a new skin each and take off the configuration layer they added, so
// that no setting reaches the next round.
const char MEDIUM[] = "[update_media]\nroot_path=\\card\\update\n";

class REACTIONS_TEST : public MEDIA_TEST {
protected:
    // A started skin whose mode is decided by the medium's content.
    std::unique_ptr<GENERIC_MERGEBOX_SKIN> Decided(const std::string& config) {
        // The order matters: the settings must be there for Init_ConfigReady, and the mode is
        // decided in Init_Running from the files then on the medium. A test therefore writes its
        // medium before calling this.
        Configure(config);
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        skin->Init_Running();
        return skin;
    }
    static void SetInt(GENERIC_MERGEBOX_SKIN& skin, const char* name, int32_t value) {
        // The checked cast gives null both for a missing child and for one of another type, so a
        // single assertion covers the two. That assertion leaves only this helper; the calling
        // test runs on after the failure.
        auto* model = dynamic_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(
            skin.GetSection().FindChild(name, int32_t(std::char_traits<char>::length(name))));
        ASSERT_NE(model, nullptr) << name;
        model->Set(value);
    }
    static void Invoke(GENERIC_MERGEBOX_SKIN& skin, const char* name) {
        auto* command = dynamic_cast<CALL_MODEL*>(
            skin.GetSection().FindChild(name, int32_t(std::char_traits<char>::length(name))));
        ASSERT_NE(command, nullptr) << name;
        // The command takes no values, but Invoke still needs an argument object, which lives
        // until the call returns.
        EMPTY_CALL_ARGS args;
        command->Invoke(args);
    }
    // The payload is the address of the parameter, so it is valid only during Fire; the other
    // event helpers pass locals in the same way.
    void Progress(int32_t percent) { MERGEBOX_PROGRESS_EVENT::Fire(MERGEBOX_PROGRESS_EVENT::GetSignal(events_), &percent); }
    void InitDone(int32_t code) { MERGEBOX_INIT_DONE_EVENT::Fire(MERGEBOX_INIT_DONE_EVENT::GetSignal(events_), &code); }
    void UpdateDone(int32_t result, bool isStatic) {
        const MERGEBOX_UPDATE_DONE_PAYLOAD payload{result, isStatic};
        MERGEBOX_UPDATE_DONE_EVENT::Fire(MERGEBOX_UPDATE_DONE_EVENT::GetSignal(events_), &payload);
    }
    void StoreStatusDone(int32_t result) {
        MERGEBOX_STORESTATUS_DONE_EVENT::Fire(MERGEBOX_STORESTATUS_DONE_EVENT::GetSignal(events_), &result);
    }
    void Removal(bool removed) {
        // A false flag stands for an arrival, which the skin is expected to ignore.
        const REMOVABLE_DEVICE_PAYLOAD payload{nullptr, removed};
        REMOVABLE_DEVICE_EVENT::Fire(REMOVABLE_DEVICE_EVENT::GetSignal(events_), &payload);
    }
    // An update medium: a checked package, content and the update checksum.
    void WriteUpdateMedium() {
        // The package and its .md5 file are made from the same bytes, so the checksum matches and
        // the package gets mounted. The tests rely on that when they expect a mounted count of 1.
        const std::string archive = StoredZip({{"x.txt", "packed"}});
        device_.Write("/card/update/a.update", archive);
        device_.Write("/card/update/a.update.md5", Md5LowerHex(archive));
        device_.Write("/card/update/map/a.fbl", "content");
        // Without a device_checksum.md5 beside it, this file leads to mode 2; the status pass test
        // adds that second file and gets mode 1.
        device_.Write("/card/update/update_checksum.md5", "u");
    }
    // Counts the on_exit steps (the demo-video event they fire).
    int ExitsDuring(const std::function<void()>& action) {
        int exits = 0;
        CALLBACK_HOLDER listener;
        DEMO_VIDEO_STARTED_EVENT::Connect(
            events_, &listener, NewCallback(&exits, +[](int* count, const EMPTY_EVENT_PAYLOAD*) { ++*count; }), nullptr,
            100);
        action();
        // The callback holds the address of the local counter, so the connection has to end before
        // the function returns.
        listener.Reset(0);
        return exits;
    }
};

TEST_F(REACTIONS_TEST, TheBarScalesTheEnginesPercentByTheModesShare) {
    struct CASE {
        int32_t mode;
        const char* shares;
        int32_t percent;
        int32_t progress;
    };
    // In mode 2 the engine's 100 becomes 71, 50 becomes 35 and 1 becomes 0, as fractions are
    // dropped. Mode 1 has its own share, which turns 100 into 66. A share set to 0 switches
    // scaling off instead of holding the bar at 0: 37 stays 37.
    const CASE cases[] = {
        {2, "", 100, 71}, {2, "", 50, 35}, {2, "", 1, 0},
        {1, "", 100, 66}, {2, "update_progress_percent=0\n", 37, 37}, {1, "store_progress_percent=0\n", 100, 100},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.shares + std::to_string(c.percent));
        Configure(std::string("[generic_mergebox]\n") + c.shares);
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        // Init_Running is not called here, so the mode that selects the share is written by hand.
        SetInt(*skin, "current_mode", c.mode);
        Progress(c.percent);
        EXPECT_EQ(skin->GetProgress(), c.progress);
        skin.reset();
        config_->RemoveLayer(1000);
    }
}

TEST_F(REACTIONS_TEST, TheInitialisationsEndSetsInitStatus) {
    struct CASE {
        int32_t mode;
        int32_t before;
        int32_t result;
        int32_t after;
    };
    // Columns are mode, status before, engine result and status after. In mode 2, results 5, 6 and
    // 7 turn status 0 into 2, while 0 and 10 give 1. Result 7 gives 1 in mode 1, and also in mode
    // 2 when the status was already 7. A status of 2 stays 2, even on result 0.
    const CASE cases[] = {
        {2, 0, 7, 2}, {2, 7, 7, 1}, {2, 0, 5, 2}, {2, 0, 6, 2}, {2, 0, 10, 1},
        {1, 0, 7, 1}, {2, 0, 0, 1}, {2, 2, 0, 2}, {2, 2, 11, 2},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.before) + "/" + std::to_string(c.result));
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        SetInt(*skin, "current_mode", c.mode);
        // Set before the event, because the handler's outcome depends on the status it finds.
        SetInt(*skin, "init_status", c.before);
        InitDone(c.result);
        EXPECT_EQ(skin->GetInitStatus(), c.after);
    }
}

TEST_F(REACTIONS_TEST, InitStatusThreeStoresTheStatusOrCloses) {
    {
        // With the default settings, status 3 moves the skin from mode 2 to mode 1, the pass that
        // stores the status. The block ends this skin before its configuration layer is removed.
        auto skin = Decided("[generic_mergebox]\n");
        SetInt(*skin, "current_mode", 2);
        SetInt(*skin, "init_status", 3);
        EXPECT_EQ(skin->GetCurrentMode(), 1);
    }
    config_->RemoveLayer(1000);
    // Needed for the closing half only. It is declared before the skin, so it is destroyed after
    // it.
    director_test::BARE_DIRECTOR director(repository_);
    auto skin = Decided("[generic_mergebox]\nno_fingerprint_generation=1\n");
    SetInt(*skin, "current_mode", 2);
    // The reaction runs inside the write, so the write itself is wrapped to count its exit step.
    // The mode stays 2, as no status pass follows.
    EXPECT_EQ(ExitsDuring([&] { SetInt(*skin, "init_status", 3); }), 1);
    EXPECT_EQ(skin->GetCurrentMode(), 2);
    EXPECT_TRUE(director->IsClosing());
}

TEST_F(REACTIONS_TEST, ASuccessfulUpdateCleansTheMediumAndStartsTheNavigationProgram) {
    struct CASE {
        const char* name;
        const char* settings;
        int32_t result;
        bool isStatic;
        bool cleaned;
        bool started;
    };
    // Clean-up needs a result of 0, a pass that is not static and the setting left on; each of the
    // middle three rows breaks one of these. The start of the navigation does not depend on
    // success: the failed row starts it too, and only the last setting holds it back.
    const CASE cases[] = {
        {"success", "", 0, false, true, true},
        {"static", "", 0, true, false, true},
        {"failed", "", 1, false, false, true},
        {"no clean-up", "may_clean_usb_after_update=0\n", 0, false, false, true},
        {"start at OK", "start_navi_before_ok_pressed=0\n", 0, false, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        WriteUpdateMedium();
        auto skin = Decided(std::string(MEDIUM) + "[generic_mergebox]\n" + c.settings);
        ASSERT_EQ(skin->GetCurrentMode(), 2);
        ASSERT_EQ(skin->GetMountedPackageCount(), 1u);
        // Drops the lines of the start-up, so that only a start caused by the event is counted.
        log_.Clear();
        UpdateDone(c.result, c.isStatic);
        EXPECT_EQ(skin->GetProgress(), 100);
        EXPECT_EQ(log_.Count("GENERIC_MERGEBOX_SKIN::StartNavi("), c.started ? 1 : 0) << log_.Dump();
        // Cleaning removes the whole update folder and not just its content, while the check on
        // /card below shows that the medium's own folder stays.
        EXPECT_EQ(device_.Exists("/card/update"), !c.cleaned);
        EXPECT_EQ(device_.Exists("/card/update/update_checksum.md5"), !c.cleaned);
        // The packages lie in the folder being deleted, so a cleaned round must also have
        // unmounted them.
        EXPECT_EQ(skin->GetMountedPackageCount(), c.cleaned ? 0u : 1u);
        EXPECT_TRUE(device_.Exists("/card"));
        // Rounds without clean-up still have the package mounted; this command unmounts it before
        // the skin goes and the medium is deleted.
        Invoke(*skin, "media_removed");
        skin.reset();
        config_->RemoveLayer(1000);
        std::filesystem::remove_all(device_.Host("/card"));
    }
}

TEST_F(REACTIONS_TEST, AStatusPassDeletesTheChecksumAndOnFailureTheFolder) {
    for (const int32_t result : {0, 1}) {
        SCOPED_TRACE(result);
        // Both checksum files hold the same text, which makes Decided end in mode 1.
        device_.Write("/card/update/update_checksum.md5", "u");
        device_.Write("/card/update/device_checksum.md5", "u");
        device_.Write("/card/update/device_status.ini", "partial");
        auto skin = Decided(MEDIUM);
        ASSERT_EQ(skin->GetCurrentMode(), 1);
        StoreStatusDone(result);
        EXPECT_FALSE(device_.Exists("/card/update/update_checksum.md5"));
        // On result 0 only the update checksum goes and the status file stays. On result 1 the
        // whole folder goes, so a partial status file is not left on the medium.
        EXPECT_EQ(device_.Exists("/card/update/device_status.ini"), result == 0);
        EXPECT_EQ(device_.Exists("/card/update"), result == 0);
        EXPECT_EQ(skin->GetProgress(), 100);
        skin.reset();
        config_->RemoveLayer(1000);
        std::filesystem::remove_all(device_.Host("/card"));
    }
}

TEST_F(REACTIONS_TEST, TheUpdateRootGoesOnlyBelowTheMediumAndLinksGoAsLinks) {
    // The medium's own folder and no folder at all are refused.
    for (const char* root : {"\\card", ""}) {
        SCOPED_TRACE(root);
        device_.Write("/card/keep.txt", "kept");
        Configure(std::string("[update_media]\nroot_path=") + root + "\n");
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        log_.Clear();
        skin->DeleteUpdateRoot();
        EXPECT_EQ(device_.Read("/card/keep.txt"), "kept");
        // A refusal must leave one line in the log, since DeleteUpdateRoot is called here without
        // a result to check.
        EXPECT_EQ(log_.Count("mergebox", 1, "is not deleted"), 1) << log_.Dump();
        skin.reset();
        config_->RemoveLayer(1000);
    }
    // From here on the root is valid, but it holds links that lead out of the medium.
    device_.Write("/outside/target.txt", "outside");
    device_.MakeFolder("/outside/folder");
    device_.MakeFolder("/card/update/sub");
    std::filesystem::create_symlink(device_.Host("/outside/target.txt"), device_.Host("/card/update/file_link"));
    // This link lies one level down, so the deletion meets it while it works through a subfolder
    // and not only at the top.
    std::filesystem::create_symlink(device_.Host("/outside/folder"), device_.Host("/card/update/sub/folder_link"));
    // Stands behind the folder link: a deletion that followed the link instead of removing it
    // would take this file.
    device_.Write("/outside/folder/inner.txt", "inner");
    auto skin = Decided(MEDIUM);
    skin->DeleteUpdateRoot();
    EXPECT_FALSE(device_.Exists("/card/update"));
    EXPECT_EQ(device_.Read("/outside/target.txt"), "outside");
    EXPECT_EQ(device_.Read("/outside/folder/inner.txt"), "inner");
}

TEST_F(REACTIONS_TEST, ARemovalAbortsARunningPassAndClosesAFinishedOne) {
    director_test::BARE_DIRECTOR director(repository_);
    WriteUpdateMedium();
    // Built before its settings exist, which works because they are read in Init_ConfigReady.
    auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
    Configure(MEDIUM);
    skin->Init_ConfigReady();
    // Undecided: a removal changes nothing; an arrival never does.
    Removal(true);
    skin->Init_Running();
    ASSERT_EQ(skin->GetCurrentMode(), 2);
    Removal(false);
    // The log has not been cleared since the start, so this one count covers both the removal
    // before the mode was decided and the arrival after it.
    EXPECT_EQ(log_.Count("USB removed"), 0);
    EXPECT_EQ(skin->GetProgress(), 0);

    // In mode 2 an engine percent of 50 shows as 35; a value between 0 and 100 marks the pass as
    // running.
    Progress(50);
    ASSERT_EQ(skin->GetProgress(), 35);
    // During a pass the removal only records the error and leaves the bar at 35. The skin waits
    // for the engine to report the end.
    Removal(true);
    EXPECT_EQ(log_.Count("mergebox", 1, "USB removed before completion"), 1) << log_.Dump();
    EXPECT_EQ(EngineText("error_type"), "Storage media not found.");
    EXPECT_EQ(skin->GetProgress(), 35);
    // The aborted pass ends with a failure: the bar fills, but nothing is cleaned and the program
    // stays open.
    UpdateDone(1, false);
    EXPECT_EQ(skin->GetProgress(), 100);
    EXPECT_TRUE(device_.Exists("/card/update/update_checksum.md5"));
    EXPECT_FALSE(director->IsClosing());

    // The same event now meets a finished pass, with the bar at 100, and so runs the exit step
    // once and closes.
    EXPECT_EQ(ExitsDuring([&] { Removal(true); }), 1);
    EXPECT_TRUE(director->IsClosing());
}

TEST_F(REACTIONS_TEST, ARemovalBeforeThePassFillsTheBarAndTheCommandUnmountsFirst) {
    WriteUpdateMedium();
    auto skin = Decided(MEDIUM);
    ASSERT_EQ(skin->GetMountedPackageCount(), 1u);
    log_.Clear();
    Invoke(*skin, "media_removed");
    const std::vector<std::string> texts = log_.Texts();
    // Gives the index of the first log line that contains the part, so comparing two indexes
    // compares their order in time. A missing line gives -1.
    const auto at = [&](const std::string& part) {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].find(part) != std::string::npos) return int(i);
        }
        return -1;
    };
    // Has to be checked by itself: if this line were missing, its -1 would let the next comparison
    // pass for any unmounting line.
    EXPECT_GE(at("GENERIC_MERGEBOX_SKIN::OnMediaRemoved()"), 0) << log_.Dump();
    EXPECT_GT(at("Unmounting "), at("GENERIC_MERGEBOX_SKIN::OnMediaRemoved()"));
    EXPECT_GT(at("USB removed before completion"), at("Unmounting "));
    EXPECT_EQ(skin->GetMountedPackageCount(), 0u);
    // The file x.txt exists only inside the package, so an empty read shows that its content can
    // no longer be reached.
    EXPECT_EQ(ReadThroughRoot("/card/update/x.txt"), "");
    // No progress had been reported yet, so the removal fills the bar at once, unlike a removal in
    // the middle of a pass, which leaves it alone.
    EXPECT_EQ(skin->GetProgress(), 100);
}

// An initialisation that failed while the medium was there ends as the
// Parts say (an invalid package in update mode: init_status 2); one whose
// reads failed on a medium pulled out before its removal was seen ends as
// the removal does: the engine's error 11, init_status 1.
TEST_F(REACTIONS_TEST, AnInitialisationThatFailedOnAGoneMediumEndsAsItsRemoval) {
    struct CASE {
        bool gone;
        int32_t result;
        int32_t initStatus;
        const char* errorType;
        int removalLines;
    };
    // Result 7 gives status 2 while the medium is there and 1 once it is gone. A result of 0 on a
    // gone medium is taken as a success and reports no removal.
    const CASE cases[] = {
        {false, 7, 2, "", 0},
        {true, 0, 1, "", 0},
        {true, 7, 1, "Storage media not found.", 1},
        {true, 2, 1, "Storage media not found.", 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.gone) + " " + std::to_string(c.result));
        WriteUpdateMedium();
        auto skin = Decided(MEDIUM);
        ASSERT_EQ(skin->GetCurrentMode(), 2);
        // Starts from 0, because a status that is already 2 would stay 2 and hide the difference
        // between the rows.
        SetInt(*skin, "init_status", 0);
        // The files vanish without a removal event, so the skin has to notice the missing medium
        // itself when the engine's result arrives.
        if (c.gone) std::filesystem::remove_all(device_.Host("/card"));
        log_.Clear();
        InitDone(c.result);
        EXPECT_EQ(skin->GetInitStatus(), c.initStatus);
        EXPECT_EQ(EngineText("error_type"), c.errorType);
        EXPECT_EQ(log_.Count("mergebox", 1, "USB removed before completion"), c.removalLines) << log_.Dump();
        skin.reset();
        config_->RemoveLayer(1000);
        std::filesystem::remove_all(device_.Host("/card"));
    }
}

}  // namespace skin_reactions_test
