/*
 * Exercises the repository that hands out shared services by interface: which implementation a
 * lookup chooses, how references are counted, what threads see while a service is being made, and
 * in what order services end at shutdown. Tests declare factories through the fixture, look
 * services up by holder or name, and give the references back unless a leak is the point. The
 * factories report to an event list, and CRASH_NOTES and REPO_LOG catch what the repository
 * writes. Generation source, module loader, cache purger and start-up scheduler are static
 * settings of REPOSITORY, so TearDown clears them for the next test.
 */
#include "kvcore/implementation/repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "basic/assertion.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "tests/kvcore/repository_test_support.h"

namespace {

using namespace repo_test;
using namespace std::chrono_literals;

// Waits for work done on another thread; a hang ends the test program
// (the threads involved still use the test's objects).
template <typename T>
T Finish(std::future<T>& future, const char* what) {
    // Failing the test normally would not end a hang, because the destructor of a future from
    // std::async waits for its thread. _Exit leaves at once without running destructors.
    if (future.wait_for(10s) != std::future_status::ready) {
        std::fprintf(stderr, "hang: %s\n", what);
        std::_Exit(1);
    }
    return future.get();
}

std::string LastErrorText() {
    char text[1025];
    GetLastErrorText(text, sizeof text);
    return text;
}

// The cast is valid for services made by a TEST_FACTORY, so a STATIC_SERVICE must not come here.
// Null gives a text that matches no implementation name, so a failed lookup shows up as a
// mismatch.
std::string NameOf(SERVICE_OBJECT* service) {
    return service ? static_cast<TEST_SERVICE*>(service)->Name() : std::string("(null)");
}

class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        executable_.library = nullptr;
        executable_.fileName = WSTRING::ConstructLiteral(u"NA");
        executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
        // reset takes a repository that is already built and then deletes the old one. Tests that
        // call SetUp again therefore empty the pointer first, so that two repositories do not
        // overlap.
        repository_.reset(new REPOSITORY(&executable_));
    }
    void TearDown() override {
        // Goes first: the destructor releases services that are left, and it does so with the
        // settings below still in place and the factories and events still alive.
        repository_.reset();
        REPOSITORY::SetRestartGenerationSource(nullptr);
        REPOSITORY::SetCachePurger(nullptr);
        REPOSITORY::SetModuleLoader(nullptr);
        REPOSITORY::SetStartupScheduler(nullptr);
    }

    // A factory owned by the test, declared with the repository under
    // `holder` with `flags`; the factory is entered too unless told not to.
    TEST_FACTORY* Declare(const INTERFACE_NAME& holder, const char* name, int32_t flags, bool withFactory = true) {
        factories_.emplace_back(new TEST_FACTORY(name, &events_));
        TEST_FACTORY* factory = factories_.back().get();
        const IMPL_ENTRY entry{factory, &holder, name, flags};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        // Without this step the repository knows the implementation but has no factory to use,
        // which is the state of a service whose module is not loaded yet.
        if (withFactory) repository_->RegisterFactories(&entry, 1);
        return factory;
    }

    MODULE_RECORD executable_;
    EVENTS events_;
    std::vector<std::unique_ptr<TEST_FACTORY>> factories_;  // outlive the repository
    std::unique_ptr<REPOSITORY> repository_;
};

// --- Choice -------------------------------------------------------------

TEST_F(RepositoryTest, ChoosesTheFirstAvailableImplementationByClassThenRegistration) {
    struct Case {
        const char* what;
        int available[3];  // A1, A2 (class 2), A3 (class 3)
        const char* chosen;
        int notAvailableLines;
    };
    const Case cases[] = {
        {"first class-2 wins", {1, 1, 1}, "A1", 0},
        {"second class-2 when the first is not available", {0, 1, 1}, "A2", 1},
        {"class 3 when both class-2 ones are not available", {0, 0, 1}, "A3", 2},
        {"none available", {0, 0, 0}, nullptr, 3},
    };
    // Without a source the factories are not asked about availability, and the cases with 0 would
    // get A1.
    REPOSITORY::SetRestartGenerationSource(&CurrentGeneration);
    static const INTERFACE_NAME holder("ICHOICE::NAME()");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        repository_.reset();
        SetUp();
        REPO_LOG log;
        // The fallback is declared first: the class decides, not the order.
        TEST_FACTORY* a3 = Declare(holder, "A3", 3);
        TEST_FACTORY* a1 = Declare(holder, "A1", 2);
        TEST_FACTORY* a2 = Declare(holder, "A2", 2);
        a1->available = c.available[0];
        a2->available = c.available[1];
        a3->available = c.available[2];

        SERVICE_OBJECT* service = repository_->GetService(holder);
        if (c.chosen) {
            EXPECT_EQ(NameOf(service), c.chosen);
        } else {
            EXPECT_EQ(service, nullptr);
        }
        // One line for each implementation passed over: with A1 and A2 at 0 the search logs both,
        // makes A3 and stops, giving 2 lines and 1 creation.
        EXPECT_EQ(log.Count("is not available"), c.notAvailableLines) << log.Dump();
        if (c.notAvailableLines > 0) {
            EXPECT_EQ(log.Count("Implementation A1 (for ICHOICE::NAME()) is not available"), 1);
        }
        EXPECT_EQ(log.Count("None of the implementations for interface is available: ICHOICE::NAME()"),
                  c.chosen ? 0 : 1)
            << log.Dump();
        EXPECT_EQ(a1->creates + a2->creates + a3->creates, c.chosen ? 1 : 0);
        if (service) repository_->ReleaseService(holder, service);
    }
}

