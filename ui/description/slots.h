// The process-wide slots of the UI description language: what the screen
// installs here, reached without the service repository. New collaborators
// are repository services, not new slots.
#pragma once

class KVUI_NAMESPACE;

// The screen's global namespace, in which expressions run without a
// namespace of their own resolve names; the screen installs it (null
// removes it) and the previous one is answered (kvui_namespace.cpp).
KVUI_NAMESPACE* SetGlobalUiNamespace(KVUI_NAMESPACE* nameSpace);
KVUI_NAMESPACE* GetGlobalUiNamespace();
