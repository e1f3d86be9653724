// ICONTENTLIST_MANAGER: the list of installed content by provider and
// category. Services that find content packages report them here.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

struct CONTENT_RECORD {
    uint32_t kind = 0;  // the reporting service's kind constant
    int32_t contentId = 0;
    CSTRING name;        // display name, " " and the version when there is one
    WSTRING copyright;
    WSTRING fileName;
    int32_t incompatible = 0;
    int32_t timestamp = 0;
};

class ICONTENTLIST_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual void ReportContent(const CONTENT_RECORD& record) = 0;
};