TEST_F(RepositoryTest, AvailabilityIsAskedOncePerRestartGenerationAndNeverWithoutASource) {
    static const INTERFACE_NAME holder("IAVAILABILITY::NAME()");
    TEST_FACTORY* first = Declare(holder, "FIRST", 2);
    Declare(holder, "SECOND", 2);
    first->available = 0;

    // Without a restart generation the stored answer (available) holds.
    SERVICE_OBJECT* service = repository_->GetService(holder);
    EXPECT_EQ(NameOf(service), "FIRST");
    EXPECT_EQ(first->availabilityAsks, 0);
    repository_->ReleaseService(holder, service);

    REPOSITORY::SetRestartGenerationSource(&CurrentGeneration);
    g_generation = 7;
    // Generation 7 is new, so FIRST is asked, answers 0 and SECOND is chosen, although FIRST
    // already has an instance from before. The next lookup in generation 7 uses the stored answer,
    // and the counter stays at 1.
    service = repository_->GetService(holder);
    EXPECT_EQ(NameOf(service), "SECOND");
    repository_->ReleaseService(holder, repository_->GetService(holder));
    EXPECT_EQ(first->availabilityAsks, 1);

    g_generation = 8;  // a new run asks again
    first->available = 1;
    // SECOND is still referenced through service, but the choice is made afresh and FIRST, now
    // available, comes ahead of it again.
    SERVICE_OBJECT* again = repository_->GetService(holder);
    EXPECT_EQ(NameOf(again), "FIRST");
    EXPECT_EQ(first->availabilityAsks, 2);
    repository_->ReleaseService(holder, again);
    repository_->ReleaseService(holder, service);
}

TEST_F(RepositoryTest, AFailedCreationGivesNullCachesNothingAndTriesNoOtherImplementation) {
    const TEST_FACTORY::MODE modes[] = {TEST_FACTORY::RETURN_NULL, TEST_FACTORY::THROW_STD,
                                        TEST_FACTORY::THROW_OTHER};
    static const INTERFACE_NAME holder("IFAILING::NAME()");
    for (TEST_FACTORY::MODE mode : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        repository_.reset();
        SetUp();
        REPO_LOG log;
        TEST_FACTORY* failing = Declare(holder, "FAILING", 2);
        TEST_FACTORY* other = Declare(holder, "OTHER", 2);
        failing->mode = mode;

        EXPECT_EQ(repository_->GetService(holder), nullptr);
        EXPECT_EQ(repository_->GetService(holder), nullptr);
        // Two lookups make two attempts, so the failure is not remembered. OTHER is not tried,
        // since moving on to the next implementation depends on availability and not on a failed
        // creation.
        EXPECT_EQ(failing->creates, 2);
        EXPECT_EQ(other->creates, 0);
        EXPECT_EQ(log.Count("exception"), mode == TEST_FACTORY::RETURN_NULL ? 0 : 2) << log.Dump();
        if (mode == TEST_FACTORY::THROW_STD) {
            EXPECT_EQ(log.Count("FAILING (for IFAILING::NAME()) failed with an exception: no device"), 2);
        }

        // The lock is free again: another thread gets through, and once the
        // factory works the service is made.
        failing->mode = TEST_FACTORY::MAKE;
        // The lookup runs on another thread because a recursive lock left held by this one would
        // let this thread pass and block the others.
        auto future = std::async(std::launch::async, [&] { return repository_->GetService(holder); });
        SERVICE_OBJECT* service = Finish(future, "lookup after a failed creation");
        EXPECT_EQ(NameOf(service), "FAILING");
        EXPECT_EQ(repository_->GetService(holder), service);
        EXPECT_EQ(failing->creates, 3);
        repository_->ReleaseService(holder, service);
        repository_->ReleaseService(holder, service);
    }
}

