// The repository's modules ("*.so" beside the program), its start-up job,
// the configured choice of implementations and CoreInit.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "basic/allocator_hooks.h"
#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "kvcore/implementation/core_init.h"
#include "kvcore/implementation/repository.h"
#include "tests/kvcore/config_test_support.h"
#include "tests/kvcore/director_test_support.h"

namespace {

// Guards g_moduleEvents alone, for the modules' reports and for TakeModuleEvents. The registry
// pointer and count below are read without it, so a test sets them before a module can ask.
std::mutex g_mutex;
std::vector<std::string> g_moduleEvents;
// An array borrowed from the running test's stack and lent to the test modules.
// ModulesTest::TearDown clears it so that no later test hands out a dead pointer.
IMPLEMENTATION_REGISTRY* const* g_registries = nullptr;
uint32_t g_registryCount = 0;

std::vector<std::string> TakeModuleEvents() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> events;
    // The swap leaves the shared list empty, so each call returns just what was reported since the
    // previous one.
    events.swap(g_moduleEvents);
    return events;
}

const INTERFACE_NAME& TestInterface() {
    // One object serves the program and, through KvcoreTestModuleInterface, the modules, so both
    // sides resolve the same holder. Being local, it is built at the first call, whichever side
    // makes it.
    static const INTERFACE_NAME holder("ITESTMODULE::NAME()");
    return holder;
}

std::string Narrow(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow += static_cast<char>(text.GetText()[i]);
    return narrow;
}

std::vector<std::string> Implementations(REPOSITORY* repository, const INTERFACE_NAME& holder) {
    std::vector<std::string> names;
    CSTRINGLIST* list = repository->ListImplementations(holder);
    // A null list means the interface has no implementations and becomes an empty vector.
    // Otherwise the list belongs to the caller and is deleted below.
    if (!list) return names;
    for (int32_t i = 0; i < list->GetCount(); ++i) names.push_back(list->GetAt(i).GetText());
    delete list;
    return names;
}

}  // namespace

// What the test modules call in the program.
extern "C" __attribute__((visibility("default"))) void KvcoreTestModuleEvent(const char* module, const char* event) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_moduleEvents.push_back(std::string(module) + ":" + event);
}

// C linkage and default visibility let a loaded library find these functions in the program by
// their plain names. The count is written unconditionally, so the caller has to pass a valid
// pointer.
extern "C" __attribute__((visibility("default"))) IMPLEMENTATION_REGISTRY* const* KvcoreTestModuleRegistries(
    uint32_t* count) {
    *count = g_registryCount;
    return g_registries;
}

extern "C" __attribute__((visibility("default"))) const INTERFACE_NAME* KvcoreTestModuleInterface() {
    return &TestInterface();
}

