// The process-wide slots of the configuration: the instances reached
// without the service repository. New collaborators are repository
// services, not new slots.
//
// Kept in its class: SAVE_FILTER::Get() (save_filter.h), the save filter
// while anyone holds it (SAVE_FILTER::Acquire and Release count the
// holders); it is no repository service.
#pragma once

class HCONFIG_MODEL_LIST;

// --- Current instances ---

// The model list of the layered configuration while it exists, else null;
// a Startup hook makes it (hconfig_model_list.h). It is no repository
// service.
HCONFIG_MODEL_LIST* GetHConfigModelList();
