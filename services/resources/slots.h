// The process-wide slots of the resource service.
//
// Kept in resource_manager.cpp: the resource manager that lives, which its
// ContentReady hook reaches. It stays: the hook calls the manager's own
// step, which the service interface does not offer, and a repository lookup
// would make the manager where none lives (or reach a replacement
// implementation). The file resource provider reaches the manager through
// the repository (SERVICE_REF::AcquireExisting).
#pragma once
