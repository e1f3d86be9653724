// The repository's start-up job and its registration with the program
// director, and the early-creation hooks of the kernel services.
//
// The director posts REPOSITORY::ScheduleStartup to the main thread when
// it is created; the scheduler installed here registers the job for First.
// The job runs registry 0's hooks (which create the thread server, the
// director and the event server early) and hands registries 1 to 11 to
// the director, whose phases 1 to 11 then run them.
#pragma once

class REPOSITORY;

// The repository's start-up scheduler: registers RepositoryStartupJob for
// First (auto-released, priority 100). Installed at program start; tests
// that run the director without it may clear the slot and install this
// again afterwards.
void ScheduleRepositoryStartup(REPOSITORY* repository);

// Trims the registries, runs registry 0's hooks with the repository and
// hands every existing registry 1 to 11 to the director.
void RepositoryStartupJob(REPOSITORY* repository);
