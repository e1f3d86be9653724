// What a module library exports, under these exact names:
//
//   "LoadModuleConfiguration"  declares the module's implementations with
//       REPOSITORY::RegisterImplementations(module, entries, count) (no
//       factories yet) and returns its configuration text;
//   "InitModule"   registers the factories (REPOSITORY::RegisterFactories)
//       and may run the module's own registries
//       (REPOSITORY::RunModuleRegistries);
//   "DoneModule"   is told that the run ends.
//
// The library is unloaded after "LoadModuleConfiguration" and loaded again
// later, so the INTERFACE_NAME holders a module names must live in the
// program, never in the module: the repository keeps them.
#pragma once

class REPOSITORY;
struct MODULE_RECORD;

extern "C" {
typedef const char16_t* (*LOAD_MODULE_CONFIGURATION_FUNCTION)(REPOSITORY* repository, MODULE_RECORD* module);
typedef void (*INIT_MODULE_FUNCTION)(REPOSITORY* repository);
typedef void (*DONE_MODULE_FUNCTION)();
}
