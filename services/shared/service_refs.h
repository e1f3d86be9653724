// References to the icon manager, GUI, file system and preload manager
// services, each kept in a one-pointer holder: empty (null) or holding a
// service obtained from the repository. Every acquire that fills a holder
// is paired with the matching release.
#pragma once

class SERVICE_OBJECT;
struct INTERFACE_NAME;

// The name holders, with the texts "IICON_MANAGER::NAME()", "IGUI::NAME()",
// "IFILESYS::NAME()" and "IPRELOADMANAGER::NAME()".
const INTERFACE_NAME& IconManagerName();
const INTERFACE_NAME& GuiName();
const INTERFACE_NAME& FileSysName();
const INTERFACE_NAME& PreloadManagerName();

// Ask the repository for the service and store its answer in the holder,
// null included (no repository, or no implementation registered). The
// holder is expected to be empty.
void AcquireIconManager(SERVICE_OBJECT*& holder);
void AcquireGui(SERVICE_OBJECT*& holder);

// Hand a held service back to the repository; the holder is empty
// afterwards. An empty holder calls nothing.
void ReleaseFileSys(SERVICE_OBJECT*& holder);
void ReleasePreloadManager(SERVICE_OBJECT*& holder);
void ReleaseIconManager(SERVICE_OBJECT*& holder);
void ReleaseGui(SERVICE_OBJECT*& holder);
