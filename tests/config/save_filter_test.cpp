/*
 * Checks which settings the save filter lets through, how long a filter lives and when it loads.
 * The tests put "savefilter" lines into file layers of a SYSCONFIG, fetch the filter those layers'
 * text nodes hold, load it by hand or through the ConfigReady phase, and compare the probe keys
 * that pass. A file layer must therefore exist before SAVE_FILTER::Get() is called, and the
 * pointer is dead once the last text node is gone. The phase tests also need a repository with a
 * program director, and move it forward by running the main thread's queue themselves.
 */
#include "config/save_filter.h"

#include "config/config_file.h"
#include "config/sysconfig.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/startup_job.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "tests/config/config_layer_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace config_layers;

struct PAIR {
    const char16_t* section;
    const char16_t* key;
};

// The keys of the probe list that pass the filter, joined by ' '.
std::u16string Passing(const SAVE_FILTER& filter) {
    // The last probe's key starts with a blank, which tells the list "a, b" from "a,b": the first
    // lets "d. b" pass and stops "d.b", the second does the reverse.
    static const PAIR probes[] = {{u"d", u"a"}, {u"d", u"b"}, {u"d", u"c"}, {u"e", u"a"}, {u"d", u" b"}};
    std::u16string out;
    for (const PAIR& probe : probes) {
        if (!filter.Passes(W(probe.section), W(probe.key))) continue;
        // The separator goes in front of each entry but the first, so a filter that stops all
        // probes gives an empty string.
        if (!out.empty()) out += u' ';
        out += probe.section;
        out += u'.';
        out += probe.key;
    }
    return out;
}

