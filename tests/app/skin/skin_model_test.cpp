// The skin's section, its events and the command lines it was started with.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/engine/mergebox_events.h"
#include "basic/some_model.h"
#include "databind/call_model.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/interface/ievent_server.h"
#include "basic/ptr_array.h"
#include "kvcore/interface/imergebox_skin.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/app/skin/skin_test_fixture.h"

namespace skin_model_test {

using skin_test::SKIN_TEST;

// Checks what the skin shows to the outside: the children of its section, their publication in the
// system model lookup, its event connections and what it makes of the received command lines.
// Child finds a model by name, and helpers such as this one cast it to the expected type without a
// check, so a wrong kind has to be caught by the first test. Tests that depend on the skin's
// lifetime build their own instead of using Skin(). Settings and command lines are put in place
// before the skin that reads them is built or initialised.
int32_t IntOf(IMODEL* model) { return static_cast<INT_MODEL*>(model)->Get(); }

TEST_F(SKIN_TEST, SectionHoldsTheElevenChildrenOfTheirKinds) {
    ASSERT_NE(Skin(), nullptr);
    struct CHILD {
        const char* name;
        int32_t kind;
    };
    // Names and kinds are checked one by one below, but a child that this table lacks shows up
    // only in the count of 11, so a new child changes both.
    const CHILD children[] = {
        {"current_mode", MODEL_KIND_INT},   {"shutdown_navi", MODEL_KIND_CALL}, {"update_path_ready", MODEL_KIND_BOOL},
        {"focus_me", MODEL_KIND_CALL},      {"navi_stop_state", MODEL_KIND_INT}, {"on_exit", MODEL_KIND_CALL},
        {"init_status", MODEL_KIND_INT},    {"progress", MODEL_KIND_INT},       {"navi_stopped", MODEL_KIND_CALL},
        {"media_removed", MODEL_KIND_CALL}, {"tessaport_url", MODEL_KIND_WSTRING},
    };
    EXPECT_EQ(Skin()->GetSection().GetChildCount(), 11);
    for (const CHILD& child : children) {
        IMODEL* model = Child(child.name);
        // Stops the test here, because the next line would dereference the null model.
        ASSERT_NE(model, nullptr) << child.name;
        EXPECT_EQ(model->GetKind(), child.kind) << child.name;
    }
}

TEST_F(SKIN_TEST, SectionIsPublishedInTheGroupOtherAndWithdrawnWithTheSkin) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    ASSERT_NE(lookup, nullptr);
    const char path[] = "other.generic_mergebox.init_status";
    auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
    // 11 is the length of "init_status"; the lookup takes the length separately from the text.
    IMODEL* initStatus = skin->GetSection().FindChild("init_status", 11);
    ASSERT_NE(initStatus, nullptr);
    // The sizeof includes the terminating null, so one is taken off: 35 bytes give a length of 34.
    // Comparing pointers shows that the lookup hands out the skin's own model and not a copy.
    EXPECT_EQ(lookup->TryGetModel(MODEL_KIND_INT, path, int32_t(sizeof path - 1), false, 0), initStatus);
    skin.reset();
    // The model died with the skin, so initStatus dangles here and the result is compared with
    // null only.
    EXPECT_EQ(lookup->TryGetModel(MODEL_KIND_INT, path, int32_t(sizeof path - 1), false, 0), nullptr);
}

TEST_F(SKIN_TEST, WritingTheModeChangesNothingElse) {
    ASSERT_NE(Skin(), nullptr);
    const char* ints[] = {"init_status", "progress", "navi_stop_state"};
    // Writes through the model, while the next line reads through the skin, so both must share one
    // value.
    static_cast<INT_MODEL*>(Child("current_mode"))->Set(5);
    EXPECT_EQ(Skin()->GetCurrentMode(), 5);
    for (const char* name : ints) EXPECT_EQ(IntOf(Child(name)), 0) << name;
    EXPECT_EQ(log_.Count("GENERIC_MERGEBOX_SKIN::"), 1) << log_.Dump();  // the construction's line only
}

