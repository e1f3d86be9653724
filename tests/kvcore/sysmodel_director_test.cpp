/*
 * Checks how a model registry acquired before the director starts changes its answers as the
 * phases advance. Each test points the app folder at a temporary directory, acquires the registry,
 * then starts the director and pumps it to ContentReady. The folder is set through a global
 * function, so each test clears it again at its end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kvcore/implementation/app_folder.h"
#include "kvcore/implementation/sysmodel.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/test_support.h"

using director_test::DirectorTest;

namespace {

bool Dropped(ISYSMODEL* registry, const char* path) {
    return registry->IsDropped(path, int32_t(std::strlen(path)));
}

TEST_F(DirectorTest, ModelRegistryMadeEarlyLoadsItsListsAtLanguageReady) {
    testing_support::TempDir dir;
    testing_support::WriteFile(dir.file("config/sysdrop.txt"), "gone\n");
    SetAppFolder(CSTRING::ConstructCopy(dir.path().c_str()));

    AcquireSysModelEarly(repository_);
    ISYSMODEL* registry = GetSysModel();
    ASSERT_NE(registry, nullptr);
    // Before LanguageReady every missing model counts as dropped.
    EXPECT_TRUE(Dropped(registry, "kept.x"));
    EXPECT_TRUE(Dropped(registry, "gone.x"));

    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CONTENT_READY));
    EXPECT_FALSE(Dropped(registry, "kept.x"));
    EXPECT_TRUE(Dropped(registry, "gone.x"));
    SetAppFolder(CSTRING());
}

TEST_F(DirectorTest, ModelRegistryWithoutDropFilesStopsServingPlaceholdersFromLanguageReady) {
    testing_support::TempDir dir;
    SetAppFolder(CSTRING::ConstructCopy(dir.path().c_str()));
    AcquireSysModelEarly(repository_);
    ISYSMODEL* registry = GetSysModel();
    ASSERT_NE(registry, nullptr);
    // Starts as true so that a callback that never runs fails the test.
    bool droppedBeforeLoading = true;
    // Runs in LanguageReady ahead of the registry's own callback (100).
    Register(PHASE_LANGUAGE_READY, 50, PHASE_AUTO_RELEASE,
             [&]() { droppedBeforeLoading = Dropped(registry, "kept.x"); });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CONTENT_READY));
    // At order 50 the lists are not loaded yet, so the early answer ends with the phase and not
    // with the loading.
    EXPECT_FALSE(droppedBeforeLoading);
    EXPECT_FALSE(Dropped(registry, "kept.x"));
    SetAppFolder(CSTRING());
}

}  // namespace
