// IMERGEBOX_STATUS_REPORTER: told the stages an update initialisation
// passes (1 preparation start, 2/3 folders read, 4/5 files gathered, 6/7
// checksums, 8/9 space and device status, 10 update start). The default
// implementation ignores them; a product may register its own.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IMERGEBOX_STATUS_REPORTER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual void ReportStatus(int32_t stage) = 0;
};