TEST_F(SKIN_TEST, TheUserInterfaceCannotWriteTheContentServiceAddress) {
    Configure("[generic_mergebox]\ntessaport_url=https://content.example\n");
    ASSERT_NE(Skin(), nullptr);
    Skin()->Init_ConfigReady();
    EXPECT_EQ(skin_test::TextOf(Child("tessaport_url")), "https://content.example");
    // The write itself is accepted without an error; only the unchanged text afterwards shows that
    // it had no effect.
    static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(Child("tessaport_url"))
        ->Set(WSTRING::ConstructLiteral(u"https://elsewhere.example"));
    EXPECT_EQ(skin_test::TextOf(Child("tessaport_url")), "https://content.example");
}

TEST_F(SKIN_TEST, TheContentServiceAddressIsEmptyByDefault) {
    ASSERT_NE(Skin(), nullptr);
    Skin()->Init_ConfigReady();
    EXPECT_EQ(skin_test::TextOf(Child("tessaport_url")), "");
}

// Reading is not passive: the test below shows that a read of this model can create the update
// folder.
bool UpdatePathReady(IMODEL* model) { return static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)->Get(); }

TEST_F(SKIN_TEST, UpdatePathReadyMakesTheUpdateFolderOnAPresentMedium) {
    // Any file below /card makes the medium present; the update folder is left out on purpose, so
    // that the read has to make it.
    device_.Write("/card/readme.txt", "x");
    Configure("[update_media]\nroot_path=\\card\\update\n");
    ASSERT_NE(Skin(), nullptr);
    // Building the skin must not create the folder yet; the first read does.
    EXPECT_FALSE(device_.Exists("/card/update"));
    EXPECT_TRUE(UpdatePathReady(Child("update_path_ready")));
    EXPECT_TRUE(device_.Exists("/card/update"));
    // No setter: a write from outside changes nothing.
    static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(Child("update_path_ready"))->Set(false);
    EXPECT_TRUE(UpdatePathReady(Child("update_path_ready")));
    // Every read looks again.
    std::filesystem::remove(device_.Host("/card/update"));
    EXPECT_TRUE(UpdatePathReady(Child("update_path_ready")));
    EXPECT_TRUE(device_.Exists("/card/update"));
    // With /card itself gone the read turns false, since only the update folder is made and not
    // the medium.
    std::filesystem::remove_all(device_.Host("/card"));
    EXPECT_FALSE(UpdatePathReady(Child("update_path_ready")));
}

TEST_F(SKIN_TEST, UpdatePathIsNotReadyWithoutTheMediumOrARoot) {
    // The first configuration names a root on a medium that does not exist, the second has an
    // empty root.
    for (const char* config : {"[update_media]\nroot_path=\\card\\update\n", "[update_media]\nroot_path=\n"}) {
        SCOPED_TRACE(config);
        Configure(config);
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        EXPECT_FALSE(skin->IsUpdatePathReady());
        // A failed check must leave nothing behind, above all no /card folder that would make the
        // next check take the medium for present.
        EXPECT_FALSE(device_.Exists("/card"));
        config_->RemoveLayer(1000);
    }
}