TEST_F(RepositoryTest, PreferredImplementationGoesToClassZeroBehindThoseAlreadyThere) {
    static const INTERFACE_NAME holder("IPREFER::NAME()");
    Declare(holder, "CORE", 0);
    Declare(holder, "NORMAL", 2);
    Declare(holder, "LATE", 3);

    // LATE moves from class 3 to class 0 and queues behind CORE, so NORMAL, still in class 2, ends
    // up last.
    repository_->PreferImplementation(holder, "LATE");
    std::unique_ptr<CSTRINGLIST> names(repository_->ListImplementations(holder));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->GetCount(), 3);
    EXPECT_EQ(names->GetAt(0).Compare("CORE"), 0);
    EXPECT_EQ(names->GetAt(1).Compare("LATE"), 0);
    EXPECT_EQ(names->GetAt(2).Compare("NORMAL"), 0);
    static const INTERFACE_NAME empty("IEMPTY::NAME()");
    // An interface without implementations gives null, not an empty list.
    EXPECT_EQ(repository_->ListImplementations(empty), nullptr);

    SERVICE_OBJECT* service = repository_->GetService(holder);
    EXPECT_EQ(NameOf(service), "CORE");
    repository_->ReleaseService(holder, service);
    repository_->ReleaseAll();  // a removed record's instance would not be destroyed

    EXPECT_EQ(repository_->RemoveImplementation("IPREFER::NAME()", "CORE"), 1);
    service = repository_->GetService(holder);
    EXPECT_EQ(NameOf(service), "LATE");
    repository_->ReleaseService(holder, service);
}

// --- Lookups by name, references ------------------------------------------

TEST_F(RepositoryTest, LookupsByNameAndInstanceAndTheirErrors) {
    REPO_LOG log;
    static const INTERFACE_NAME holder("ILOOKUP::NAME()");
    TEST_FACTORY* first = Declare(holder, "FIRST", 2);
    Declare(holder, "SECOND", 2);
    first->available = 0;
    REPOSITORY::SetRestartGenerationSource(&CurrentGeneration);

    // Peeking never creates.
    EXPECT_EQ(repository_->PeekService(holder), nullptr);
    EXPECT_EQ(first->creates, 0);
    static const INTERFACE_NAME unknown("INOBODY::NAME()");
    EXPECT_EQ(repository_->PeekService(unknown), nullptr);
    // A failed peek leaves the holder unresolved; index 0 stands for that.
    EXPECT_EQ(unknown.index, 0);

    // By implementation: availability asked only when required.
    EXPECT_EQ(repository_->GetServiceByImplementation(holder, "FIRST", true), nullptr);
    SERVICE_OBJECT* firstService = repository_->GetServiceByImplementation(holder, "FIRST", false);
    EXPECT_EQ(NameOf(firstService), "FIRST");
    // Takes a second reference to FIRST, which is why it is released twice at the end.
    EXPECT_EQ(repository_->GetServiceByNames("ILOOKUP::NAME()", "FIRST"), firstService);
    EXPECT_EQ(repository_->GetServiceByImplementation(holder, "THIRD", false), nullptr);
    EXPECT_EQ(repository_->GetServiceByImplementation(unknown, "FIRST", false), nullptr);
    EXPECT_EQ(repository_->GetServiceByNames("INOBODY::NAME()", "FIRST"), nullptr);
    // Counts the two lookups just above that named an unknown interface. The earlier PeekService
    // on the same holder logs nothing.
    EXPECT_EQ(log.Count("Interface not found (2): INOBODY::NAME()"), 2) << log.Dump();

    // By interface name: the same choice as through the holder.
    SERVICE_OBJECT* second = repository_->GetServiceByInterfaceName("ILOOKUP::NAME()");
    EXPECT_EQ(NameOf(second), "SECOND");
    // A successful peek takes a reference as a lookup does. With the AddRef below, SECOND reaches
    // 3, matched by three releases: through fresh, by instance and through holder.
    EXPECT_EQ(repository_->PeekService(holder), second);
    EXPECT_EQ(repository_->GetImplementationName(second).Compare("SECOND"), 0);
    EXPECT_TRUE(repository_->GetImplementationName(nullptr).IsEmpty());
    TEST_SERVICE stranger("STRANGER", &events_);
    EXPECT_TRUE(repository_->GetImplementationName(&stranger).IsEmpty());

    // AddRef needs a resolved holder and an instance of its interface.
    static const INTERFACE_NAME fresh("ILOOKUP::NAME()");
    // fresh carries the same text as holder but has not been used in a lookup, and AddRef does not
    // resolve it. ReleaseService further down does, and succeeds with the same object.
    EXPECT_EQ(repository_->AddRef(fresh, second), nullptr);
    EXPECT_EQ(repository_->AddRef(holder, &stranger), nullptr);
    EXPECT_EQ(repository_->AddRef(holder, second), second);

    // Releases: through a holder never used before, by instance, and refusals.
    EXPECT_EQ(repository_->ReleaseService(fresh, second), 1);
    EXPECT_EQ(repository_->ReleaseInstance(second), 1);
    // Null and an object the repository did not make are refused with 0.
    EXPECT_EQ(repository_->ReleaseService(holder, nullptr), 0);
    EXPECT_EQ(repository_->ReleaseService(holder, &stranger), 0);
    EXPECT_EQ(repository_->ReleaseInstance(&stranger), 0);
    EXPECT_EQ(repository_->ReleaseService(holder, second), 1);  // the peek's reference
    EXPECT_EQ(repository_->ReleaseService(holder, firstService), 1);
    EXPECT_EQ(repository_->ReleaseService(holder, firstService), 1);

    EXPECT_EQ(repository_->RemoveImplementation("ILOOKUP::NAME()", "THIRD"), 0);
}

