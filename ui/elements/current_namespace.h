// The namespace in which UI objects resolve the names their attributes
// hold: the screen's current namespace while a screen runs, else none.
// Main thread only.
#pragma once

class KVUI_NAMESPACE;

// Borrowed; null when no screen set one.
KVUI_NAMESPACE* GetCurrentUiNamespace();
// The screen sets it (null when it goes); the namespace outlives the setting.
void SetCurrentUiNamespace(KVUI_NAMESPACE* space);

class DYNAMIC_OBJECT;
class VARIANT;

// The handler a value stands for: a callable object itself; a name the
// object it resolves to in the current UI namespace (made when missing);
// anything else, or no current namespace for a name, null. Borrowed.
DYNAMIC_OBJECT* ResolveHandlerValue(const VARIANT& value);
