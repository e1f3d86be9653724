// Models that a kernel part owns and shows as a child of one of the system
// model registry's groups ("other"."idle_task_count", "scheduler"."max_fps").
// The group does not own them: the owner withdraws them before they go.
#pragma once

class IMODEL;

// Whether the registry has the group, asked without the lookup's
// "Model not Found" line: for groups that exist only in some runs.
bool HasGroup(const char* group);
// Stores `model` under `name` in the group; false when there is no
// registry or no such group.
bool PublishGroupChild(const char* group, const char* name, IMODEL* model);
// The same, the group owning the model (it destroys the model when the
// entry goes); false, with the model still the caller's, without the group.
bool PublishOwnedGroupChild(const char* group, const char* name, IMODEL* model);
// Removes the entry when it still holds `model` (an owned one is destroyed).
void WithdrawGroupChild(const char* group, const char* name, IMODEL* model);