namespace {

using director_test::DirectorTest;

class ModulesTest : public DirectorTest {
protected:
    void SetUp() override {
        TakeModuleEvents();
        SetUpDirector(true);
    }
    void TearDown() override {
        g_registries = nullptr;
        g_registryCount = 0;
        // Unloads the libraries while the repository that records them still exists. The pointer
        // can be null if setup did not get that far.
        if (repository_) repository_->FreeModuleLibraries();
        DirectorTest::TearDown();
    }
};

TEST_F(ModulesTest, WithoutTheModuleFolderTheListStaysEmptyAndStartUpGoesOn) {
    for (const char16_t* folder : {u"mod", u"no_such_folder", u"..", u"test_mods/..", u""}) {
        repository_->LoadModuleConfiguration(WSTRING::ConstructLiteral(folder));
        EXPECT_EQ(repository_->GetModuleCount(), 0) << Narrow(WSTRING::ConstructLiteral(folder));
    }
    EXPECT_GT(repository_->GetExecutableFolder().GetLength(), 0);
    director_->Start();
    EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
    EXPECT_TRUE(repository_->AreModulesInitialised());
    EXPECT_TRUE(TakeModuleEvents().empty());
}

TEST_F(ModulesTest, ModulesAreAskedListedInitialisedAtFirstAndToldDone) {
    config_test::TEST_CONFIG config;
    // The key is matched to ITESTMODULE::NAME(), the text of TestInterface, and the value puts
    // module_no_init ahead of module_complete once the section is applied during start-up.
    config.Set(u"modules", u"itestmodule", u"module_no_init");

    repository_->LoadModuleConfiguration(WSTRING::ConstructLiteral(u"test_mods"));
    // The library without "LoadModuleConfiguration" is skipped.
    EXPECT_EQ(TakeModuleEvents(),
              (std::vector<std::string>{"module_complete:LoadModuleConfiguration", "module_no_init:LoadModuleConfiguration"}));
    ASSERT_EQ(repository_->GetModuleCount(), 2);
    MODULE_RECORD* complete = repository_->GetModule(0);
    MODULE_RECORD* noInit = repository_->GetModule(1);
    EXPECT_EQ(Narrow(complete->fileName), "module_complete.so");
    EXPECT_EQ(Narrow(complete->configuration), "test module configuration");
    EXPECT_EQ(complete->library, nullptr) << "unloaded after being asked";
    // Being asked is enough to enter the implementations: both are listed although the library of
    // module_complete is already unloaded.
    EXPECT_EQ(Implementations(repository_, TestInterface()),
              (std::vector<std::string>{"module_complete", "module_no_init"}));
    EXPECT_EQ(repository_->GetService(TestInterface()), nullptr) << "no factory before the modules are initialised";

    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    EXPECT_EQ(TakeModuleEvents(), (std::vector<std::string>{"module_complete:InitModule"}));
    EXPECT_NE(complete->library, nullptr);
    EXPECT_EQ(noInit->library, nullptr) << "a module without InitModule is unloaded again";
    // ConfigReady applied the "modules" section.
    EXPECT_EQ(Implementations(repository_, TestInterface()),
              (std::vector<std::string>{"module_no_init", "module_complete"}));
    // The choice that now stands first still gives no service, because its library has no
    // InitModule to supply a factory. The other implementation has to be named to get past it.
    EXPECT_EQ(repository_->GetServiceByImplementation(TestInterface(), "module_no_init", false), nullptr);
    SERVICE_OBJECT* service = repository_->GetServiceByImplementation(TestInterface(), "module_complete", true);
    ASSERT_NE(service, nullptr);
    repository_->ReleaseService(TestInterface(), service);

    // Listed after the first start-up job: initialised at once.
    repository_->LoadModuleConfiguration(WSTRING::ConstructLiteral(u"test_mods"));
    // Listing the folder again adds new records instead of reusing the old ones, so
    // module_complete is asked and initialised a second time and is told DoneModule twice below.
    EXPECT_EQ(TakeModuleEvents(),
              (std::vector<std::string>{"module_complete:LoadModuleConfiguration", "module_complete:InitModule",
                                        "module_no_init:LoadModuleConfiguration"}));

    repository_->DoneModules();
    EXPECT_EQ(TakeModuleEvents(), (std::vector<std::string>{"module_complete:DoneModule", "module_complete:DoneModule"}));
    repository_->FreeModuleLibraries();
    for (int32_t i = 0; i < repository_->GetModuleCount(); ++i) EXPECT_EQ(repository_->GetModule(i)->library, nullptr);
}

std::vector<std::string> g_registryHooks;
void* g_registryArgument = nullptr;
void Registry0Hook(void* argument) {
    g_registryArgument = argument;
    g_registryHooks.push_back("registry0");
}
void Registry3Hook(void*) { g_registryHooks.push_back("registry3"); }
void Registry5Hook(void*) { g_registryHooks.push_back("registry5"); }
void Registry12Hook(void*) { g_registryHooks.push_back("registry12"); }

TEST_F(ModulesTest, AModuleRegistryReachesTheDirectorWithinCountAndBelowTwelve) {
    g_registryHooks.clear();
    // The registries live on the stack, and registry 3's hook runs as late as the pump to
    // PHASE_RUNNING, so they have to stay in scope until then.
    IMPLEMENTATION_REGISTRY registry0, registry3, registry5, registry12;
    registry0.AddHooks(&Registry0Hook, nullptr, 100);
    registry3.AddHooks(&Registry3Hook, nullptr, 100);
    registry5.AddHooks(&Registry5Hook, nullptr, 100);
    registry12.AddHooks(&Registry12Hook, nullptr, 100);
    IMPLEMENTATION_REGISTRY* registries[6] = {&registry0, nullptr, nullptr, &registry3, nullptr, &registry5};
    IMPLEMENTATION_REGISTRY* beyond[14] = {};
    beyond[12] = &registry12;
    beyond[13] = &registry12;

    // A count of 4 covers indexes 0 to 3: the nulls at 1 and 2 are skipped, and registry 5 at
    // index 5 is out of reach. Registry 0 runs inside the call with the repository as its
    // argument, while registry 3 waits for its phase.
    repository_->RunModuleRegistries(registries, 4);
    EXPECT_EQ(g_registryHooks, (std::vector<std::string>{"registry0"}));
    EXPECT_EQ(g_registryArgument, repository_);
    // The count of 14 admits indexes 12 and 13, so here it is the limit of twelve that keeps
    // Registry12Hook from running.
    repository_->RunModuleRegistries(beyond, 14);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    // Registry 3 ran as phase 3's hooks; registry 5 was beyond the count
    // and indexes 12 and 13 are ignored.
    EXPECT_EQ(g_registryHooks, (std::vector<std::string>{"registry0", "registry3"}));
}

TEST_F(ModulesTest, AModuleRunsItsRegistriesFromInitModule) {
    g_registryHooks.clear();
    IMPLEMENTATION_REGISTRY registry3, registry12;
    registry3.AddHooks(&Registry3Hook, nullptr, 100);
    registry12.AddHooks(&Registry12Hook, nullptr, 100);
    // Entries without an initialiser are null. The count of 13 reaches index 12, so registry 12 is
    // dropped by the index limit and not by the count.
    IMPLEMENTATION_REGISTRY* registries[13] = {nullptr, nullptr, nullptr, &registry3};
    registries[12] = &registry12;
    // Set before the director starts, because InitModule, which asks for the array, runs in the
    // start-up job.
    g_registries = registries;
    g_registryCount = 13;
    repository_->LoadModuleConfiguration(WSTRING::ConstructLiteral(u"test_mods"));
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    EXPECT_EQ(g_registryHooks, (std::vector<std::string>{"registry3"}));
}

// --- The "modules" section ---

class ModulesSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        executable_.library = nullptr;
        executable_.fileName = WSTRING::ConstructLiteral(u"NA");
        executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
        repository_ = new REPOSITORY(&executable_);
        // Gives the order ZERO, OTHER, SAMPLE_IMP: class 0 first, then the two of class 2 as
        // declared. The tests compare against this starting order.
        Declare("ZERO", 0);
        Declare("OTHER", 2);
        Declare("SAMPLE_IMP", 2);
    }
    void TearDown() override { delete repository_; }
    void Declare(const char* name, int32_t flags) {
        const IMPL_ENTRY entry{nullptr, &Holder(), name, flags};
        repository_->RegisterImplementations(&executable_, &entry, 1);
    }
    static const INTERFACE_NAME& Holder() {
        static const INTERFACE_NAME holder("ISAMPLE::NAME()");
        return holder;
    }

    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
};