TEST_F(SKIN_TEST, AListenerConnectedByNameBeforeTheTypedEventGetsEveryProgressEvent) {
    int heard = 0;
    CALLBACK_HOLDER early;
    // By class name: the key "MERGEBOX_PROGRESS_EVENT::GetName()" gets a placeholder.
    events_->Connect(&early, CSTRING::ConstructLiteral("MERGEBOX_PROGRESS_EVENT"),
                     NewCallback(&heard, +[](int* count) { ++*count; }), nullptr, 100);
    ASSERT_TRUE(events_->Find(CSTRING::ConstructLiteral("MERGEBOX_PROGRESS_EVENT::GetName()"))->IsPlaceholder());
    // Building the skin brings in the typed event, which replaces the placeholder under the same
    // key. The listener connected earlier has to be carried over, or heard would stay 0.
    ASSERT_NE(Skin(), nullptr);
    EXPECT_FALSE(events_->Find(CSTRING::ConstructLiteral("MERGEBOX_PROGRESS_EVENT::GetName()"))->IsPlaceholder());
    for (int32_t percent : {10, 20, 30}) {
        MERGEBOX_PROGRESS_EVENT::Fire(MERGEBOX_PROGRESS_EVENT::GetSignal(events_), &percent);
    }
    EXPECT_EQ(heard, 3);
    // Resets the holder while the counter that its callback points to still exists.
    early.Reset(0);
}

TEST_F(SKIN_TEST, TheSkinsDestructionLeavesNoConnection) {
    auto count = [this](EVENT_BASE* event) { return event->GetConnections().count; };
    EVENT_BASE* events[] = {
        MERGEBOX_INIT_DONE_EVENT::GetSignal(events_),   MERGEBOX_STORESTATUS_DONE_EVENT::GetSignal(events_),
        MERGEBOX_UPDATE_DONE_EVENT::GetSignal(events_), MERGEBOX_PROGRESS_EVENT::GetSignal(events_),
        REMOVABLE_DEVICE_EVENT::GetSignal(events_),
    };
    // Other listeners may already be connected, so the test compares with a count taken before the
    // skin instead of with 0.
    int32_t before[5];
    for (int i = 0; i < 5; ++i) before[i] = count(events[i]);
    auto* skin = new GENERIC_MERGEBOX_SKIN();
    // Exactly one connection for each event: a second one would run the skin's reaction twice. The
    // printed index is the event's place in the array above.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(count(events[i]), before[i] + 1) << i;
    delete skin;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(count(events[i]), before[i]) << i;
    EXPECT_EQ(log_.Count("GENERIC_MERGEBOX_SKIN::~GENERIC_MERGEBOX_SKIN()..."), 1);
}

TEST_F(SKIN_TEST, ACommandLineEndingWithUpdaterMarksARunStartedByTheUpdater) {
    struct CASE {
        const char16_t* own;
        const char16_t* handedOver;  // a second command line (copy-data kind 6), or null
        int fromUpdater;
    };
    // Only the end of a line counts: "updater --headless" and "updater x" give 0, and "update"
    // lacks the last letter. A handed-over line counts as well, so "--headless" followed by "x
    // updater" gives 1.
    const CASE cases[] = {
        {u"--headless update", nullptr, 0},
        {u"--headless updater", nullptr, 1},
        {u"updater --headless", nullptr, 0},
        {u"--headless", u"x updater", 1},
        {u"--headless", u"updater x", 0},
        {u"", nullptr, 0},
    };
    for (const CASE& c : cases) {
        // The list must exist and be filled before the skin is built, because the constructor
        // already logs the result. It is freed only after the skin is gone, and each round starts
        // with a new one.
        CreateReceivedCommandLines();
        GetReceivedCommandLines()->Append(new COMMAND_LINE(c.own, COMMAND_LINE::DEFAULT_PREFIXES));
        if (c.handedOver) GetReceivedCommandLines()->Append(new COMMAND_LINE(c.handedOver, COMMAND_LINE::DEFAULT_PREFIXES));
        // Leaves only this round's construction in the log, so that the count of 1 below is exact.
        log_.Clear();
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        const std::string expected = "From updater: " + std::to_string(c.fromUpdater);
        EXPECT_EQ(log_.Count(expected), 1) << log_.Dump();
        EXPECT_EQ(skin->IsStartedByUpdater(), c.fromUpdater == 1);
        skin.reset();
        FreeReceivedCommandLines();
    }
}

}  // namespace skin_model_test
