// The namespace in which UI objects resolve the names their attributes
// hold: the screen's current namespace while a screen runs, else none.
// Main thread only.
#pragma once

class KVUI_NAMESPACE;

// Borrowed; null when no screen set one.
KVUI_NAMESPACE* GetCurrentUiNamespace();
// The screen sets it (null when it goes); the namespace outlives the setting.
void SetCurrentUiNamespace(KVUI_NAMESPACE* space);
