/*
 * Checks that SERVICE_REF takes a service from the process repository and gives it back on
 * Release, on a new Acquire or when it goes out of scope. The counter service adds an event when
 * it is destroyed, and the tests read that list to see at which moment the last reference went.
 * The references sit in inner blocks so that they are gone before Destroy is called on the
 * repository.
 */
#include "kvcore/interface/service_ref.h"

#include <gtest/gtest.h>

#include "kvcore/implementation/repository.h"
#include "tests/kvcore/repository_test_support.h"

namespace {

using namespace repo_test;

class ICOUNTER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();
    virtual int Next() = 0;
};
DEFINE_INTERFACE_NAME(ICOUNTER)

class COUNTER : public ICOUNTER {
public:
    explicit COUNTER(EVENTS* events) : events_(events) {}
    ~COUNTER() override { events_->Add("destroy COUNTER"); }
    int Next() override { return ++value_; }

private:
    EVENTS* events_;
    int value_ = 0;
};

class COUNTER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new COUNTER(events); }
    EVENTS* events = nullptr;
};

// A process repository whose one factory makes counters, released when
// unreferenced.
struct COUNTER_REPOSITORY {
    COUNTER_REPOSITORY() {
        // Create hands this pointer to the counter, whose destructor uses it, so it is set before
        // the repository can ask for an instance.
        factory.events = &events;
        repository = new REPOSITORY(&executable);
        repository->RegisterImplementations(&executable, &entry, 1);
        repository->RegisterFactories(&entry, 1);
    }

    EVENTS events;
    COUNTER_FACTORY factory;
    MODULE_RECORD executable{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    const IMPL_ENTRY entry{&factory, &ICOUNTER::NAME(), "COUNTER", 6};
    REPOSITORY* repository = nullptr;
};

TEST(ServiceRef, PairsTheLookupWithItsReleaseThroughTheProcessRepository) {
    EXPECT_STREQ(ICOUNTER::NAME().text, "ICOUNTER::NAME()");
    {
        SERVICE_REF<ICOUNTER> none;
        EXPECT_FALSE(none.Acquire());  // no repository
    }

    COUNTER_REPOSITORY counters;
    EVENTS& events = counters.events;
    REPOSITORY* repository = counters.repository;
    {
        SERVICE_REF<ICOUNTER> first;
        SERVICE_REF<ICOUNTER> second;
        ASSERT_TRUE(first.Acquire());
        ASSERT_TRUE(second.Acquire());
        EXPECT_EQ(first.Get(), second.Get());
        EXPECT_EQ(first->Next(), 1);
        // 2 and not 1, because both references share one counter and the call through first
        // already raised value_ to 1.
        EXPECT_EQ(second->Next(), 2);
        ASSERT_TRUE(first.Acquire());  // gives the old reference back first
        first.Release();
        EXPECT_FALSE(first);
        // second still holds the counter, so releasing first destroys nothing.
        EXPECT_TRUE(events.Take().empty());
    }
    EXPECT_EQ(events.Take(), std::vector<std::string>{"destroy COUNTER"});
    repository->Destroy();
    // The name object is static and outlives the repository, so its index has to be 0 once the
    // repository is gone.
    EXPECT_EQ(ICOUNTER::NAME().index, 0);
}

TEST(ServiceRef, AcquireExistingTakesOnlyALivingInstanceAndNeverMakesOne) {
    {
        SERVICE_REF<ICOUNTER> none;
        EXPECT_FALSE(none.AcquireExisting());  // no repository
    }

    COUNTER_REPOSITORY counters;
    EVENTS& events = counters.events;
    REPOSITORY* repository = counters.repository;
    {
        SERVICE_REF<ICOUNTER> existing;
        EXPECT_FALSE(existing.AcquireExisting());
        EXPECT_EQ(repository->PeekService(ICOUNTER::NAME()), nullptr) << "nothing was made";

        SERVICE_REF<ICOUNTER> made;
        ASSERT_TRUE(made.Acquire());
        // Succeeds where the call above failed, because made has created the instance in between.
        ASSERT_TRUE(existing.AcquireExisting());
        EXPECT_EQ(existing.Get(), made.Get());
        made.Release();
        // The existing reference keeps the instance alive on its own.
        EXPECT_TRUE(events.Take().empty());
        EXPECT_EQ(existing->Next(), 1);
    }
    EXPECT_EQ(events.Take(), std::vector<std::string>{"destroy COUNTER"});
    repository->Destroy();
}

}  // namespace