TEST_F(RepositoryTest, AFactoryInAModuleIsLoadedThroughTheModuleLoader) {
    static TEST_FACTORY* s_factory;
    static const INTERFACE_NAME* s_holder;
    static int s_loads;
    static const INTERFACE_NAME holder("IMODULE::NAME()");
    TEST_FACTORY* factory = Declare(holder, "IN_MODULE", 2, false);
    // The loader lambdas capture nothing and reach the test through these statics. They are set on
    // each run, since a static keeps its value from one run to the next.
    s_factory = factory;
    s_holder = &holder;
    s_loads = 0;

    EXPECT_EQ(repository_->GetService(holder), nullptr);  // no loader

    REPOSITORY::SetModuleLoader([](REPOSITORY*, MODULE_RECORD*) { return 0; });
    EXPECT_EQ(repository_->GetService(holder), nullptr);  // the module would not load

    REPOSITORY::SetModuleLoader([](REPOSITORY* repository, MODULE_RECORD* module) {
        ++s_loads;
        EXPECT_EQ(module->fileName.Compare(u"NA"), 0);
        // The loader has two duties: to enter the factory for the declared implementation and to
        // return 1. The lookup then carries on and makes the service within the same call.
        repository->SetFactory(s_factory, *s_holder, "IN_MODULE");
        return 1;
    });
    SERVICE_OBJECT* service = repository_->GetService(holder);
    EXPECT_EQ(NameOf(service), "IN_MODULE");
    EXPECT_EQ(repository_->GetService(holder), service);
    // The second lookup finds the instance, so neither the module nor the factory is needed again.
    EXPECT_EQ(s_loads, 1);
    EXPECT_EQ(factory->creates, 1);
    repository_->ReleaseService(holder, service);
    repository_->ReleaseService(holder, service);
}

TEST_F(RepositoryTest, ScheduleStartupHandsTheRepositoryToTheInstalledScheduler) {
    static REPOSITORY* s_scheduled;
    s_scheduled = nullptr;
    repository_->ScheduleStartup();  // nothing installed: nothing happens
    REPOSITORY::SetStartupScheduler([](REPOSITORY* repository) { s_scheduled = repository; });
    repository_->ScheduleStartup();
    EXPECT_EQ(s_scheduled, repository_.get());
}

// --- Concurrency --------------------------------------------------------------

TEST_F(RepositoryTest, ThreadsAskingForANewServiceTogetherShareOneCreation) {
    CRASH_NOTES notes;
    static const INTERFACE_NAME holder("ISHARED::NAME()");
    TEST_FACTORY* factory = Declare(holder, "SHARED", 2);
    std::promise<void> started;
    std::shared_future<void> createStarted = started.get_future().share();
    // Runs inside the factory's creation. The pause gives the other threads time to ask while the
    // service is unfinished; one that comes later finds it ready, so slow scheduling does not fail
    // the test.
    factory->duringCreate = [&] {
        started.set_value();
        std::this_thread::sleep_for(200ms);  // the others arrive meanwhile
    };

    auto first = std::async(std::launch::async, [&] { return repository_->GetService(holder); });
    // Makes sure the first thread is the creator. Its reference and those of the three others make
    // up the 4 reported below, left unreleased on purpose.
    createStarted.wait();
    std::vector<std::future<SERVICE_OBJECT*>> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(std::async(std::launch::async, [&] { return repository_->GetService(holder); }));
    }
    SERVICE_OBJECT* service = Finish(first, "creating thread");
    ASSERT_NE(service, nullptr);
    for (auto& other : others) EXPECT_EQ(Finish(other, "waiting thread"), service);
    EXPECT_EQ(factory->creates, 1);

    repository_->ReleaseAll();  // reports the count: all four references
    EXPECT_EQ(notes.Text(), "REPOSITORY: (SHARED) not freed properly refcnt:4\n");
}