TEST_F(ModulesSectionTest, AKeyChoosesTheImplementationOfItsUpperCaseInterfaceBehindClassZero) {
    struct Case {
        const char* what;
        std::u16string key;
        std::u16string value;
        std::vector<std::string> order;
    };
    const std::vector<std::string> unchanged{"ZERO", "OTHER", "SAMPLE_IMP"};
    const Case cases[] = {
        {"lower-case key", u"isample", u"SAMPLE_IMP", {"ZERO", "SAMPLE_IMP", "OTHER"}},
        {"upper-case key", u"ISAMPLE", u"SAMPLE_IMP", {"ZERO", "SAMPLE_IMP", "OTHER"}},
        {"the value is case-sensitive", u"isample", u"sample_imp", unchanged},
        {"an empty value is ignored", u"isample", u"", unchanged},
        {"an unknown implementation changes nothing", u"isample", u"NONE", unchanged},
        {"an interface without implementations", u"inothing", u"SAMPLE_IMP", unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A preference stays with the repository, so each case starts with a new one. Calling the
        // fixture's functions by hand leaves one repository for the final TearDown to delete.
        TearDown();
        SetUp();
        config_test::TEST_CONFIG config;
        // A decoy with the same key in another section. If it were applied first, OTHER would join
        // class 0 ahead of SAMPLE_IMP and the first two cases would see ZERO, OTHER, SAMPLE_IMP.
        config.Set(u"other", u"isample", u"OTHER");
        config.Set(u"modules", c.key, c.value);
        repository_->ApplyModulesSection();
        EXPECT_EQ(Implementations(repository_, Holder()), c.order);
    }
}

TEST_F(ModulesSectionTest, KeysApplyInTheSectionsOrder) {
    config_test::TEST_CONFIG config;
    // OTHER joins class 0 behind ZERO, then SAMPLE_IMP joins behind OTHER. Applied the other way
    // round, the result would be ZERO, SAMPLE_IMP, OTHER. The two keys differ in case but name the
    // same interface, and both count.
    config.Set(u"modules", u"isample", u"OTHER");
    config.Set(u"modules", u"ISAMPLE", u"SAMPLE_IMP");
    repository_->ApplyModulesSection();
    EXPECT_EQ(Implementations(repository_, Holder()), (std::vector<std::string>{"ZERO", "OTHER", "SAMPLE_IMP"}));
}

TEST_F(ModulesSectionTest, WithoutAConfigurationNothingChanges) {
    repository_->ApplyModulesSection();
    EXPECT_EQ(Implementations(repository_, Holder()), (std::vector<std::string>{"ZERO", "OTHER", "SAMPLE_IMP"}));
}

// --- CoreInit ---

void* TestAlloc(size_t n) { return AllocMemory(n); }
void TestFree(void* p) { FreeMemory(p); }
void* TestRealloc(void* p, size_t n) { return ReallocMemory(p, n); }
void* TestCalloc(size_t count, size_t size) { return AllocZeroedMemory(count, size); }

TEST(CoreInitTest, InstallsTheHooksAndMakesTheExecutableRecordAndTheRepository) {
    COUNTED_LOCK callerLock;
    // Kept for comparison and for the restore at the end, as the hooks are shared by the whole
    // program.
    const ALLOCATOR_HOOKS builtIn = GetBuiltInAllocatorHooks();
    struct Case {
        const char* what;
        bool useBuiltIn;
        COUNTED_LOCK* lock;
        bool expectBuiltInEntries;
        COUNTED_LOCK* expectedLock;
    };
    const Case cases[] = {
        {"the caller's entries, no lock", false, nullptr, false, builtIn.lock},
        {"the caller's entries and lock", false, &callerLock, false, &callerLock},
        {"built-in entries keep the caller's lock", true, &callerLock, true, &callerLock},
        {"built-in entries, no lock", true, nullptr, true, builtIn.lock},
    };
    // The last case follows one that installed callerLock and still expects the built-in lock, so
    // a null lock means the built-in one, not whatever was installed before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ALLOCATOR_HOOKS hooks{TestAlloc, TestFree, TestRealloc, TestCalloc, TestAlloc, TestFree, c.lock};
        REPOSITORY* repository = CoreInit(hooks, c.useBuiltIn);
        ASSERT_NE(repository, nullptr);
        EXPECT_EQ(GetRepository(), repository);
        ALLOCATOR_HOOKS installed{};
        GetAllocatorHooks(&installed);
        EXPECT_EQ(installed.alloc, c.expectBuiltInEntries ? builtIn.alloc : &TestAlloc);
        EXPECT_EQ(installed.allocZeroed, c.expectBuiltInEntries ? builtIn.allocZeroed : &TestCalloc);
        EXPECT_EQ(installed.free2, c.expectBuiltInEntries ? builtIn.free2 : &TestFree);
        EXPECT_EQ(installed.lock, c.expectedLock);
        MODULE_RECORD* executable = GetExecutableRecord();
        ASSERT_NE(executable, nullptr);
        EXPECT_EQ(executable->library, nullptr);
        EXPECT_EQ(Narrow(executable->fileName), "NA");
        EXPECT_EQ(Narrow(executable->configuration), "Executable");
        delete repository;
        FreeExecutableRecord();
        EXPECT_EQ(GetExecutableRecord(), nullptr);
    }
    InstallAllocatorHooks(builtIn);
}

