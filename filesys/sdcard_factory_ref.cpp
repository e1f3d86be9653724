#include "filesys/sdcard_factory_ref.h"

#include "kvcore/interface/service_ref.h"

namespace {

// The repository finds interfaces by their name text, so this holder
// reaches the factory whichever module registers it.
const INTERFACE_NAME& SdCardFactoryName() {
    static const INTERFACE_NAME holder("ISDCARD_FACTORY::NAME()");
    return holder;
}

}  // namespace

bool ISDCARD_FACTORY_REF::Acquire() {
    Release();
    service_ = AcquireServiceRef(SdCardFactoryName());
    return service_ != nullptr;
}

void ISDCARD_FACTORY_REF::Release() {
    if (!service_) return;
    ReleaseServiceRef(SdCardFactoryName(), service_);
    service_ = nullptr;
}