TEST(SaveFilter, SettingsDecideWhichKeysPass) {
    struct Case {
        const char* what;
        std::initializer_list<LINE> lines;
        std::u16string passing;
    };
    // The tail "d. b" is one entry, section "d" with key " b", although it contains the separator.
    const std::u16string all = u"d.a d.b d.c e.a d. b";
    // The same broken list has opposite results in the two list modes. ",a" lists nothing for
    // section "d", so include mode stops all probes while exclude mode stops none.
    const Case cases[] = {
        {"no [savefilter]", {}, all},
        {"include_all", {{u"savefilter", u"mode", u"include_all"}}, all},
        {"exclude_all", {{u"savefilter", u"mode", u"exclude_all"}, {u"savefilter", u"d", u"a"}}, u""},
        {"include lists", {{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u"a,b"}}, u"d.a d.b"},
        {"include a whole section",
         {{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u"*"}},
         u"d.a d.b d.c d. b"},
        {"exclude lists", {{u"savefilter", u"mode", u"exclude"}, {u"savefilter", u"d", u"a,b"}}, u"d.c e.a d. b"},
        {"an empty piece ends the list", {{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u"a,,b"}}, u"d.a"},
        {"a leading comma lists nothing", {{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u",a"}}, u""},
        {"a leading comma leaves the section out",
         {{u"savefilter", u"mode", u"exclude"}, {u"savefilter", u"d", u",a"}},
         all},
        {"blanks stay part of the name",
         {{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u"a, b"}},
         u"d.a d. b"},
        {"the mode word is case-sensitive",
         {{u"savefilter", u"mode", u"Include"}, {u"savefilter", u"d", u"a"}},
         all},
        {"an unknown mode includes all", {{u"savefilter", u"mode", u"none"}, {u"savefilter", u"d", u"a"}}, all},
        {"a capital letter matches no stored key",
         {{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u"A,B"}},
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server goes out of scope at the end of each round and takes its layers along. That
        // ends the filter too, so the next case starts with a new, unloaded one.
        SYSCONFIG config;
        config.AddLayer(FileLayer(c.lines), ISYSCONFIG::LAYER_SYS_TXT);
        SAVE_FILTER* filter = SAVE_FILTER::Get();
        ASSERT_NE(filter, nullptr) << "the file layer's text nodes hold it";
        EXPECT_FALSE(filter->IsLoaded());
        // The layer is already entered here, yet its lines have no effect before Load() reads
        // them.
        EXPECT_EQ(Passing(*filter), all) << "include all until loaded";
        filter->Load();
        EXPECT_TRUE(filter->IsLoaded());
        EXPECT_EQ(Passing(*filter), c.passing);
    }
}

TEST(SaveFilter, ListsComeFromEveryLayerWithTheLowestLayersText) {
    SYSCONFIG config;
    config.AddLayer(FileLayer({{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u"a"}}),
                    ISYSCONFIG::LAYER_SYS_TXT);
    // Key "d" is in both layers, so the text "a" of the lower id wins and "b" is not merged in.
    // Key "e" is in this layer alone and still counts, which gives d.a and e.a.
    config.AddLayer(FileLayer({{u"savefilter", u"d", u"b"}, {u"savefilter", u"e", u"a"}}),
                    ISYSCONFIG::LAYER_SKINCFG_INI);
    SAVE_FILTER* filter = SAVE_FILTER::Get();
    ASSERT_NE(filter, nullptr);
    filter->Load();
    EXPECT_EQ(filter->GetMode(), SAVE_FILTER::INCLUDE_LISTED);
    EXPECT_EQ(Passing(*filter), u"d.a e.a");
    EXPECT_TRUE(filter->IsListed(W(u"e"), W(u"a")));
    // The mode key shares its section with the lists but is not a list itself, so it must not show
    // up as a listed setting.
    EXPECT_FALSE(filter->IsListed(W(u"savefilter"), W(u"mode")));
}

TEST(SaveFilter, LivesWhileATextNodeHoldsIt) {
    // This holds just if no earlier test left a text node behind, because the filter is shared by
    // the whole process.
    ASSERT_EQ(SAVE_FILTER::Get(), nullptr);
    // An empty file is enough to make the filter; no "savefilter" line is needed.
    CONFIG_FILE* first = new CONFIG_FILE(false);
    SAVE_FILTER* filter = SAVE_FILTER::Get();
    ASSERT_NE(filter, nullptr);
    CONFIG_FILE* second = new CONFIG_FILE(false);
    EXPECT_EQ(SAVE_FILTER::Get(), filter);
    // One reference for each of the two files.
    EXPECT_EQ(filter->GetReferences(), 2);
    // The file that made the filter goes first, to show that the filter belongs to whichever
    // holders remain and not to its maker.
    delete first;
    EXPECT_EQ(SAVE_FILTER::Get(), filter);
    delete second;
    EXPECT_EQ(SAVE_FILTER::Get(), nullptr);
}

// --- The ConfigReady phase ---

// A repository with the thread server, the event server and the program
// director; the test's thread is the main thread.
class SaveFilterPhase : public testing::Test {
protected:
    // The startup scheduler is taken out before the repository is made, because each test calls
    // Start() itself, after it has set up or left out its layers.
    void SetUp() override {
        REPOSITORY::SetStartupScheduler(nullptr);
        executable_.library = nullptr;
        executable_.fileName = WSTRING::ConstructLiteral(u"NA");
        executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
        repository_ = new REPOSITORY(&executable_);
        threads_ = repository_->GetService(ITHREAD_SERVER::NAME());
        events_ = repository_->GetService(IEVENT_SERVER::NAME());
        // The next line uses the thread server without a check, so a missing one has to stop the
        // set-up here.
        ASSERT_NE(GetThreadServer(), nullptr);
        main_ = GetThreadServer()->GetMainThread();
        director_ = static_cast<PROGRAM_DIRECTOR*>(repository_->GetService(IPROGRAM_DIRECTOR::NAME()));
        ASSERT_NE(director_, nullptr);
    }
    // Services go back in the reverse order of their fetching and before the repository is
    // deleted. The scheduler is a static setting, so it is put back for tests that run later in
    // the same process.
    void TearDown() override {
        repository_->ReleaseService(IPROGRAM_DIRECTOR::NAME(), director_);
        repository_->ReleaseService(IEVENT_SERVER::NAME(), events_);
        repository_->ReleaseService(ITHREAD_SERVER::NAME(), threads_);
        delete repository_;
        REPOSITORY::SetStartupScheduler(&ScheduleRepositoryStartup);
    }
    // Runs the main thread's queue until the phase is reached (false after
    // five seconds).
    bool PumpToPhase(DIRECTOR_PHASE phase) {
        // The deadline is set once for the whole wait, however many phases lie between.
        const uint64_t deadline = platform::GetTickCount64() + 5000;
        // Phases are compared by order, so one that has already been passed counts as reached.
        while (director_->GetCurrentPhase() < phase) {
            if (platform::GetTickCount64() > deadline) return false;
            main_->ProcessMessages();
            platform::Sleep(1);
        }
        return true;
    }

    // The repository is given this record's address. As a member it outlives the repository, which
    // TearDown deletes.
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    SERVICE_OBJECT* threads_ = nullptr;
    SERVICE_OBJECT* events_ = nullptr;
    WORKER_THREAD* main_ = nullptr;
    PROGRAM_DIRECTOR* director_ = nullptr;
};

TEST_F(SaveFilterPhase, AFilterLoadsAtConfigReadyAndLetsTheWalkGoOn) {
    // A local server is destroyed before TearDown runs, so the layers and the filter are gone
    // while the repository and director still exist.
    SYSCONFIG config;
    config.AddLayer(FileLayer({{u"savefilter", u"mode", u"exclude_all"}}), ISYSCONFIG::LAYER_SYS_TXT);
    SAVE_FILTER* filter = SAVE_FILTER::Get();
    ASSERT_NE(filter, nullptr);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CONFIG_READY));
    // If the filter kept its hold on ConfigReady, the walk would stop there and this wait would
    // fail after five seconds.
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING)) << "the filter's registration let go of the next phase";
    EXPECT_TRUE(filter->IsLoaded());
    EXPECT_EQ(filter->GetMode(), SAVE_FILTER::EXCLUDE_ALL);
}