TEST(CoreInitTest, AModuleServiceIsLoadedOnDemand) {
    TakeModuleEvents();
    const ALLOCATOR_HOOKS hooks = GetBuiltInAllocatorHooks();
    REPOSITORY* repository = CoreInit(hooks, true);
    repository->LoadModuleConfiguration(WSTRING::ConstructLiteral(u"test_mods"));
    TakeModuleEvents();
    // module_no_init: the on-demand load finds no InitModule.
    EXPECT_EQ(repository->GetServiceByImplementation(TestInterface(), "module_no_init", false), nullptr);
    // module_complete comes first in the list, so this lookup loads its library and InitModule
    // supplies the factory. No director or start-up job takes part.
    SERVICE_OBJECT* service = repository->GetService(TestInterface());
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(TakeModuleEvents(), (std::vector<std::string>{"module_complete:InitModule"}));
    EXPECT_NE(repository->GetModule(0)->library, nullptr);
    repository->ReleaseService(TestInterface(), service);
    // The order matters: DoneModules and ReleaseAll run code inside the library, so both come
    // before FreeModuleLibraries, and the repository that keeps the module records outlives all
    // three steps.
    repository->DoneModules();
    repository->ReleaseAll();
    repository->FreeModuleLibraries();
    delete repository;
    FreeExecutableRecord();
    EXPECT_EQ(TakeModuleEvents(), (std::vector<std::string>{"module_complete:DoneModule"}));
}

}  // namespace
