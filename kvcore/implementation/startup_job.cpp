/*
 * Ties registrations made during static initialization to the running repository and director. The
 * static objects install the start-up scheduler and a First hook; the scheduler later registers
 * the repository's job as a phase callback. The job runs the First hooks itself and leaves the
 * later registries to the director.
 */
#include "kvcore/implementation/startup_job.h"

#include "basic/implementation_registry.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"

namespace {

// Hooks receive an untyped argument: a repository, or null for the process-wide one.
REPOSITORY* RepositoryOf(void* argument) {
    return argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
}

// Looks a service up and gives it back at once: it exists from now on.
void CreateEarly(void* argument, const INTERFACE_NAME& holder) {
    if (REPOSITORY* repository = RepositoryOf(argument)) {
        // The inner call takes the reference that the outer one gives back, so none is held here
        // afterwards.
        repository->ReleaseService(holder, repository->GetService(holder));
    }
}

void CreateDirectorEarly(void* argument) {
    CreateEarly(argument, IPROGRAM_DIRECTOR::NAME());
}

void RunStartupJob(REPOSITORY* repository) {
    repository->StartupJob();
}

struct STARTUP_SCHEDULER_INSTALLATION {
    STARTUP_SCHEDULER_INSTALLATION() { REPOSITORY::SetStartupScheduler(&ScheduleRepositoryStartup); }
};

STARTUP_SCHEDULER_INSTALLATION g_installation;
HOOK_REGISTRATION g_directorHook(PHASE_FIRST, &CreateDirectorEarly, nullptr, 2);

}  // namespace

void ScheduleRepositoryStartup(REPOSITORY* repository) {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (!director) return;
    const PHASE_CALLBACK_SPEC spec{PHASE_FIRST, nullptr, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(repository, &RunStartupJob), &spec);
}

// One hook registry per start-up phase, First to Running.
static_assert(IMPLEMENTATION_REGISTRY::REGISTRY_COUNT == PHASE_RUNNING + 1, "a hook registry per start-up phase");

void RepositoryStartupJob(REPOSITORY* repository) {
    TrimImplementationRegistries();
    // These hooks run before the director is looked up below, because one of them creates it.
    if (IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(PHASE_FIRST, true)) {
        registry->RunHooks(repository);
    }
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (!director) return;
    // Starts after First, whose hooks have just run; handing that registry over as well could run
    // them twice.
    for (DIRECTOR_PHASE phase = PHASE_PRE_INIT; phase <= PHASE_RUNNING; ++phase) {
        if (IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(phase, true)) {
            director->AddHookRegistry(phase, registry);
        }
    }
}
