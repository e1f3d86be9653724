/*
 * Tests the helpers that look up four shared services by interface name and hand them back. A
 * repository that counts calls before forwarding them stands behind the helpers, and a fake
 * factory makes objects that report their own destruction. Together they show that lookups and
 * releases balance, that the last release destroys the object, and that a missing service or an
 * empty holder does no harm to the counts.
 */
#include "services/shared/service_refs.h"

#include "kvcore/implementation/repository.h"
#include "kvcore/interface/interface_name.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A repository that counts lookups and releases per interface text.
class COUNTING_REPOSITORY : public REPOSITORY {
public:
    explicit COUNTING_REPOSITORY(MODULE_RECORD* executable) : REPOSITORY(executable) {}
    // Counts before forwarding, so a lookup that finds nothing is counted as well.
    SERVICE_OBJECT* GetService(const INTERFACE_NAME& holder) override {
        ++lookups[holder.text];
        return REPOSITORY::GetService(holder);
    }
    int ReleaseService(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance) override {
        ++releases[holder.text];
        return REPOSITORY::ReleaseService(holder, instance);
    }
    std::map<std::string, int> lookups;
    std::map<std::string, int> releases;
};

class FAKE_SERVICE : public SERVICE_OBJECT {
public:
    explicit FAKE_SERVICE(int* destroyed) : destroyed_(destroyed) {}
    // Adds to a counter owned by the factory, so the factory must outlive the services it made.
    // The fixture keeps to this by destroying the repository in TearDown, before its members go.
    ~FAKE_SERVICE() override { ++*destroyed_; }

private:
    int* destroyed_;
};

// One factory serves all the fakes of a test, so its counter is a total over the different
// interfaces.
class FAKE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_SERVICE(&destroyed); }
    int destroyed = 0;
};

// The test's own holders name the interfaces as the services will.
const INTERFACE_NAME kIconManager("IICON_MANAGER::NAME()");
const INTERFACE_NAME kGui("IGUI::NAME()");
const INTERFACE_NAME kFileSys("IFILESYS::NAME()");
const INTERFACE_NAME kPreload("IPRELOADMANAGER::NAME()");

class ServiceRefs : public ::testing::Test {
protected:
    void SetUp() override {
        // No test passes this repository to the helpers; creating it is enough for them to find
        // it.
        repository_ = new COUNTING_REPOSITORY(&executable_);
        // The tests register their own in place of the icon and preload
        // managers that the program registers.
        repository_->RemoveImplementation("IICON_MANAGER::NAME()", "ICON_MANAGER");
        repository_->RemoveImplementation("IPRELOADMANAGER::NAME()", "PRELOADMANAGER");
    }
    // Ends the repository through Destroy, not delete. The test that needs no repository asserts
    // that GetRepository() is null and relies on none being left behind.
    void TearDown() override { repository_->Destroy(); }

    // Registers a fake implementation, released when unreferenced.
    void Register(const INTERFACE_NAME& name, const char* implementation) {
        // The entry holds pointers to the name and the factory, not copies. The names passed in
        // are constants at namespace scope and the factory is a fixture member, so both are still
        // there when TearDown destroys the repository.
        const IMPL_ENTRY entry{&factory_, &name, implementation, 6};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
    }

    MODULE_RECORD executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    COUNTING_REPOSITORY* repository_ = nullptr;
    FAKE_FACTORY factory_;
};