TEST_F(SaveFilterPhase, AFilterMadeAfterConfigReadyLoadsAtOnce) {
    // The walk finishes before a text node exists, so the filter made below has no ConfigReady
    // phase left to wait for.
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    SYSCONFIG config;
    ASSERT_EQ(SAVE_FILTER::Get(), nullptr);
    // Making the layer makes the filter, which loads at once from a server that does not have this
    // layer yet. It finds no mode and stays at INCLUDE_ALL.
    CONFIG_FILE* layer = FileLayer({{u"savefilter", u"mode", u"include"}, {u"savefilter", u"d", u"a"}});
    SAVE_FILTER* filter = SAVE_FILTER::Get();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->IsLoaded()) << "loaded when made, before the layer was entered";
    EXPECT_EQ(filter->GetMode(), SAVE_FILTER::INCLUDE_ALL);
    config.AddLayer(layer, ISYSCONFIG::LAYER_SYS_TXT);
    // A loaded filter may be loaded again, and this is how it picks up a layer entered after its
    // first load.
    filter->Load();
    EXPECT_EQ(Passing(*filter), u"d.a");
}

TEST_F(SaveFilterPhase, AFilterDestroyedBeforeConfigReadyIsNeverCalled) {
    SYSCONFIG config;
    // A text node makes the filter, which registers for ConfigReady, and
    // takes it away again.
    delete new CONFIG_FILE(false);
    ASSERT_EQ(SAVE_FILTER::Get(), nullptr);
    director_->Start();
    // A registration left behind would either reach the freed filter or,
    // never let go, hold the walk before Startup.
    EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
}

TEST_F(SaveFilterPhase, ACloseBeforeConfigReadyIsNotHeldByTheFiltersSkippedCallback) {
    SYSCONFIG config;
    config.AddLayer(FileLayer({{u"savefilter", u"mode", u"exclude_all"}}), ISYSCONFIG::LAYER_SYS_TXT);
    ASSERT_NE(SAVE_FILTER::Get(), nullptr);
    // The close is asked for before the walk starts, so ConfigReady is skipped and the filter's
    // callback does not run. The walk must still get to the closing phase without waiting for it.
    director_->RequestClose(0, 1);
    director_->Start();
    EXPECT_TRUE(PumpToPhase(PHASE_CLOSE_START));
}

}  // namespace