TEST_F(RepositoryTest, AServiceWithTheReleaseFlagGoesAtItsLastReleaseAndComesBackOnRequest) {
    static const INTERFACE_NAME holder("ITRANSIENT::NAME()");
    static const INTERFACE_NAME keptHolder("IKEPT::NAME()");
    // 6 is class 2 plus 4, and the 4 is what sets TRANSIENT apart from KEPT with its plain 2.
    TEST_FACTORY* transient = Declare(holder, "TRANSIENT", 6);
    Declare(keptHolder, "KEPT", 2);

    SERVICE_OBJECT* service = repository_->GetService(holder);
    EXPECT_EQ(repository_->GetService(holder), service);
    SERVICE_OBJECT* kept = repository_->GetService(keptHolder);
    events_.Take();
    repository_->ReleaseService(holder, service);
    EXPECT_TRUE(events_.Take().empty());
    repository_->ReleaseService(holder, service);
    EXPECT_EQ(events_.Take(), (std::vector<std::string>{"self TRANSIENT", "destroy TRANSIENT"}));
    EXPECT_EQ(repository_->PeekService(holder), nullptr);

    // Without the flag the service stays at count 0 until ReleaseAll.
    repository_->ReleaseService(keptHolder, kept);
    EXPECT_TRUE(events_.Take().empty());
    EXPECT_EQ(repository_->PeekService(keptHolder), kept);
    repository_->ReleaseService(keptHolder, kept);

    SERVICE_OBJECT* again = repository_->GetService(holder);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(transient->creates, 2);
    repository_->ReleaseService(holder, again);
}

TEST_F(RepositoryTest, AFactoryAskingForItsOwnInterfaceGetsNullInsteadOfHanging) {
    REPO_LOG log;
    static const INTERFACE_NAME holder("ISELFISH::NAME()");
    TEST_FACTORY* factory = Declare(holder, "SELFISH", 2);
    // A value no lookup returns and nothing dereferences: if the inner call were skipped, inner
    // would keep it and the null check would fail.
    SERVICE_OBJECT* inner = reinterpret_cast<SERVICE_OBJECT*>(1);
    factory->duringCreate = [&] { inner = repository_->GetService(holder); };

    // On a thread of its own, so that Finish can notice a hang.
    auto future = std::async(std::launch::async, [&] { return repository_->GetService(holder); });
    SERVICE_OBJECT* service = Finish(future, "factory asking for its own interface");
    EXPECT_EQ(inner, nullptr);
    EXPECT_EQ(NameOf(service), "SELFISH");
    EXPECT_EQ(factory->creates, 1);
    EXPECT_EQ(log.Count("SELFISH (for ISELFISH::NAME()) was asked for while this thread creates it"), 1)
        << log.Dump();
    repository_->ReleaseService(holder, service);
}

// One thread starts INNER and stops in its factory; another starts OUTER, whose factory then asks
// for INNER and has to wait. If OUTER's creation kept a lock that INNER needs in order to finish,
// both would hang.
TEST_F(RepositoryTest, AConstructorAskingForAServiceAnotherThreadIsCreatingCompletes) {
    static const INTERFACE_NAME outerHolder("IOUTER::NAME()");
    static const INTERFACE_NAME innerHolder("IINNER::NAME()");
    TEST_FACTORY* outer = Declare(outerHolder, "OUTER", 2);
    TEST_FACTORY* inner = Declare(innerHolder, "INNER", 2);

    std::promise<void> innerStartedPromise;
    std::shared_future<void> innerStarted = innerStartedPromise.get_future().share();
    std::promise<void> outerAskingPromise;
    std::shared_future<void> outerAsking = outerAskingPromise.get_future().share();
    inner->duringCreate = [&] {
        innerStartedPromise.set_value();
        outerAsking.wait();                    // the outer creation is running now
        std::this_thread::sleep_for(100ms);    // and waits for this one
    };
    SERVICE_OBJECT* innerSeenByOuter = nullptr;
    outer->duringCreate = [&] {
        // Signals before asking, because the lookup blocks until INNER is finished and INNER waits
        // for this signal.
        outerAskingPromise.set_value();
        innerSeenByOuter = repository_->GetService(innerHolder);
    };

    auto innerThread = std::async(std::launch::async, [&] { return repository_->GetService(innerHolder); });
    innerStarted.wait();
    auto outerThread = std::async(std::launch::async, [&] { return repository_->GetService(outerHolder); });
    SERVICE_OBJECT* outerService = Finish(outerThread, "constructor waiting for another thread's creation");
    SERVICE_OBJECT* innerService = Finish(innerThread, "inner creation");
    EXPECT_EQ(NameOf(outerService), "OUTER");
    EXPECT_EQ(innerSeenByOuter, innerService);
    EXPECT_EQ(inner->creates, 1);
    // INNER was fetched twice, by its own thread and by OUTER's factory, so it is released twice.
    repository_->ReleaseService(innerHolder, innerService);
    repository_->ReleaseService(innerHolder, innerService);
    repository_->ReleaseService(outerHolder, outerService);
}

