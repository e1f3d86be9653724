// The process-wide slots of data binding: what the layers above install
// here, reached without the service repository. New collaborators are
// repository services, not new slots.
#pragma once

class MODEL_PATH_REGISTRY;

// The model registry's access for path lookups; the system model installs
// it (null removes it) and the previous one is answered (model_path.h).
MODEL_PATH_REGISTRY* SetModelPathRegistry(MODEL_PATH_REGISTRY* registry);
MODEL_PATH_REGISTRY* GetModelPathRegistry();
