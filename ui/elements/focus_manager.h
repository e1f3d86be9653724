// The process-wide focus manager: the focus settings of the section
// "screen" that every input dispatcher and element reads. Made on first
// use; the shutdown hook DestroyFocusManager deletes it when the services
// shut down. Main thread only.
#pragma once

#include "ui/elements/slots.h"

class FOCUS_MANAGER {
public:
    FOCUS_SETTINGS& GetSettings() { return settings_; }
    // True once the settings were read from the configuration.
    bool IsConfigured() const { return configured_; }
    void MarkConfigured() { configured_ = true; }

private:
    FOCUS_SETTINGS settings_;
    bool configured_ = false;
};

// The manager, made on first use.
FOCUS_MANAGER& GetFocusManager();
// Deletes the manager and clears the pointer to it: 1 when one was
// deleted, 0 when none existed.
int DestroyFocusManager();