// --- Shutdown ---------------------------------------------------------------

TEST_F(RepositoryTest, ReleaseAllDestroysUnorderedServicesFirstThenByDescendingOrder) {
    CRASH_NOTES notes;
    REPO_LOG log;
    static const INTERFACE_NAME h0("IORDER0::NAME()"), h2a("IORDER2A::NAME()"), h2b("IORDER2B::NAME()"),
        h5("IORDER5::NAME()"), hu1("IUNORDERED1::NAME()"), hu2("IUNORDERED2::NAME()");
    Declare(h0, "O0", ImplFlagsWithShutdownOrder(0, 0));
    Declare(h2a, "O2A", ImplFlagsWithShutdownOrder(0, 2));
    Declare(hu1, "U1", 2);
    Declare(h5, "O5", ImplFlagsWithShutdownOrder(3, 5));
    Declare(h2b, "O2B", ImplFlagsWithShutdownOrder(0, 2));
    TEST_FACTORY* u2 = Declare(hu2, "U2", 2);

    // U2 holds U1 and O0 until it is destroyed: U1 can only go in a second
    // pass, O0 only after the unordered ones.
    u2->onMade = [&](TEST_SERVICE* service) {
        // U2 is last in the loop below, so U1 and O0 exist already and these lookups add a
        // reference to each.
        SERVICE_OBJECT* heldU1 = repository_->GetService(hu1);
        SERVICE_OBJECT* heldO0 = repository_->GetService(h0);
        // Holds the two pointers by value, as the locals end with onMade while this runs at
        // shutdown.
        service->onDestroy = [&, heldU1, heldO0] {
            repository_->ReleaseService(hu1, heldU1);
            repository_->ReleaseService(h0, heldO0);
        };
    };
    // Every service ends at count 0 except U1 and O0, which U2 still holds.
    for (const INTERFACE_NAME* holder : {&h0, &h2a, &hu1, &h5, &h2b, &hu2}) {
        SERVICE_OBJECT* service = repository_->GetService(*holder);
        ASSERT_NE(service, nullptr);
        repository_->ReleaseService(*holder, service);
    }
    events_.Take();

    // Emptied so that a leak text set during ReleaseAll would show in the check below.
    SetLastErrorText("");
    repository_->ReleaseAll();
    std::vector<std::string> destroyed;
    for (const std::string& event : events_.Take()) {
        if (event.rfind("destroy ", 0) == 0) destroyed.push_back(event.substr(8));
    }
    // U2 goes in the first pass and frees U1 for the second. Then the orders descend, 5, 2, 2, 0,
    // with the equal ones in the order they were declared.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"U2", "U1", "O5", "O2A", "O2B", "O0"}));
    EXPECT_EQ(LastErrorText(), "");  // nothing leaked
    EXPECT_EQ(notes.Text(), "");
    EXPECT_EQ(log.Count("not freed properly"), 0);
    EXPECT_EQ(log.Count("Repository is almost done, killing singletons..."), 1);

    // Services come back in the next cycle.
    SERVICE_OBJECT* again = repository_->GetService(h5);
    EXPECT_NE(again, nullptr);
    repository_->ReleaseService(h5, again);
}

TEST_F(RepositoryTest, LeakedServicesAreReportedOnceEachAndDestroyedAnyway) {
    CRASH_NOTES notes;
    REPO_LOG log;
    static const INTERFACE_NAME leaky("ILEAKY::NAME()"), ordered("IORDERED_LEAK::NAME()"), clean("ICLEAN::NAME()");
    Declare(leaky, "LEAKY", 2);
    Declare(ordered, "ORDERED_LEAK", ImplFlagsWithShutdownOrder(0, 3));
    Declare(clean, "CLEAN", 2);
    // The results are dropped on purpose, leaving LEAKY at 2 references and ORDERED_LEAK at 1.
    // CLEAN is fetched and released, so it stands at 0 and must not be reported.
    repository_->GetService(leaky);
    repository_->GetService(leaky);
    repository_->GetService(ordered);
    repository_->ReleaseService(clean, repository_->GetService(clean));
    events_.Take();
    SetLastErrorText("");

    repository_->ReleaseAll();
    EXPECT_EQ(notes.Text(),
              "REPOSITORY: (LEAKY) not freed properly refcnt:2\n"
              "REPOSITORY: (ORDERED_LEAK) not freed properly refcnt:1\n");
    EXPECT_EQ(log.Count("REPOSITORY: (LEAKY) not freed properly refcnt:2"), 1) << log.Dump();
    EXPECT_EQ(log.Count("REPOSITORY: (ORDERED_LEAK) not freed properly refcnt:1"), 1);
    EXPECT_EQ(log.Count("not freed properly"), 2);
    std::vector<std::string> destroyed;
    for (const std::string& event : events_.Take()) {
        if (event.rfind("destroy ", 0) == 0) destroyed.push_back(event.substr(8));
    }
    // CLEAN was declared last but goes first, as it is unreferenced. LEAKY goes after it and still
    // before the ordered service.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"CLEAN", "LEAKY", "ORDERED_LEAK"}));
    EXPECT_EQ(LastErrorText(), "engine.crash.module_leaked");

    // Nothing is left to report a second time.
    repository_->ReleaseAll();
    EXPECT_EQ(log.Count("not freed properly"), 2);
}