TEST_F(ServiceRefs, AcquiresFindRegisteredServicesAndEveryLookupIsPairedWithOneRelease) {
    EXPECT_STREQ(IconManagerName().text, "IICON_MANAGER::NAME()");
    EXPECT_STREQ(GuiName().text, "IGUI::NAME()");
    EXPECT_STREQ(FileSysName().text, "IFILESYS::NAME()");
    EXPECT_STREQ(PreloadManagerName().text, "IPRELOADMANAGER::NAME()");
    Register(kIconManager, "FAKE_ICONS");
    Register(kGui, "FAKE_GUI");

    SERVICE_OBJECT* icons = nullptr;
    SERVICE_OBJECT* gui = nullptr;
    AcquireIconManager(icons);
    AcquireGui(gui);
    ASSERT_NE(icons, nullptr);
    ASSERT_NE(gui, nullptr);
    EXPECT_NE(icons, gui);
    SERVICE_OBJECT* again = nullptr;
    // A second lookup gives the same object with one more reference, so it needs a release of its
    // own.
    AcquireIconManager(again);
    EXPECT_EQ(again, icons);

    ReleaseIconManager(icons);
    ReleaseIconManager(again);
    ReleaseGui(gui);
    EXPECT_EQ(icons, nullptr);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(gui, nullptr);
    // Three releases destroy two objects: the two icon references share one object, and the GUI
    // has the other.
    EXPECT_EQ(factory_.destroyed, 2);  // the last reference of each went back
    // Comparing the whole maps checks the balance per interface, here 2 for the icons and 1 for
    // the GUI, and not just the totals.
    EXPECT_EQ(repository_->lookups, repository_->releases);
    EXPECT_EQ(repository_->lookups["IICON_MANAGER::NAME()"], 2);
    EXPECT_EQ(repository_->lookups["IGUI::NAME()"], 1);
}

TEST_F(ServiceRefs, ReleasesHandBackServicesLookedUpElsewhere) {
    Register(kFileSys, "FAKE_FILESYS");
    Register(kPreload, "FAKE_PRELOAD");
    // In place of the file system that the program registers.
    repository_->RemoveImplementation("IFILESYS::NAME()", "FILESYS");
    // These references come straight from the repository and not from an Acquire helper, which
    // shows that the Release helpers do not depend on one having run before.
    SERVICE_OBJECT* fileSys = repository_->GetService(kFileSys);
    SERVICE_OBJECT* preload = repository_->GetService(kPreload);
    ASSERT_NE(fileSys, nullptr);
    ASSERT_NE(preload, nullptr);
    ReleaseFileSys(fileSys);
    ReleasePreloadManager(preload);
    EXPECT_EQ(fileSys, nullptr);
    EXPECT_EQ(preload, nullptr);
    EXPECT_EQ(factory_.destroyed, 2);
    EXPECT_EQ(repository_->lookups, repository_->releases);
}

TEST_F(ServiceRefs, WithoutAnImplementationTheHolderStaysEmptyAndAnEmptyReleaseCallsNothing) {
    // The start value is a bogus address that is never dereferenced. It shows that a failed lookup
    // writes null and does not merely leave the holder as it was.
    SERVICE_OBJECT* icons = reinterpret_cast<SERVICE_OBJECT*>(uintptr_t(8));  // overwritten by the answer
    SERVICE_OBJECT* gui = nullptr;
    AcquireIconManager(icons);
    AcquireGui(gui);
    EXPECT_EQ(icons, nullptr);
    EXPECT_EQ(gui, nullptr);
    // Both failed lookups were counted, under one key each. The copy is compared again at the end
    // to show that the empty releases look nothing up.
    const std::map<std::string, int> lookups = repository_->lookups;
    EXPECT_EQ(lookups.size(), 2u);

    SERVICE_OBJECT* empty = nullptr;
    ReleaseIconManager(empty);
    ReleaseGui(empty);
    ReleaseFileSys(empty);
    ReleasePreloadManager(empty);
    // An empty map means that the null holders were turned away before the repository was called,
    // since a call would have added a key.
    EXPECT_TRUE(repository_->releases.empty());
    EXPECT_EQ(repository_->lookups, lookups);
}

// Uses no fixture, so no repository exists. The acquire has to answer null, and the release of
// that null holder has to get by without a repository too.
TEST(ServiceRefsWithoutRepository, AcquiresAnswerNull) {
    ASSERT_EQ(GetRepository(), nullptr);
    SERVICE_OBJECT* gui = nullptr;
    AcquireGui(gui);
    EXPECT_EQ(gui, nullptr);
    ReleaseGui(gui);
}

}  // namespace
