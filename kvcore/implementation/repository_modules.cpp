// The repository's module operations, its start-up job and the configured
// choice of implementations.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/platform_helpers.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "kvcore/implementation/module_exports.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/startup_job.h"
#include "platform/exe_path.h"

namespace {

// Null until the configuration installs a function; ApplyModulesSection loads it once into a
// local, so its null test and its call see the same pointer even if the slot is cleared meanwhile.
std::atomic<REPOSITORY::CONFIG_KEY_LISTER> g_keyLister{nullptr};

// One plain folder name: no separator, not "." or "..", not empty.
bool IsPlainFolderName(const WSTRING& name) {
    const char16_t* text = name.GetText();
    const int32_t length = name.GetLength();
    if (length == 0) return false;
    for (int32_t i = 0; i < length; ++i) {
        // The zero test covers a terminator inside the counted length: such a name would pass as
        // one component here but be cut short wherever it is read as a C string.
        if (text[i] == u'/' || text[i] == u'\\' || text[i] == u':' || text[i] == 0) return false;
    }
    return !(length == 1 && text[0] == u'.') && !(length == 2 && text[0] == u'.' && text[1] == u'.');
}

// The names of the "*.so" files of a folder, sorted; empty when the folder
// does not exist.
std::vector<std::string> ListModuleFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing; a failure to open it
    // simply gives an empty list.
    std::filesystem::directory_iterator it(folder, error);
    if (error) return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        // The size test drops a file called just ".so" and keeps the subtraction from wrapping;
        // "a.so" with its four characters is the shortest name accepted.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0 && it->is_regular_file(error)) {
            names.push_back(name);
        }
    }
    // Directory iteration has no defined order. Sorting fixes the order in which modules are
    // listed, and with it the order in which StartupJob initialises them.
    std::sort(names.begin(), names.end());
    return names;
}

void RunApplyModulesSection(REPOSITORY* repository) { repository->ApplyModulesSection(); }

}  // namespace

void REPOSITORY::SetConfigKeyLister(CONFIG_KEY_LISTER lister) { g_keyLister = lister; }

int32_t REPOSITORY::GetModuleCount() const {
    COUNTED_LOCK_GUARD guard(const_cast<COUNTED_LOCK&>(lock_));
    return static_cast<int32_t>(modules_.size());
}

MODULE_RECORD* REPOSITORY::GetModule(int32_t index) const {
    COUNTED_LOCK_GUARD guard(const_cast<COUNTED_LOCK&>(lock_));
    // An index outside the list, negative ones included, gives null. The record stays owned by the
    // repository, so the caller must not delete it.
    return index >= 0 && static_cast<size_t>(index) < modules_.size() ? modules_[index] : nullptr;
}

void REPOSITORY::LoadModuleConfiguration(const WSTRING& folder) {
    // Both folder members are stored before the checks because LoadModuleLibrary builds its path
    // from them, here and in later InitModule calls. A rejected folder name stays stored, but
    // LoadModuleLibrary tests it again and loads nothing.
    moduleFolder_ = folder;
    executableFolder_ = PathCombineUtf8(WSTRING(), CSTRING::ConstructCopy(platform::GetExecutableFolder().c_str()));
    if (executableFolder_.GetLength() == 0) {
        LOG(repo, 2, "REPOSITORY::LoadModuleConfiguration - the executable's folder is unknown");
        return;
    }
    if (!IsPlainFolderName(folder)) {
        LOG(repo, 2, "REPOSITORY::LoadModuleConfiguration - not a folder name: %S", folder.GetText());
        return;
    }
    const CSTRING listed = WidePathToUtf8(PathCombine(executableFolder_, folder));
    for (const std::string& name : ListModuleFiles(listed.GetText())) {
        const WSTRING fileName = PathCombineUtf8(WSTRING(), CSTRING::ConstructCopy(name.c_str()));
        platform::MODULE_HANDLE library = LoadModuleLibrary(fileName);
        if (!library) continue;
        auto configure = reinterpret_cast<LOAD_MODULE_CONFIGURATION_FUNCTION>(
            GetLibrarySymbol(library, "LoadModuleConfiguration"));
        if (configure) {
            // The record must exist before the call, since the library declares its
            // implementations against this pointer. Its handle starts null: this load only asks
            // for the configuration, and InitModule loads the library anew when it is needed.
            MODULE_RECORD* module = new MODULE_RECORD{nullptr, fileName, WSTRING()};
            const char16_t* configuration = configure(this, module);
            // Taken over while the library is still loaded, because the returned text may lie in
            // the library's own memory. A null result becomes an empty configuration.
            module->configuration = WSTRING::ConstructCopy(configuration ? configuration : u"");
            {
                // The lock covers only the insertion; the library's functions run outside it and
                // may call back into the repository.
                COUNTED_LOCK_GUARD guard(lock_);
                modules_.push_back(module);
            }
            // Once the flag is set, StartupJob has already walked its copy of the list and would
            // not reach this record. InitModule does its own load, so the free below gives up only
            // the handle used for listing.
            if (modulesInitialised_.load()) InitModule(module);
        }
        FreeDynamicLibrary(library);
    }
}

platform::MODULE_HANDLE REPOSITORY::LoadModuleLibrary(const WSTRING& fileName) const {
    // Checked again because InitModule can get here after LoadModuleConfiguration returned early
    // or without it having run at all.
    if (executableFolder_.GetLength() == 0 || !IsPlainFolderName(moduleFolder_)) return nullptr;
    WSTRING path = PathCombine(executableFolder_, moduleFolder_);
    PathAppend(path, fileName);
    return LoadDynamicLibrary(path);
}