TEST_F(RepositoryTest, ReleaseAllAsksTheObjectCacheToLetGoOfWhatItHolds) {
    CRASH_NOTES notes;
    static REPOSITORY* s_repository;
    static const INTERFACE_NAME* s_holder;
    static SERVICE_OBJECT* s_cached;
    static int s_purges;
    static const INTERFACE_NAME holder("ICACHED::NAME()");
    Declare(holder, "CACHED", 2);
    s_repository = repository_.get();
    s_holder = &holder;
    s_cached = repository_->GetService(holder);
    s_purges = 0;
    // Returns 1 when it gave something up and 0 when nothing was left. s_cached is cleared so that
    // a further call cannot release the same reference twice.
    REPOSITORY::SetCachePurger([] {
        ++s_purges;
        if (!s_cached) return 0;
        s_repository->ReleaseService(*s_holder, s_cached);
        s_cached = nullptr;
        return 1;
    });

    repository_->ReleaseAll();
    // CACHED is at 1 when ReleaseAll begins. The purge brings it to 0, so it is destroyed without
    // a leak note.
    EXPECT_EQ(s_purges, 1);
    EXPECT_EQ(notes.Text(), "");
    EXPECT_EQ(repository_->PeekService(holder), nullptr);
}

// Chain functions that count their calls while a test arms them.
int g_preCalls = 0;
int g_postCalls = 0;
// Arms the chain functions. They are linked for the whole program and ReleaseAll runs in other
// tests too, so while this is null they return without recording.
RepositoryTest* g_chainTest = nullptr;
std::vector<std::string> g_chainSeen;

int PreRelease() {
    if (!g_chainTest) return 0;
    ++g_preCalls;
    g_chainSeen.push_back(g_preCalls == 1 ? "pre" : "pre again");
    return 0;
}
int PostRelease() {
    if (!g_chainTest) return 0;
    ++g_postCalls;
    g_chainSeen.push_back("post");
    return 0;
}
CLEANUP_NODE g_preNode{0, &PreRelease};
CLEANUP_NODE g_postNode{0, &PostRelease};
// Links the nodes before the tests run. The nodes are defined first because objects in one file
// are initialised in the order of their definition.
CLEANUP_REGISTRATION g_preLink(&g_releaseChains.preRelease, &g_preNode);
CLEANUP_REGISTRATION g_postLink(&g_releaseChains.postRelease, &g_postNode);

// The main thread's cycle ends with ReleaseAll before the repository goes;
// the destructor releases only what is left or made since.
TEST_F(RepositoryTest, TheDestructorReleasesOnlyWhatTheLastReleaseAllLeft) {
    struct Case {
        const char* what;
        bool releaseAll;
        bool makeAfterwards;
        int releaseLines;  // "killing singletons" lines in all
    };
    const Case cases[] = {
        {"released, nothing made since", true, false, 1},
        {"never released", false, false, 1},
        {"a service made after the release", true, true, 2},
    };
    static const INTERFACE_NAME holder("IDESTRUCTED::NAME()");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        REPO_LOG log;
        Declare(holder, "DESTRUCTED", 2);
        repository_->ReleaseService(holder, repository_->GetService(holder));
        if (c.releaseAll) repository_->ReleaseAll();
        if (c.makeAfterwards) repository_->ReleaseService(holder, repository_->GetService(holder));
        // Drops the events so far, so that a destroy found afterwards comes from the destructor.
        events_.Take();
        repository_.reset();
        const std::vector<std::string> events = events_.Take();
        const bool destroyedNow = std::find(events.begin(), events.end(), "destroy DESTRUCTED") != events.end();
        // After ReleaseAll alone the destructor finds nothing to destroy and logs no second line.
        // A service made afterwards gives it work again, hence 2 lines in the third case.
        EXPECT_EQ(destroyedNow, !c.releaseAll || c.makeAfterwards);
        EXPECT_EQ(log.Count("Repository is almost done, killing singletons..."), c.releaseLines) << log.Dump();
        repository_.reset(new REPOSITORY(&executable_));
    }
}

