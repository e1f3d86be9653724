// The process-wide slots of the icon service.
//
// Kept in icon_manager.cpp: the icon manager that lives, which its phase
// hook reaches to load the icon groups. It stays: the hook calls the
// manager's own load step, which the service interface does not offer, and
// a repository lookup would make the manager where none lives (or reach a
// replacement implementation).
#pragma once