int REPOSITORY::InitModule(MODULE_RECORD* module) {
    if (!module) return 0;
    // A handle that is already set is reused, so a second call goes straight to the library's init
    // function without loading again.
    if (!module->library) {
        module->library = LoadModuleLibrary(module->fileName);
        if (!module->library) return 0;
    }
    return CallInitModule(module);
}

int REPOSITORY::CallInitModule(MODULE_RECORD* module) {
    platform::MODULE_HANDLE library = static_cast<platform::MODULE_HANDLE>(module->library);
    auto init = reinterpret_cast<INIT_MODULE_FUNCTION>(GetLibrarySymbol(library, "InitModule"));
    if (!init) {
        // Clearing the handle along with the unload makes DoneModules and FreeModuleLibraries skip
        // this module, and lets a later InitModule try the load again.
        FreeDynamicLibrary(library);
        module->library = nullptr;
        return 0;
    }
    init(this);
    return 1;
}

void REPOSITORY::DoneModules() {
    std::vector<MODULE_RECORD*> modules;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        // Works on a copy so that the lock is free while the modules' functions run.
        modules = modules_;
    }
    for (MODULE_RECORD* module : modules) {
        // Has to run before FreeModuleLibraries: that clears the handles, and every module would
        // then be skipped here without its "DoneModule" being called.
        if (!module->library) continue;
        auto done = reinterpret_cast<DONE_MODULE_FUNCTION>(
            GetLibrarySymbol(static_cast<platform::MODULE_HANDLE>(module->library), "DoneModule"));
        if (done) done();
    }
    if (IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true)) registry->RunFunctions();
}

void REPOSITORY::FreeModuleLibraries() {
    COUNTED_LOCK_GUARD guard(lock_);
    for (MODULE_RECORD* module : modules_) {
        if (!module->library) continue;
        FreeDynamicLibrary(static_cast<platform::MODULE_HANDLE>(module->library));
        module->library = nullptr;
    }
}

void REPOSITORY::RunModuleRegistries(IMPLEMENTATION_REGISTRY* const* registries, uint32_t count) {
    if (!registries || count == 0) return;
    // Registry 0 runs right here and needs no program director; the others wait for the phase
    // whose number equals their index. With a count of 1 only this step happens, with a count of
    // 20 the loop stops after index 11.
    if (registries[0]) registries[0]->RunHooks(this);
    const uint32_t limit = std::min<uint32_t>(count, IMPLEMENTATION_REGISTRY::REGISTRY_COUNT);
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    for (uint32_t i = 1; i < limit; ++i) {
        if (!registries[i]) continue;
        if (director) {
            director->AddHookRegistry(static_cast<DIRECTOR_PHASE>(i), registries[i]);
        } else {
            LOG(repo, 2, "REPOSITORY::RunModuleRegistries - no program director for registry %d", static_cast<int>(i));
        }
    }
}

void REPOSITORY::StartupJob() {
    std::vector<MODULE_RECORD*> modules;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        modules = modules_;
    }
    // The result is ignored, so a module that fails to load does not keep the others from being
    // initialised.
    for (MODULE_RECORD* module : modules) InitModule(module);
    RepositoryStartupJob(this);
    // Set only after the walk, so a module listed before this point is left to the job and one
    // listed later is initialised by LoadModuleConfiguration.
    modulesInitialised_.store(true);
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        // The choice of implementations is put off until the configuration can be read. Without a
        // director nothing is registered and the declared preference order stays.
        const PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 0};
        CALLBACK_HOLDER unused;
        director->RegisterPhaseCallback(&unused, NewCallback(this, &RunApplyModulesSection), &spec);
    }
}

void REPOSITORY::ApplyModulesSection() {
    CONFIG_KEY_LISTER lister = g_keyLister.load();
    CONFIG_TEXT_LOOKUP* lookup = GetConfigTextLookup();
    if (!lister || !lookup) return;
    const WSTRING section = WSTRING::ConstructLiteral(u"modules");
    WSTRINGLIST keys;
    if (!lister(section, &keys)) return;
    for (int32_t i = 0; i < keys.GetCount(); ++i) {
        WSTRING value;
        // A key with no text or an empty one leaves its interface's order alone.
        if (!lookup->GetText(section, keys.GetAt(i), &value) || value.GetLength() == 0) continue;
        ApplyModuleChoice(keys.GetAt(i), value);
    }
}

void REPOSITORY::ApplyModuleChoice(const WSTRING& key, const WSTRING& value) {
    // Only the interface name is put in upper case: the key "icache" becomes "ICACHE::NAME()",
    // while the value is compared as written.
    CSTRING interfaceName = WideToLatin1(key.GetText());
    interfaceName.MakeUpper();
    interfaceName.AppendCStr("::NAME()");
    const CSTRING implementationName = WideToLatin1(value.GetText());

    COUNTED_LOCK_GUARD guard(lock_);
    // An unknown interface gets a descriptor made from the text, with no holder and no records, so
    // the loop below then finds nothing to move.
    const int32_t index = FindDescriptor(interfaceName.GetText(), nullptr, true);
    if (index == 0) return;
    auto& records = Descriptor(index)->records;
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->second->name.Compare(implementationName.GetText()) == 0) {
            IMPL_RECORD* record = it->second;
            // The record pointer is saved first because erasing invalidates the iterator, which is
            // also why the function returns instead of looping on. A multimap inserts behind equal
            // keys: with A in class 0 and B and C in class 2, choosing C gives A, C, B, so A is
            // still asked first.
            records.erase(it);
            // Behind the records already in class 0.
            records.emplace(0, record);
            return;
        }
    }
}