TEST_F(RepositoryTest, ReleaseAllRunsThePreReleaseChainBeforeAndThePostReleaseChainAfter) {
    static const INTERFACE_NAME holder("ICHAINED::NAME()");
    TEST_FACTORY* factory = Declare(holder, "CHAINED", 2);
    // The service's destroy hook writes to the same list as the chain functions, which puts the
    // three events in one sequence.
    factory->onMade = [](TEST_SERVICE* service) {
        service->onDestroy = [] { g_chainSeen.push_back("service destroyed"); };
    };
    repository_->ReleaseService(holder, repository_->GetService(holder));
    g_chainSeen.clear();
    g_preCalls = g_postCalls = 0;
    // Armed for this one ReleaseAll, so the repository's end in TearDown adds nothing to the list.
    g_chainTest = this;
    repository_->ReleaseAll();
    g_chainTest = nullptr;
    EXPECT_EQ(g_chainSeen, (std::vector<std::string>{"pre", "service destroyed", "post"}));
}

// --- Registration from registry 0 and a second repository ------------------

struct STATIC_SERVICE : SERVICE_OBJECT {};
class STATIC_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override {
        ++creates;
        return new STATIC_SERVICE;
    }
    // Counts for the whole program, as g_staticFactory is global; the test below makes the service
    // once in each of two repositories.
    int creates = 0;
};
const INTERFACE_NAME g_staticHolder("ISTATIC_TEST::NAME()");
STATIC_FACTORY g_staticFactory;
// Enters the implementation during static initialisation, so the test needs no Declare for it and
// a second repository gets it as well.
IMPL_REGISTRATION g_staticRegistration(&g_staticFactory, &g_staticHolder, "STATIC_TEST_IMP", 2);

TEST_F(RepositoryTest, ANewRepositoryResolvesTheSameStaticHoldersAgain) {
    // Registry 0 reached this repository through its constructor.
    SERVICE_OBJECT* fromRegistry = repository_->GetService(g_staticHolder);
    ASSERT_NE(fromRegistry, nullptr);
    EXPECT_EQ(repository_->GetImplementationName(fromRegistry).Compare("STATIC_TEST_IMP"), 0);
    EXPECT_EQ(repository_->GetServiceByInterfaceName("ISTATIC_TEST::NAME()"), fromRegistry);
    repository_->ReleaseService(g_staticHolder, fromRegistry);
    repository_->ReleaseService(g_staticHolder, fromRegistry);

    static const INTERFACE_NAME alpha("IALPHA::NAME()");
    static const INTERFACE_NAME beta("IBETA::NAME()");
    static const INTERFACE_NAME betaElsewhere("IBETA::NAME()");  // a second place of use
    Declare(alpha, "ALPHA", 2);
    Declare(beta, "BETA", 2);
    repository_->ReleaseService(beta, repository_->GetService(beta));
    // This lookup resolves a second holder with the same text. Each holder stores an index of its
    // own, and both have to come to the same number.
    repository_->ReleaseService(betaElsewhere, repository_->GetService(betaElsewhere));
    EXPECT_GT(beta.index, 0);
    EXPECT_EQ(betaElsewhere.index, beta.index);

    repository_.reset();
    // The indexes were given out by the repository that has just gone. If one stayed non-zero, the
    // next repository could take it for its own numbering and return another interface's service.
    EXPECT_EQ(alpha.index, 0);
    EXPECT_EQ(beta.index, 0);
    EXPECT_EQ(betaElsewhere.index, 0);
    EXPECT_EQ(g_staticHolder.index, 0);
    EXPECT_EQ(GetRepository(), nullptr);

    // The new repository numbers its interfaces differently.
    SetUp();
    EXPECT_EQ(GetRepository(), repository_.get());
    // Declared in the reverse order, so that a stale index would mix up ALPHA and BETA and fail
    // the name check.
    Declare(beta, "BETA", 2);
    Declare(alpha, "ALPHA", 2);
    for (const INTERFACE_NAME* holder : {&alpha, &beta, &betaElsewhere}) {
        SERVICE_OBJECT* service = repository_->GetService(*holder);
        EXPECT_EQ(NameOf(service), holder == &alpha ? "ALPHA" : "BETA");
        repository_->ReleaseService(*holder, service);
    }
    SERVICE_OBJECT* again = repository_->GetService(g_staticHolder);
    EXPECT_NE(again, nullptr);
    repository_->ReleaseService(g_staticHolder, again);
    EXPECT_EQ(g_staticFactory.creates, 2);
}

}  // namespace
