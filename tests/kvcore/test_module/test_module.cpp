// A loadable module for the repository's module tests, built three ways:
// complete, without "InitModule" (TEST_MODULE_NO_INIT) and without
// "LoadModuleConfiguration" (TEST_MODULE_NO_CONFIGURATION). It reports what
// it is asked to the test program through KvcoreTestModuleEvent and
// provides the program's test interface under the module's name.
#include "basic/implementation_registry.h"
#include "kvcore/implementation/repository.h"

extern "C" void KvcoreTestModuleEvent(const char* module, const char* event);
// The registries the test hands the module for RunModuleRegistries.
extern "C" IMPLEMENTATION_REGISTRY* const* KvcoreTestModuleRegistries(uint32_t* count);
// The interface the module implements: the program's holder, which stays
// when the module is unloaded.
extern "C" const INTERFACE_NAME* KvcoreTestModuleInterface();

namespace {

class TEST_MODULE_SERVICE : public SERVICE_OBJECT {};

class TEST_MODULE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TEST_MODULE_SERVICE(); }
};

TEST_MODULE_FACTORY g_factory;

}  // namespace

extern "C" {

#ifndef TEST_MODULE_NO_CONFIGURATION
__attribute__((visibility("default"))) const char16_t* LoadModuleConfiguration(REPOSITORY* repository,
                                                                               MODULE_RECORD* module) {
    KvcoreTestModuleEvent(TEST_MODULE_NAME, "LoadModuleConfiguration");
    // Released at the last reference: no instance outlives the library.
    const IMPL_ENTRY entry{nullptr, KvcoreTestModuleInterface(), TEST_MODULE_NAME, 2 | IMPL_RELEASE_UNREFERENCED};
    repository->RegisterImplementations(module, &entry, 1);
    return u"test module configuration";
}
#endif

#ifndef TEST_MODULE_NO_INIT
__attribute__((visibility("default"))) void InitModule(REPOSITORY* repository) {
    KvcoreTestModuleEvent(TEST_MODULE_NAME, "InitModule");
    const IMPL_ENTRY entry{&g_factory, KvcoreTestModuleInterface(), TEST_MODULE_NAME, 2};
    repository->RegisterFactories(&entry, 1);
    uint32_t count = 0;
    IMPLEMENTATION_REGISTRY* const* registries = KvcoreTestModuleRegistries(&count);
    if (registries) repository->RunModuleRegistries(registries, count);
}
#endif

__attribute__((visibility("default"))) void DoneModule() {
    KvcoreTestModuleEvent(TEST_MODULE_NAME, "DoneModule");
}

}  // extern "C"
