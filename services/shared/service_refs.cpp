/*
 * Acquires and releases services by interface name, each in a holder the caller keeps. The names
 * are function-local statics, built at the first call and shared afterwards, so the acquire and
 * release of one service pass the same name object. The releases share one helper that skips an
 * empty holder and nulls it afterwards, so a repeated release through the same holder does
 * nothing.
 */
#include "services/shared/service_refs.h"

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_ref.h"

namespace {

void Release(const INTERFACE_NAME& name, SERVICE_OBJECT*& holder) {
    if (holder != nullptr) ReleaseServiceRef(name, holder);
    holder = nullptr;
}

}  // namespace

const INTERFACE_NAME& IconManagerName() {
    static const INTERFACE_NAME holder("IICON_MANAGER::NAME()");
    return holder;
}

const INTERFACE_NAME& GuiName() {
    static const INTERFACE_NAME holder("IGUI::NAME()");
    return holder;
}

const INTERFACE_NAME& FileSysName() {
    static const INTERFACE_NAME holder("IFILESYS::NAME()");
    return holder;
}

const INTERFACE_NAME& PreloadManagerName() {
    static const INTERFACE_NAME holder("IPRELOADMANAGER::NAME()");
    return holder;
}

void AcquireIconManager(SERVICE_OBJECT*& holder) { holder = AcquireServiceRef(IconManagerName()); }

void AcquireGui(SERVICE_OBJECT*& holder) { holder = AcquireServiceRef(GuiName()); }

void ReleaseFileSys(SERVICE_OBJECT*& holder) { Release(FileSysName(), holder); }

void ReleasePreloadManager(SERVICE_OBJECT*& holder) { Release(PreloadManagerName(), holder); }

void ReleaseIconManager(SERVICE_OBJECT*& holder) { Release(IconManagerName(), holder); }

void ReleaseGui(SERVICE_OBJECT*& holder) { Release(GuiName(), holder); }
