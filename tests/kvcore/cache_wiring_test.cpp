// The cache among the kernel services: its registrations and start-up
// hooks, the collector started at ConfigReady, and the repository's purge
// while it releases the services.
#include <gtest/gtest.h>

#include <string>

#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cacheobj_ticket_provider.h"
#include "kvcore/implementation/empty_file_problem_reporter.h"
#include "kvcore/interface/ifile_problem_reporter.h"
#include "tests/kvcore/cache_test_support.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/kvcore/repository_test_support.h"

using cache_test::TALLY;
using cache_test::TEST_CONFIG;
using cache_test::TEST_OBJECT;
using cache_test::TEST_PROVIDER;

namespace {

// Joins the names with a ";" after each, so a single entry reads "CACHE_IMP;". Takes ownership of
// the list and deletes it; a null list gives an empty string.
std::string Names(CSTRINGLIST* list) {
    std::string names;
    if (!list) return names;
    for (int32_t i = 0; i < list->GetCount(); ++i) names += std::string(list->GetAt(i).GetText()) + ";";
    delete list;
    return names;
}

class CacheStartupTest : public director_test::DirectorTest {};

TEST_F(CacheStartupTest, TheStartUpHooksMakeTheCacheAndConfigReadyStartsTheCollector) {
    // The fixture has already set itself up at this point. It is taken down and rebuilt so that
    // the timer period is configured before the director starts.
    TearDown();
    TEST_CONFIG config;
    config.Set("gc_profiles", "periodic_gc_timer_ms", "1000");
    SetUpDirector(true);
    main_->CreateLoop();
    // Building the director alone makes no cache; that happens on the way from Start to the
    // startup phase.
    EXPECT_EQ(GetGlobalCache(), nullptr);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    CACHE_IMP* cache = GetGlobalCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->HasPeriodicCollector());

    EXPECT_EQ(Names(repository_->ListImplementations(ICACHE::NAME())), "CACHE_IMP;");
    SERVICE_OBJECT* service = repository_->GetService(ICACHE::NAME());
    // The service handed out must be the global cache itself, not a second instance. Each
    // GetService here is paired with a ReleaseService.
    EXPECT_EQ(service, static_cast<SERVICE_OBJECT*>(cache));
    repository_->ReleaseService(ICACHE::NAME(), service);

    auto* tickets = static_cast<CACHEOBJ_TICKET_PROVIDER*>(
        repository_->GetService(ICACHEOBJ_TICKET_PROVIDER::NAME()));
    ASSERT_NE(tickets, nullptr);
    EXPECT_EQ(repository_->GetImplementationName(tickets).Compare("CACHEOBJ_TICKET_PROVIDER"), 0);
    EXPECT_GE(tickets->GetProviderIndex(), 0);
    repository_->ReleaseService(ICACHEOBJ_TICKET_PROVIDER::NAME(), tickets);

    SERVICE_OBJECT* reporter = repository_->GetService(IFILE_PROBLEM_REPORTER::NAME());
    ASSERT_NE(reporter, nullptr);
    EXPECT_EQ(repository_->GetImplementationName(reporter).Compare("EMPTY_FILE_PROBLEM_REPORTER"), 0);
    repository_->ReleaseService(IFILE_PROBLEM_REPORTER::NAME(), reporter);

    // Called by hand so that the global pointer can be checked afterwards. The framework calls
    // TearDown again after the body, so it has to tolerate a second call.
    TearDown();
    EXPECT_EQ(GetGlobalCache(), nullptr);
}

// A service kept by a cached object: the repository's purge lets it go.
struct HELD_SERVICE {
    static const INTERFACE_NAME& NAME() {
        static const INTERFACE_NAME holder("ICACHE_HELD_TEST::NAME()");
        return holder;
    }
};

// Carries the service reference owned by the cached object. Run gives it back from the object's
// destructor, so the repository must still accept releases at that moment.
struct RELEASE_ON_DESTROY {
    REPOSITORY* repository;
    SERVICE_OBJECT* service;
    static void Run(void* context) {
        auto* release = static_cast<RELEASE_ON_DESTROY*>(context);
        release->repository->ReleaseService(HELD_SERVICE::NAME(), release->service);
    }
};

// Builds a chain in which the cache holds an object and the object holds a service. Deleting the
// repository can release that service only if the cache is purged first; otherwise it would be
// reported as a leak.
TEST(CacheRepository, ReleaseAllPurgesTheCacheSoThatServicesHeldByCachedObjectsGo) {
    repo_test::EVENTS events;
    repo_test::CRASH_NOTES notes;
    repo_test::TEST_FACTORY factory("held", &events);
    MODULE_RECORD executable;
    executable.library = nullptr;
    executable.fileName = WSTRING::ConstructLiteral(u"NA");
    executable.configuration = WSTRING::ConstructLiteral(u"Executable");
    auto* repository = new REPOSITORY(&executable);
    const IMPL_ENTRY entry{&factory, &HELD_SERVICE::NAME(), "HELD", 0};
    repository->RegisterImplementations(&executable, &entry, 1);
    repository->RegisterFactories(&entry, 1);

    SERVICE_OBJECT* cacheService = repository->GetService(ICACHE::NAME());
    ASSERT_NE(GetGlobalCache(), nullptr);
    TALLY tally;
    // Made only after the cache service exists, since the constructor registers with the cache.
    auto* provider = new TEST_PROVIDER("HOLDER", &tally);
    // Lives on the stack beyond the deletion of the repository, because the object's destructor
    // reads it during that deletion.
    RELEASE_ON_DESTROY release{repository, repository->GetService(HELD_SERVICE::NAME())};
    ASSERT_NE(release.service, nullptr);
    TEST_OBJECT* object = provider->Make(1, 10);
    object->onDestroy = &RELEASE_ON_DESTROY::Run;
    object->destroyContext = &release;
    CACHEOBJ* const list[] = {object};
    ASSERT_EQ(GetGlobalCache()->AddObjects(list, 1), 1);
    // Gives back the test's own reference to the cache, so that what remains is the repository's
    // to release.
    repository->ReleaseService(ICACHE::NAME(), cacheService);

    delete repository;
    // The object had no reference of its own left, so the purge was free to destroy it, which ran
    // the hook.
    EXPECT_EQ(tally.destroyed.load(), 1);
    EXPECT_EQ(GetGlobalCache(), nullptr);
    EXPECT_EQ(notes.Text(), "") << "no leak reported";
    // The provider outlives the cache here, so its destructor unregisters when there is no global
    // cache any more.
    delete provider;
}

}  // namespace
